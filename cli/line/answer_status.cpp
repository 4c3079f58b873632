/*
 * Turns the codec's verdict on received bytes into the status a command reports, and keeps the PDU
 * when answerAccepted takes it. judgeAnswer runs the codec on raw bytes and hands the assessment
 * to judgeAssessed, which Line::receive calls directly with an assessment it already has.
 * judgeAssessed starts from statusOf's naming, then settles Ok or WrongLength by the address and
 * the kind of answer asked for.
 */
#include "cli/line/answer_status.h"

#include "link/rtu_frame.h"

#include <algorithm>

namespace cli {

ObservedStatus statusOf(rtu::Verdict verdict)
{
    switch (verdict) {
    case rtu::Verdict::Unfinished: // judged as it is at the deadline
    case rtu::Verdict::BadCrc:
        return ObservedStatus::BadCrc;
    case rtu::Verdict::NoAnswer:
    case rtu::Verdict::EchoOnly:
    case rtu::Verdict::Noise: // stray bytes alone: the device said nothing
        break;
    case rtu::Verdict::OtherAddress:
        return ObservedStatus::OtherAddress;
    case rtu::Verdict::Exception:
        return ObservedStatus::Exception;
    case rtu::Verdict::WrongLength:
        return ObservedStatus::WrongLength;
    case rtu::Verdict::Whole:
        return ObservedStatus::Ok;
    }
    return ObservedStatus::NoAnswer;
}

Judged judgeAnswer(const quint8 *bytes, qint64 n, quint8 address, AnswerKind kind)
{
    rtu::AnswerContext context;
    context.address = address;
    context.expectedLength = std::size_t(answerLength(kind));
    context.completeOtherAddress = true;
    // A negative n counts as no bytes; cast straight to size_t it would become a huge length.
    const rtu::Assessment assessed =
        rtu::assessAnswer(bytes, std::size_t(qMax<qint64>(n, 0)), context, rtu::Input::Ended);
    return judgeAssessed(bytes, assessed, address, kind);
}

Judged judgeAssessed(const quint8 *bytes, const rtu::Assessment &assessed, quint8 address,
                     AnswerKind kind)
{
    Judged judged;
    const quint8 *frame = bytes + assessed.at;
    const quint8 *pdu = frame + 1;
    // The PDU's bytes alone, without address and CRC. Zero when there is no frame, where the
    // unsigned subtraction could wrap round.
    const std::size_t length = assessed.isFrame() ? assessed.length - rtu::FrameOverhead : 0;
    const auto keepPdu = [&] {
        std::copy_n(pdu, length, judged.pdu.begin());
        judged.pduLength = int(length);
    };
    if (assessed.isFrame())
        judged.from = frame[0];
    judged.status = statusOf(assessed.verdict);
    switch (judged.status) {
    case ObservedStatus::OtherAddress:
        // Kept: the answer of a device that was asked a moment ago, arriving late.
        if (answerAccepted(kind, pdu, length))
            keepPdu();
        break;
    case ObservedStatus::Exception:
        judged.exceptionCode = assessed.exceptionCode;
        break;
    // Both are settled afresh: a frame the codec called WrongLength becomes Ok if answerAccepted
    // takes its PDU, and a Whole one becomes WrongLength if it does not.
    case ObservedStatus::Ok:
    case ObservedStatus::WrongLength:
        // The length is the frame's; the function code is the device's to judge.
        if (frame[0] == address && answerAccepted(kind, pdu, length)) {
            judged.status = ObservedStatus::Ok;
            keepPdu();
        } else {
            judged.status = ObservedStatus::WrongLength;
        }
        break;
    default:
        break;
    }
    return judged;
}

QString statusText(const Judged &judged)
{
    return statusText(judged.status, judged.exceptionCode);
}

int answerLength(AnswerKind kind)
{
    return int(answerPduLength(kind) + rtu::FrameOverhead);
}

int requestLength(const Pdu &pdu)
{
    return int(pdu.size + rtu::FrameOverhead);
}

} // namespace cli
