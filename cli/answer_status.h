#pragma once

// What came back for one request, judged the way a technician wants it named: a valid
// answer, or which of the usual faults it was. Pure: the bytes of one answer in, a verdict out.

#include "device/frames.h"
#include "link/frame_assembler.h"

#include <QString>
#include <QtGlobal>

#include <array>

namespace cli {

enum class AnswerStatus
{
    Ok,
    NoAnswer,
    BadCrc,       // a frame of some length whose CRC does not match, or a piece of one
    OtherAddress, // an intact frame from another address
    Exception,    // an intact exception answer from the device
    WrongLength,  // an intact frame that is not the answer the request asks for
};
constexpr int AnswerStatusCount = 6;

struct Judged
{
    AnswerStatus status = AnswerStatus::NoAnswer;
    int exceptionCode = 0;
    // The address an intact frame came from.
    int from = -1;
    // The frame's PDU when status is Ok, or OtherAddress with an answer of the kind.
    std::array<quint8, 256> pdu{};
    int pduLength = 0;
};

// Judges the n bytes read after a request of kind to address.
Judged judgeAnswer(const quint8 *bytes, qint64 n, quint8 address, AnswerKind kind);
// Names what the link's receive judged of bytes, for a request of kind to address.
Judged judgeAssessed(const quint8 *bytes, const rtu::Assessment &assessed, quint8 address,
                     AnswerKind kind);

// "ok", "no answer", "bad CRC", "other address", "exception N", "wrong length".
QString statusText(const Judged &judged);
// The same for a status alone ("exception" without its code).
QString statusName(AnswerStatus status);
// That name as written in the source, marked for translation in the context zemra_cli.
const char *statusNameSource(AnswerStatus status);

} // namespace cli
