#include "link/frame_assembler.h"

#include "link/rtu_frame.h"
#include "link/rtu_step.h"

#include <algorithm>

namespace rtu {

namespace {

// Bytes from `from` on that no device's frame begins with: the line-release glitch.
std::size_t strayFrom(const quint8 *bytes, std::size_t n, std::size_t from)
{
    std::size_t at = from;
    while (at < n && !isDeviceAddress(bytes[at]))
        ++at;
    return at - from;
}

Assessment judgeFrame(const quint8 *bytes, std::size_t length, const AnswerContext &context)
{
    Assessment a;
    a.length = length;
    if (length < MinAnswerLength || length > MaxFrameLength || !crcHolds(bytes, length)) {
        a.verdict = Verdict::BadCrc;
        return a;
    }
    if (bytes[0] != context.address) {
        a.verdict = Verdict::OtherAddress;
    } else if ((bytes[1] & ExceptionFlag) != 0 && length == MinAnswerLength) {
        a.verdict = Verdict::Exception;
        a.exceptionCode = bytes[2];
    } else if (context.expectedLength != 0 && length != context.expectedLength) {
        a.verdict = Verdict::WrongLength;
    } else {
        a.verdict = Verdict::Whole;
    }
    return a;
}

// Whether a frame beginning at frame (two bytes of it at least) may answer the request sent:
// it carries the request's function code, with the exception bit or without. Any function
// fits when no request is known.
bool fitsRequest(const quint8 *frame, const AnswerContext &context)
{
    return context.sentLength < 2 || (frame[1] & ~ExceptionFlag) == context.sent[1];
}

// Whether the frame at the head of bytes is one that noise can form by chance: no function
// announces its length, so only its CRC ended it, or it is shorter than any answer.
bool framedByChance(const quint8 *bytes, std::size_t n, std::size_t length)
{
    return length < MinAnswerLength || frameLength(bytes, qint64(n), FrameRole::Answer) < 0;
}

// Where, past the first byte, a valid answer from the address to the request begins in the m
// bytes; 0 when none is whole there yet.
std::size_t answerFurtherOn(const quint8 *answer, std::size_t m, const AnswerContext &context)
{
    for (std::size_t k = 1; k + MinAnswerLength <= m; ++k) {
        if (answer[k] != context.address || !fitsRequest(answer + k, context))
            continue;
        const HeadStep s = stepAt(answer + k, m - k, FrameRole::Answer, false);
        if (s.step == Step::Frame && s.length >= MinAnswerLength)
            return k;
    }
    return 0;
}

// Whether an answer from the address to the request may be on its way behind stray bytes:
// one that begins past the first byte with the address and the request's function (or just
// the address, as the last byte so far) and is not whole yet. Bytes that merely hold the
// address byte are not waited on, or any damaged frame would be judged only at the deadline;
// the wait ends once as many bytes as the answer asked for have come behind the candidate.
bool answerBegunFurtherOn(const quint8 *answer, std::size_t m, const AnswerContext &context)
{
    for (std::size_t k = 1; k < m; ++k) {
        if (answer[k] != context.address)
            continue;
        if (k + 1 < m && !fitsRequest(answer + k, context))
            continue;
        const bool withinExpected = context.expectedLength == 0 || m - k < context.expectedLength;
        if (withinExpected && stepAt(answer + k, m - k, FrameRole::Answer, true).step == Step::Wait)
            return true;
    }
    return false;
}

// How far the echo of the frame sent reaches into bytes: sentLength for a whole copy of it,
// the count of bytes when they are all a beginning of it (the rest may still come), else 0.
std::size_t echoPrefix(const quint8 *bytes, std::size_t n, const AnswerContext &context)
{
    if (context.sentLength == 0 || n == 0)
        return 0;
    const std::size_t compared = std::min(n, context.sentLength);
    return std::equal(bytes, bytes + compared, context.sent) ? compared : 0;
}

// How far a copy of the frame sent, under any address, reaches into bytes: the frame's length
// when whole with its CRC, the count when the bytes are a beginning of one past the function
// code (the rest may still come), else 0.
std::size_t copyUnderAnyAddress(const quint8 *bytes, std::size_t n, const AnswerContext &context)
{
    const std::size_t length = context.sentLength;
    if (length < MinFrameLength || n < 3 || !isDeviceAddress(bytes[0]))
        return 0;
    // The PDU alike; the CRC differs with the address.
    const std::size_t compared = std::min(n, length - 2);
    if (!std::equal(bytes + 1, bytes + compared, context.sent + 1))
        return 0;
    if (n < length)
        return n;
    return crcHolds(bytes, length) ? length : 0;
}

// The verdict while more bytes may still complete an echo: echo bytes of it so far, noise
// stray bytes ahead of it, at where it ends.
Assessment unfinishedEcho(std::size_t echo, std::size_t noise, std::size_t at)
{
    Assessment a;
    a.verdict = Verdict::Unfinished;
    a.echo = echo;
    a.noise = noise;
    a.at = at;
    return a;
}

// The copies of the requests sent before, handed back late from `from` on: how far the
// whole ones reach, and the bytes of the beginning of one after them.
struct EarlierEchoes
{
    std::size_t whole = 0;
    std::size_t begun = 0;
};

EarlierEchoes earlierEchoes(const quint8 *bytes, std::size_t n, std::size_t from,
                            const AnswerContext &context)
{
    EarlierEchoes e;
    if (!context.earlierEchoes)
        return e;
    for (;;) {
        const std::size_t at = from + e.whole;
        const std::size_t copy = copyUnderAnyAddress(bytes + at, n - at, context);
        if (copy != context.sentLength) {
            e.begun = copy;
            return e;
        }
        e.whole += copy;
    }
}

// The verdict when nothing follows the echo and the noise around it.
Verdict nothingAfterEcho(const Assessment &a, bool mayGrow)
{
    return mayGrow       ? Verdict::Unfinished
           : a.echo > 0  ? Verdict::EchoOnly
           : a.noise > 0 ? Verdict::Noise
                         : Verdict::NoAnswer;
}

// The frame of length bytes that begins skipped bytes into the answer, judged; the bytes
// skipped were noise. A frame whose CRC fails leaves the answer as it was found.
Assessment judgedAt(const Assessment &found, const quint8 *answer, std::size_t skipped,
                    std::size_t length, const AnswerContext &context)
{
    Assessment j = judgeFrame(answer + skipped, length, context);
    if (j.verdict == Verdict::BadCrc) {
        j = found;
        j.verdict = Verdict::BadCrc;
        return j;
    }
    j.echo = found.echo;
    j.noise = found.noise + skipped;
    j.at = found.at + skipped;
    return j;
}

// Judges the found.length bytes of the answer, found after the echo and its noise: a frame,
// one further on behind noise, one still coming, or a bad one.
Assessment judgeAnswer(Assessment found, const quint8 *answer, const AnswerContext &context,
                       bool mayGrow)
{
    const std::size_t m = found.length;
    const HeadStep head = stepAt(answer, m, FrameRole::Answer, mayGrow);
    // A frame at the head stands, a late answer from another device asked alike included,
    // unless noise can form it by chance or it answers no request of this kind.
    const bool headStands = head.step == Step::Frame && !framedByChance(answer, m, head.length) &&
                            fitsRequest(answer, context);
    if (headStands)
        return judgedAt(found, answer, 0, head.length, context);
    // No answer begins at the first byte, or it is not whole yet: a valid answer from the
    // address further on shows the bytes before it were noise, as a listener would take them.
    if (const std::size_t k = answerFurtherOn(answer, m, context))
        return judgedAt(found, answer, k,
                        stepAt(answer + k, m - k, FrameRole::Answer, false).length, context);
    if (head.step == Step::Frame)
        return judgedAt(found, answer, 0, head.length, context);
    const bool waitedOn = answer[0] == context.address || context.completeOtherAddress;
    // An answer no longer than the one asked for is waited on to its end; what runs past
    // that length is judged as soon as the expected length is in.
    const bool withinExpected = context.expectedLength == 0 || m < context.expectedLength;
    // Bytes before the address that begin no frame of their own: the answer may still be
    // coming behind them.
    const bool strayAhead = mayGrow && answerBegunFurtherOn(answer, m, context);
    found.verdict = (head.step == Step::Wait && waitedOn && withinExpected) || strayAhead
                        ? Verdict::Unfinished
                        : Verdict::BadCrc;
    return found;
}

} // namespace

Assessment assessAnswer(const quint8 *bytes, std::size_t n, const AnswerContext &context,
                        Input input)
{
    const bool mayGrow = input == Input::MayGrow && n < ReadLimit;
    // A stray byte left by the last answer's release may come ahead of the echo.
    const std::size_t lead = strayFrom(bytes, n, 0);
    // The copies of the requests sent before, handed back late, ahead of this one's echo.
    const EarlierEchoes earlier = earlierEchoes(bytes, n, lead, context);
    if (earlier.begun > 0 && mayGrow)
        return unfinishedEcho(earlier.whole + earlier.begun, lead,
                              lead + earlier.whole + earlier.begun);
    const std::size_t start = lead + earlier.whole;
    std::size_t echo = echoPrefix(bytes + start, n - start, context);
    // The echo comes first, as the request crossed the line; until it is whole the bytes
    // may still be the echo, or an answer that begins like the request, judged at the end.
    if (echo > 0 && echo < context.sentLength) {
        if (mayGrow)
            return unfinishedEcho(earlier.whole + echo, lead, start + echo);
        echo = 0;
    }
    // And one left by the request's release after it.
    const std::size_t after = strayFrom(bytes, n, start + echo);
    Assessment a;
    a.echo = earlier.whole + echo;
    a.noise = lead + after;
    a.at = start + echo + after;
    a.length = n - a.at;
    if (a.length == 0) {
        a.verdict = nothingAfterEcho(a, mayGrow);
        return a;
    }
    return judgeAnswer(a, bytes + a.at, context, mayGrow);
}

int acceptAnswer(const quint8 *bytes, qint64 n, const AnswerContext &context, quint8 *pdu,
                 std::size_t *stray)
{
    if (n <= 0 || n >= qint64(ReadLimit))
        return 0;
    const auto size = std::size_t(n);
    // The answer as the codec frames it, by the length its function announces, with the
    // line noise around it. Framed by the read's end instead, a good answer with a 0x00
    // behind it would pass the CRC with its own CRC's low byte taken into the PDU.
    const Assessment a = assessAnswer(bytes, size, context, Input::Ended);
    std::size_t at = a.at;
    std::size_t length = a.length;
    std::size_t noise = a.strayBytes(size);
    if (a.verdict != Verdict::Whole && a.verdict != Verdict::Exception &&
        a.verdict != Verdict::WrongLength) {
        // Else everything after the echo as one frame, its CRC at the end: the window's
        // rule for a function whose length its bytes do not announce as read.
        at = echoPrefix(bytes, size, context) == context.sentLength ? context.sentLength : 0;
        length = size - at;
        noise = 0;
        if (length < MinAnswerLength || bytes[at] != context.address ||
            !crcHolds(bytes + at, length))
            return 0;
    }
    if (stray != nullptr)
        *stray = noise;
    const std::size_t pduLength = length - FrameOverhead;
    std::copy_n(bytes + at + 1, pduLength, pdu);
    return int(pduLength);
}

} // namespace rtu
