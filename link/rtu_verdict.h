#pragma once

// What the codec made of bytes off the line: the one set of verdicts that the answer reader
// and the bus splitter give, named in one table. The programs put them in their own words.

namespace rtu {

enum class Verdict
{
    Unfinished, // worth waiting on: the echo so far, or an answer not whole yet
    Whole,     // a valid frame (an answer from the address, of the expected length if one is given)
    Exception, // a valid exception answer from the address
    WrongLength,  // a valid frame from the address, not of the expected length
    OtherAddress, // a valid frame from another address
    BadCrc,       // bytes that form no valid frame, or a piece of one
    EchoOnly,     // the adapter's echo of the request and nothing after it
    NoAnswer,     // nothing at all
    Noise,        // bytes that begin no frame: a stray byte, a piece of a frame, line noise
};
constexpr int VerdictCount = 9;

// A stable name for each verdict ("unfinished", "whole", ..., "noise"), for traces and tests.
const char *verdictName(Verdict verdict);

} // namespace rtu
