#include "link/frame_assembler.h"

#include "link/rtu_frame.h"

#include <algorithm>

namespace rtu {

namespace {

constexpr quint8 ExceptionFlag = 0x80;

// How far the echo reaches into bytes: sentLength for a whole copy of the frame sent, the
// count of bytes when they are all a beginning of it (the rest may still come), else 0.
std::size_t echoPrefix(const quint8 *bytes, std::size_t n, const AnswerContext &context)
{
    if (context.sentLength == 0 || n == 0)
        return 0;
    const std::size_t compared = std::min(n, context.sentLength);
    return std::equal(bytes, bytes + compared, context.sent) ? compared : 0;
}

// The length the frame at bytes will have when whole: announced by its function code and
// byte count, or, for a function whose length Modbus does not fix, where its CRC holds.
// 0 while it cannot be told yet.
std::size_t frameLength(const quint8 *bytes, std::size_t n)
{
    const qint64 announced = announcedLength(bytes, qint64(n));
    if (announced > 0)
        return std::size_t(announced);
    if (announced == 0)
        return 0;
    return n >= std::size_t(MinAnswerLength) && crcHolds(bytes, n) ? n : 0;
}

Assessment judgeFrame(const quint8 *bytes, std::size_t length, const AnswerContext &context)
{
    Assessment a;
    a.length = length;
    if (length < std::size_t(MinAnswerLength) || length >= ReadLimit || !crcHolds(bytes, length)) {
        a.verdict = Verdict::BadCrc;
        return a;
    }
    if (bytes[0] != context.address) {
        a.verdict = Verdict::OtherAddress;
    } else if ((bytes[1] & ExceptionFlag) != 0 && length == std::size_t(MinAnswerLength)) {
        a.verdict = Verdict::Exception;
        a.exceptionCode = bytes[2];
    } else if (context.expectedLength != 0 && length != context.expectedLength) {
        a.verdict = Verdict::WrongLength;
    } else {
        a.verdict = Verdict::Whole;
    }
    return a;
}

} // namespace

Assessment assessAnswer(const quint8 *bytes, std::size_t n, const AnswerContext &context,
                        Input input)
{
    const bool mayGrow = input == Input::MayGrow && n < ReadLimit;
    std::size_t echo = echoPrefix(bytes, n, context);
    // The echo comes first, as the request crossed the line; until it is whole the bytes
    // may still be the echo, or an answer that begins like the request, judged at the end.
    if (echo > 0 && echo < context.sentLength) {
        if (mayGrow) {
            Assessment a;
            a.verdict = Verdict::Unfinished;
            a.echo = echo;
            return a;
        }
        echo = 0;
    }
    const quint8 *answer = bytes + echo;
    const std::size_t m = n - echo;
    Assessment a;
    a.echo = echo;
    a.length = m;
    if (m == 0) {
        a.verdict = mayGrow    ? Verdict::Unfinished
                    : echo > 0 ? Verdict::EchoOnly
                               : Verdict::NoAnswer;
        return a;
    }

    const std::size_t whole = frameLength(answer, m);
    const bool waitedOn = answer[0] == context.address || context.completeOtherAddress;
    // An answer no longer than the one asked for is waited on to its end; what runs past
    // that length is judged as soon as the expected length is in.
    const bool withinExpected = context.expectedLength == 0 || m < context.expectedLength;
    if (whole == 0 || whole > m) {
        a.verdict = mayGrow && waitedOn && withinExpected && whole < ReadLimit ? Verdict::Unfinished
                                                                               : Verdict::BadCrc;
        return a;
    }
    Assessment judged = judgeFrame(answer, whole, context);
    judged.echo = echo;
    if (judged.verdict == Verdict::BadCrc)
        judged.length = m;
    return judged;
}

int acceptAnswer(const quint8 *bytes, qint64 n, const AnswerContext &context, quint8 *pdu)
{
    if (n <= 0)
        return 0;
    const std::size_t echo =
        echoPrefix(bytes, std::size_t(n), context) == context.sentLength ? context.sentLength : 0;
    // One judgement per read: the frame is everything after the echo, its CRC at the end,
    // whatever length its function announces.
    const quint8 *frame = bytes + echo;
    const std::size_t length = std::size_t(n) - echo;
    if (length < std::size_t(MinAnswerLength) || length >= ReadLimit ||
        frame[0] != context.address || !crcHolds(frame, length))
        return 0;
    const std::size_t pduLength = length - FrameOverhead;
    std::copy_n(frame + 1, pduLength, pdu);
    return int(pduLength);
}

} // namespace rtu
