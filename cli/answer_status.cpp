#include "answer_status.h"

#include "link/crc16.h"

#include <algorithm>

namespace cli {

namespace {

// Address, function, exception code and CRC.
constexpr qint64 ExceptionAnswerLength = 5;
constexpr quint8 ExceptionFlag = 0x80;

} // namespace

Judged judgeAnswer(const quint8 *bytes, qint64 n, quint8 address, AnswerKind kind)
{
    Judged judged;
    if (n <= 0)
        return judged;
    // Fewer bytes than the shortest answer carry no CRC that could be checked.
    if (n < ExceptionAnswerLength || n > qint64(judged.pdu.size())) {
        judged.status = AnswerStatus::BadCrc;
        return judged;
    }
    const auto crcAt = std::size_t(n - 2);
    const quint16 received = quint16(bytes[crcAt] | (bytes[crcAt + 1] << 8));
    if (modbusCrc16(bytes, crcAt) != received) {
        judged.status = AnswerStatus::BadCrc;
        return judged;
    }
    judged.from = bytes[0];
    const quint8 *pdu = bytes + 1;
    const auto length = std::size_t(n - 3);
    if (bytes[0] != address) {
        judged.status = AnswerStatus::OtherAddress;
        // Kept: the answer of a device that was asked a moment ago, arriving late.
        if (answerAccepted(kind, pdu, length)) {
            std::copy_n(pdu, length, judged.pdu.begin());
            judged.pduLength = int(length);
        }
        return judged;
    }
    if (length == 2 && (pdu[0] & ExceptionFlag) != 0) {
        judged.status = AnswerStatus::Exception;
        judged.exceptionCode = pdu[1];
        return judged;
    }
    if (!answerAccepted(kind, pdu, length)) {
        judged.status = AnswerStatus::WrongLength;
        return judged;
    }
    judged.status = AnswerStatus::Ok;
    std::copy_n(pdu, length, judged.pdu.begin());
    judged.pduLength = int(length);
    return judged;
}

QString statusName(AnswerStatus status)
{
    switch (status) {
    case AnswerStatus::Ok:
        return QStringLiteral("ok");
    case AnswerStatus::NoAnswer:
        return QStringLiteral("no answer");
    case AnswerStatus::BadCrc:
        return QStringLiteral("bad CRC");
    case AnswerStatus::OtherAddress:
        return QStringLiteral("other address");
    case AnswerStatus::Exception:
        return QStringLiteral("exception");
    case AnswerStatus::WrongLength:
        return QStringLiteral("wrong length");
    }
    return {};
}

QString statusText(const Judged &judged)
{
    if (judged.status == AnswerStatus::Exception)
        return QStringLiteral("exception %1").arg(judged.exceptionCode);
    return statusName(judged.status);
}

} // namespace cli
