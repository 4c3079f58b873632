#include "cli/line/line.h"

#include "cli/common/text.h"
#include "cli/line/line_timing.h"
#include "cli/line/shared_terminal.h"
#include "link/latency_timer.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace cli {

namespace {

// The device path behind a port name as QSerialPort takes it.
QString devicePath(const QString &port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

} // namespace

OpenFailure openFailureOf(QSerialPort::SerialPortError error, const QString &port, bool needWrite)
{
    const QString path = devicePath(port);
    if (error == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path))
        return OpenFailure::Missing;
    // QSerialPort reports a refused open and a port in use alike; the file's own access
    // rights tell them apart.
    if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError)
        return ::access(path.toLocal8Bit().constData(), needWrite ? R_OK | W_OK : R_OK) != 0
                   ? OpenFailure::PermissionDenied
                   : OpenFailure::Busy;
    return OpenFailure::Other;
}

OpenFailure Line::open(const QString &port, QString &systemMessage)
{
    if (link.openPortNamed(port)) {
        // Read after the open, which asks the driver for low latency.
        latencyTimer = lowlatency::latencyTimerMs(port, lowlatency::sysfsRoot());
        onPseudoTerminal = pseudoTerminalNode(port).has_value();
        return OpenFailure::None;
    }
    const OpenFailure failure = openFailureOf(link.portError(), port, true);
    if (failure == OpenFailure::Other)
        systemMessage =
            Text::tr("%1: cannot open the port: %2").arg(devicePath(port), link.portErrorString());
    return failure;
}

bool Line::configure(quint8 address, const serial::LineSetting &setting)
{
    baudRate = setting.baud;
    bitsPerCharacter =
        ::characterBits(setting.parity != Parity::None, serial::stopBitCount(setting.stopBits));
    return link.configure(address, setting);
}

bool Line::send(const Pdu &pdu)
{
    // An answer that came after its exchange ended belongs to no one now.
    link.discardInput();
    return sendKeepingInput(pdu);
}

bool Line::sendKeepingInput(const Pdu &pdu)
{
    return link.sendPdu(pdu.data(), quint32(pdu.size));
}

Judged Line::receive(AnswerKind kind, qint64 firstByteUs, qint64 wholeUs)
{
    rtu::FrameBuffer bytes;
    std::size_t n = 0;
    const rtu::AnswerContext context = answerContext(kind);
    rtu::Assessment a = link.receiveFrame(bytes, n, 0, context, firstByteUs, wholeUs);
    if (a.verdict == rtu::Verdict::Unfinished)
        a = rtu::assessAnswer(bytes.data(), n, context, rtu::Input::Ended);
    lastRead = qint64(a.length);
    strayBytes += qint64(a.strayBytes(n));
    return judgeAssessed(bytes.data(), a, context.address, kind);
}

void Line::dropWaiting()
{
    link.takeWaiting([this](const quint8 *bytes, std::size_t n) {
        // Line noise as the codec judges an answer's surroundings; the rest is late answers.
        const rtu::Assessment a =
            rtu::assessAnswer(bytes, n, link.answerContext(0), rtu::Input::Ended);
        const auto stray = qint64(a.strayBytes(n));
        strayBytes += stray;
        lateBytes += qint64(n) - stray;
    });
}

qint64 Line::takeStrayBytes()
{
    return std::exchange(strayBytes, 0);
}

qint64 Line::takeLateBytes()
{
    return std::exchange(lateBytes, 0);
}

rtu::AnswerContext Line::answerContext(AnswerKind kind) const
{
    rtu::AnswerContext context = link.answerContext(std::size_t(answerLength(kind)));
    // A late answer from another device is read whole, so that it can be named.
    context.completeOtherAddress = true;
    return context;
}

} // namespace cli
