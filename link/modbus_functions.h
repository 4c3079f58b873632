#pragma once

// The public Modbus functions in one table: each function's code, its name, how its request
// and its answer are laid out after the function code, and how long their frames are. The
// frame lengths (rtu_length), the decoder and its text all read this table; plain C++.

#include <cstdint>

namespace rtu {

// How the bytes after the function code are laid out.
enum class Layout : std::uint8_t
{
    Nothing,          // the function code alone
    Range,            // first address, quantity
    AddressValue,     // address, value
    RangeBits,        // first, quantity, byte count, the bits
    RangeRegisters,   // first, quantity, byte count, the registers
    CountedBits,      // byte count, the bits
    CountedRegisters, // byte count, the registers
    MaskWrite,        // address, AND mask, OR mask
    ReadWriteRanges,  // read first, quantity, write first, quantity, byte count, registers
    StatusByte,       // one status byte
    SubFunction,      // sub-function, one data word
    EventCounter,     // status word, event count
    EventLog,         // byte count, status word, event count, message count, the events
    CountedBytes,     // byte count, the bytes
    FifoPointer,      // the FIFO's address
    FifoQueue,        // byte count (two bytes), FIFO count, the values
    Interface,        // MEI type and the fields of that type
    Raw,              // not taken apart: shown byte by byte
};

// A frame's whole length (address to CRC): fixed, or counted (base plus the count found at
// countAt, one byte or two high first), or not known from its first bytes.
struct FrameLength
{
    long base = -1;
    int countAt = -1;
    int countWidth = 1;
};

constexpr FrameLength fixedLength(long length)
{
    return {length, -1, 1};
}
constexpr FrameLength countedLength(long base, int countAt, int countWidth = 1)
{
    return {base, countAt, countWidth};
}
constexpr FrameLength UnknownLength{};

struct FunctionRow
{
    std::uint8_t code;
    const char *name;
    Layout request;
    Layout answer;
    FrameLength requestLength;
    FrameLength answerLength;
};

// The row of a function code; nullptr for a code not in the table (exception answers
// included: their code has bit 7 set).
const FunctionRow *functionRow(unsigned code);

// The names the decoder gives to numbers inside a PDU; nullptr for a number without one.
const char *exceptionName(unsigned code);
const char *diagnosticsName(unsigned subFunction);
// Read device identification (MEI type 14): the object and the read code's names.
const char *deviceObjectName(unsigned objectId);
const char *readDeviceIdName(unsigned readCode);

// The MEI type of read device identification.
constexpr unsigned ReadDeviceIdMei = 0x0E;

} // namespace rtu
