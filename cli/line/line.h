#pragma once

// zemra-cli's side of the serial line: the window's link (open, configure, frame, send)
// with a receive that keeps the bytes of a bad answer, so that they can be named and traced,
// and deadlines from the line's arithmetic instead of the window's fixed waits.

#include "cli/line/answer_status.h"
#include "link/link_com.h"
#include "link/rtu_frame.h"

#include <QString>

#include <functional>
#include <optional>

namespace cli {

enum class OpenFailure
{
    None,
    Missing,
    PermissionDenied,
    Busy,
    Other,
};

// Every frame sent and every read received: sent, the bytes, their count.
using TraceHook = std::function<void(bool sent, const quint8 *bytes, qint64 n)>;

// Why a port did not open, from the port's error and the file's own access rights;
// needWrite: the program opens it for writing too.
OpenFailure openFailureOf(QSerialPort::SerialPortError error, const QString &port, bool needWrite);

class Line
{
public:
    Line() = default;

    // Opens the port; on failure says why: the kind, and for any other failure the
    // system's own words in systemMessage.
    OpenFailure open(const QString &port, QString &systemMessage);

    // Sets the address and the line; false when the port refuses the setting (a
    // pseudo-terminal takes no parity): the line is then not at it and must not be used.
    bool configure(quint8 address, const serial::LineSetting &setting);
    // Moves to another device address at the same speed.
    void setAddress(quint8 address) { link.address = address; }
    quint8 address() const { return link.address; }
    qint32 baud() const { return baudRate; }
    int characterBits() const { return bitsPerCharacter; }
    // The adapter's latency timer, when its driver reports one.
    std::optional<int> latencyTimerMs() const { return latencyTimer; }
    // Whether the port has gone since the open (an adapter pulled out): every exchange on it
    // fails from then on, and the command ends.
    bool portGone() { return link.portGone(); }
    // Whether the port was a pseudo-terminal at the open (a simulator's), not an adapter.
    bool pseudoTerminal() const { return onPseudoTerminal; }

    // Drops what is waiting, frames and sends pdu; starts the exchange's clock.
    bool send(const Pdu &pdu);
    // The same, keeping what is waiting: it may still be a late answer.
    bool sendKeepingInput(const Pdu &pdu);

    // Every frame sent and every read received, the adapter's echo included.
    void setTrace(TraceHook hook) { link.trace = std::move(hook); }

    // Reads the answer to the request just sent, after the adapter's echo of the request if
    // it hands one back: returns at once when a whole answer from the address has arrived
    // (or as many bytes as the answer of kind has), else at the deadlines counted from the
    // send: firstByteUs while no byte of an answer has come, wholeUs after.
    Judged receive(AnswerKind kind, qint64 firstByteUs, qint64 wholeUs);
    // How many bytes of an answer the last receive read, after the echo.
    qint64 lastReadSize() const { return lastRead; }
    // Reads and drops what is waiting, counting its stray bytes and its late ones: what came
    // after the last answer, before the next request, which must not take it for its answer.
    void dropWaiting();
    // The stray bytes since the last call: line noise around the answers received (the
    // glitch a transceiver leaves when it releases the line) and in what dropWaiting read.
    // Judged as the codec judges an answer's surroundings: a late frame is no noise.
    qint64 takeStrayBytes();
    // The bytes of late answers that dropWaiting dropped since the last call.
    qint64 takeLateBytes();

    // The scan's stream of answers, on the same receive: what the answer of kind to the
    // request just sent is judged against, and the link's blocking reads of a stream.
    rtu::AnswerContext answerContext(AnswerKind kind) const;
    link_com &stream() { return link; }

private:
    link_com link;
    qint32 baudRate = 0;
    int bitsPerCharacter = 11;
    qint64 lastRead = 0;
    qint64 strayBytes = 0;
    qint64 lateBytes = 0;
    std::optional<int> latencyTimer;
    bool onPseudoTerminal = false;
};

} // namespace cli
