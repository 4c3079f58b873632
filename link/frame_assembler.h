#pragma once

// The one judgement of what came back for a request, for every program: the window's one
// step per tick, zemra-cli's blocking receive with its deadlines, the scan's stream of late
// answers. Pure and allocation-free: the bytes read so far in, a verdict and where the
// answer lies in them out. The drivers own the port and the clock; this owns the framing.
//
// An answer is framed by its length, which its function code and byte count give, not by
// the line's pauses: behind a USB adapter the program sees the adapter's latency timer, not
// the line's gaps. A half-duplex adapter without echo suppression hands the request back
// ahead of the answer; that echo is left out. A stray byte that the line's release leaves
// before or after the answer is line noise, not a fault of the answer: the answer is taken
// from the next valid frame, as a listener on the bus takes it, and its CRC still decides.
// Only a frame that may answer the request (its function code) is taken for the answer, and
// noise that forms a frame by chance (one that only its CRC ends) yields to one behind it.

#include "link/rtu_limits.h"
#include "link/rtu_verdict.h"

#include <QtGlobal>

#include <cstddef>

namespace rtu {

// What the answer is judged against.
struct AnswerContext
{
    quint8 address = 0;
    // The frame just sent (address, PDU, CRC), which an echoing adapter hands back.
    const quint8 *sent = nullptr;
    std::size_t sentLength = 0;
    // The whole answer's length with address and CRC, or 0 when any length is taken.
    std::size_t expectedLength = 0;
    // Whether bytes from another address are waited on until their frame is whole (a late
    // answer of a device asked before), or judged at once.
    bool completeOtherAddress = false;
    // Whether copies of frames sent before this one, alike but for the address (a stream of
    // probes), may still come ahead of its echo: an echoing adapter hands them back late.
    // Whole ones are left out as echoes, and one on its way is waited on.
    bool earlierEchoes = false;
};

struct Assessment
{
    Verdict verdict = Verdict::NoAnswer;
    // Bytes of the echo (while unfinished, also the beginning of one).
    std::size_t echo = 0;
    // Where the answer begins: after the echo and any stray bytes.
    std::size_t at = 0;
    // Stray bytes before the answer, around the echo: line noise.
    std::size_t noise = 0;
    // The answer's bytes from at: the frame's length when it is a valid one (bytes after it
    // may follow), else everything after the echo.
    std::size_t length = 0;
    quint8 exceptionCode = 0;

    bool isFrame() const
    {
        return verdict == Verdict::Whole || verdict == Verdict::Exception ||
               verdict == Verdict::WrongLength || verdict == Verdict::OtherAddress;
    }
    // The line noise in the n bytes judged: stray bytes before a valid frame and after it.
    std::size_t strayBytes(std::size_t n) const
    {
        return isFrame() ? noise + (n - at - length) : noise;
    }
};

// Whether more input may still change the verdict, or the deadline has come: then what is
// unfinished is judged as it is.
enum class Input
{
    MayGrow,
    Ended,
};

// Judges the n bytes read so far after a request. With Input::MayGrow the verdict is
// Unfinished while waiting could make the bytes an answer: the echo or its beginning alone,
// or the start of a frame whose announced length has not arrived. Bytes that can never
// become one (another address unless waited on, a frame whose CRC fails, as many bytes as
// the frame buffer holds) and whole frames, exception answers included, are judged at once.
Assessment assessAnswer(const quint8 *bytes, std::size_t n, const AnswerContext &context,
                        Input input);

// The window's judgement of one read of n bytes (negative when the read failed): the
// answer assessed as at the deadline, a valid frame from the address. Copies its PDU to the
// start of pdu and returns the PDU's length, or returns 0 and leaves pdu untouched. A read
// that fills the frame buffer is refused: it may have cut a longer stream. stray, when
// given, receives the bytes of the read that were line noise around an accepted answer.
int acceptAnswer(const quint8 *bytes, qint64 n, const AnswerContext &context, quint8 *pdu,
                 std::size_t *stray = nullptr);

} // namespace rtu
