#pragma once

// What came back for one request, judged the way a technician wants it named: the codec's
// verdict put in the words watch and monitor share (ObservedStatus), in this one place. Pure:
// the bytes of one answer in, a status out.

#include "cli/observe/observation.h"
#include "device/frames.h"
#include "link/frame_assembler.h"

#include <QString>
#include <QtGlobal>

#include <array>

namespace cli {

struct Judged
{
    // Ok, NoAnswer, BadCrc (a frame whose CRC does not match, or a piece of one),
    // OtherAddress, Exception or WrongLength (an intact frame that is not the answer asked).
    ObservedStatus status = ObservedStatus::NoAnswer;
    int exceptionCode = 0;
    // The address an intact frame came from.
    int from = -1;
    // The frame's PDU when status is Ok, or OtherAddress with an answer of the kind.
    std::array<quint8, 256> pdu{};
    int pduLength = 0;
};

// The codec's verdict on what came back for a request, in the words watch and monitor share:
// the one place it is named. A whole frame is ok here; whether it is the answer the request
// asks for is the caller's to judge.
ObservedStatus statusOf(rtu::Verdict verdict);
// Judges the n bytes read after a request of kind to address.
Judged judgeAnswer(const quint8 *bytes, qint64 n, quint8 address, AnswerKind kind);
// Names what the link's receive judged of bytes, for a request of kind to address.
Judged judgeAssessed(const quint8 *bytes, const rtu::Assessment &assessed, quint8 address,
                     AnswerKind kind);

// "ok", "no answer", "bad CRC", "other address", "exception N", "wrong length".
QString statusText(const Judged &judged);

// The length of a valid answer of kind, address and CRC included.
int answerLength(AnswerKind kind);
// The length of the request of kind, address and CRC included.
int requestLength(const Pdu &pdu);

} // namespace cli
