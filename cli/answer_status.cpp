#include "answer_status.h"

#include "line.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>

namespace cli {

// A negative n is taken as zero bytes, since the cast to an unsigned size would otherwise turn -1
// into a huge length.
Judged judgeAnswer(const quint8 *bytes, qint64 n, quint8 address, AnswerKind kind)
{
    rtu::AnswerContext context;
    context.address = address;
    context.expectedLength = std::size_t(answerLength(kind));
    context.completeOtherAddress = true;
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
    const std::size_t length = assessed.isFrame() ? assessed.length - rtu::FrameOverhead : 0;
    const auto keepPdu = [&] {
        std::copy_n(pdu, length, judged.pdu.begin());
        judged.pduLength = int(length);
    };
    if (assessed.isFrame())
        judged.from = frame[0];
    switch (assessed.verdict) {
    case rtu::Verdict::Unfinished: // judged as it is at the deadline
    case rtu::Verdict::BadCrc:
        judged.status = ObservedStatus::BadCrc;
        break;
    case rtu::Verdict::NoAnswer:
    case rtu::Verdict::EchoOnly:
    case rtu::Verdict::Noise: // stray bytes alone: the device said nothing
        judged.status = ObservedStatus::NoAnswer;
        break;
    case rtu::Verdict::OtherAddress:
        judged.status = ObservedStatus::OtherAddress;
        // Kept: the answer of a device that was asked a moment ago, arriving late.
        if (answerAccepted(kind, pdu, length))
            keepPdu();
        break;
    case rtu::Verdict::Exception:
        judged.status = ObservedStatus::Exception;
        judged.exceptionCode = assessed.exceptionCode;
        break;
    case rtu::Verdict::WrongLength:
    case rtu::Verdict::Whole:
        // The length is the frame's; the function code is the device's to judge.
        if (frame[0] == address && answerAccepted(kind, pdu, length)) {
            judged.status = ObservedStatus::Ok;
            keepPdu();
        } else {
            judged.status = ObservedStatus::WrongLength;
        }
        break;
    }
    return judged;
}

const char *statusNameSource(ObservedStatus status)
{
    // In the order of ObservedStatus; English in CSV and for scripts, translated in messages.
    static constexpr const char *Names[] = {
        QT_TRANSLATE_NOOP("zemra_cli", "ok"),
        QT_TRANSLATE_NOOP("zemra_cli", "no answer"),
        QT_TRANSLATE_NOOP("zemra_cli", "bad CRC"),
        QT_TRANSLATE_NOOP("zemra_cli", "exception"),
        QT_TRANSLATE_NOOP("zemra_cli", "other address"),
        QT_TRANSLATE_NOOP("zemra_cli", "wrong length"),
    };
    const auto index = std::size_t(status);
    return index < std::size(Names) ? Names[index] : "";
}

QString statusText(const Judged &judged)
{
    if (judged.status == ObservedStatus::Exception)
        return QStringLiteral("exception %1").arg(judged.exceptionCode);
    return QLatin1String(statusNameSource(judged.status));
}

} // namespace cli
