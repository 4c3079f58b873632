#include "line.h"

#include "line_timing.h"
#include "link/rtu_frame.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// The device path behind a port name as QSerialPort takes it.
QString devicePath(const QString &port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

} // namespace

int answerLength(AnswerKind kind)
{
    return int(answerPduLength(kind) + rtu::FrameOverhead);
}

int requestLength(const Pdu &pdu)
{
    return int(pdu.size + rtu::FrameOverhead);
}

OpenFailure Line::open(const QString &port, QString &message)
{
    const QString path = devicePath(port);
    if (link.openPortNamed(port))
        return OpenFailure::None;
    const QSerialPort::SerialPortError error = link.port.error();
    const QFileInfo info(path);
    if (error == QSerialPort::DeviceNotFoundError || !info.exists()) {
        message = QStringLiteral("%1: no such port; is the adapter plugged in? Ports are "
                                 "named like /dev/ttyUSB0")
                      .arg(path);
        return OpenFailure::Missing;
    }
    // QSerialPort reports a refused open and a port in use alike; the file's own access
    // rights tell them apart.
    if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError) {
        if (::access(path.toLocal8Bit().constData(), R_OK | W_OK) != 0) {
            message = QStringLiteral("%1: permission denied; add yourself to the dialout "
                                     "group (sudo adduser $USER dialout) and log in again")
                          .arg(path);
            return OpenFailure::PermissionDenied;
        }
        message = QStringLiteral("%1: the port is busy: another program has it open (the "
                                 "window, a terminal program, another zemra-cli)")
                      .arg(path);
        return OpenFailure::Busy;
    }
    message = QStringLiteral("%1: cannot open the port: %2").arg(path, link.port.errorString());
    return OpenFailure::Other;
}

void Line::configure(quint8 address, qint32 baud, int parityIndex, int stopBitsIndex)
{
    link.configure(address, baud, quint8(parityIndex), quint8(stopBitsIndex));
    baudRate = baud;
    bitsPerCharacter = cli::characterBits(parityIndex != 0, stopBitsIndex + 1);
}

bool Line::send(const Pdu &pdu)
{
    // An answer that came after its exchange ended belongs to no one now.
    link.discardInput();
    sentAt.start();
    return link.sendPdu(pdu.data(), quint32(pdu.size));
}

Judged Line::receive(AnswerKind kind, qint64 firstByteUs, qint64 wholeUs)
{
    QSerialPort &port = link.port;
    rtu::FrameBuffer bytes;
    qint64 n = 0;
    const qint64 expected = answerLength(kind);
    const quint8 address = link.address;
    const auto answerStart = [&] {
        return qint64(rtu::echoLength(bytes.data(), n, link.sentFrame(), link.sentFrameLength()));
    };
    for (;;) {
        const qint64 got =
            port.read(reinterpret_cast<char *>(bytes.data()) + n, qint64(bytes.size()) - n);
        if (got > 0) {
            if (link.trace)
                link.trace(false, bytes.data() + n, got);
            n += got;
        }
        const qint64 at = answerStart();
        const qint64 answered = n - at;
        // Done at a whole frame from this address (an exception answer is one), or once as
        // many bytes as the answer has are in: a damaged one, or one from another address,
        // does not get whole by waiting.
        const bool whole = answered > 0 && bytes[std::size_t(at)] == address &&
                           !rtu::answerUnfinished(bytes.data(), n, address, link.sentFrame(),
                                                  link.sentFrameLength());
        if (whole || answered >= expected || n >= qint64(bytes.size()))
            break;
        const qint64 deadlineUs = answered <= 0 ? firstByteUs : wholeUs;
        const qint64 leftUs = deadlineUs - sentAt.nsecsElapsed() / 1000;
        if (leftUs <= 0)
            break;
        // The port waits in whole milliseconds; rounding up keeps the deadline.
        port.waitForReadyRead(int((leftUs + 999) / 1000));
    }
    const qint64 at = answerStart();
    lastRead = n - at;
    return judgeAnswer(bytes.data() + at, n - at, address, kind);
}

} // namespace cli
