#include "link/link_com.h"

#include "link/crc16.h"
#include "link/rtu_frame.h"

#include <QDeadlineTimer>
#include <QObject>

namespace {

// The wait of the synchronous write, in milliseconds.
constexpr int WriteCompleteWait = 100;

} // namespace

link_com::link_com()
{
    // Once its device has gone, the port fails every read and write, and a queued write is
    // retried for ever: the link stops using it. The close waits for the event loop, since
    // the error may arrive from inside a read or a write of the port itself.
    QObject::connect(&port, &QSerialPort::errorOccurred, &port,
                     [this](QSerialPort::SerialPortError error) {
                         if (error != QSerialPort::ResourceError || closed != 0 || lossPending)
                             return;
                         lossPending = true;
                         gone = true;
                         QMetaObject::invokeMethod(
                             &port, [this] { closeLostPort(); }, Qt::QueuedConnection);
                     });
}

void link_com::closeLostPort()
{
    lossPending = false;
    if (closed != 0)
        return;
    closePort();
    if (portLost)
        portLost();
}

link_com::~link_com()
{
    if (closed == 0)
        closePort();
}

bool link_com::openPort(quint8 index)
{
    // The connection panel passes its current row, which names no port when nothing is
    // listed; nothing outside the list is read.
    if (index >= ports.size())
        return false;
    return openPortNamed(ports.at(index).portName());
}

bool link_com::openPortNamed(const QString &name)
{
    // An open port keeps its name: renaming it would make it report another line.
    const bool opened = transport.open(name, QIODevice::ReadWrite);
    if (opened) {
        closed = 0;
        sentLength = 0;
        gone = false;
    }
    return opened;
}

bool link_com::closePort()
{
    transport.close();
    closed = 1;
    return true;
}

QStringList link_com::listPorts()
{
    QStringList texts;
    ports.clear();
    const QList<QSerialPortInfo> found = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : found) {
        ports.append(info);
        texts.append(QObject::tr("%1: %2").arg(info.portName()).arg(info.description()));
    }
    return texts;
}

void link_com::configure(quint8 deviceAddress, qint32 baudRate, quint8 parityIndex,
                         quint8 stopBitsIndex)
{
    address = deviceAddress;
    // The window does not report a refusal: its poll shows the line's state. The result is
    // kept for whoever asks.
    held = transport.applyIndexes(baudRate, parityIndex, stopBitsIndex);
}

bool link_com::configure(quint8 deviceAddress, const serial::LineSetting &setting)
{
    address = deviceAddress;
    held = transport.apply(setting);
    return held;
}

bool link_com::sendPdu(const quint8 *pdu, quint32 length)
{
    if (!port.isOpen() || length > MaxPdu)
        return false;
    rtu::FrameBuffer frame;
    const std::size_t size = rtu::buildFrame(address, pdu, length, frame);
    // openPort opens for reading and writing, so an open port is writable; were it not,
    // waiting would never end.
    if (!port.isWritable())
        return false;
    sentAt.start();
    const qint64 written = port.write(reinterpret_cast<const char *>(frame.data()), qint64(size));
    sent = frame;
    sentLength = size;
    if (trace)
        trace(true, frame.data(), qint64(size));
    const bool completed = port.waitForBytesWritten(WriteCompleteWait);
    return completed && written == qint64(size);
}

int link_com::receivePdu(quint8 *pdu)
{
    if (!port.isOpen() || !port.isReadable())
        return 0;
    // The answer to the previous request is normally waiting whole already. Behind a USB
    // adapter it may still be coming in the adapter's chunks, whose pauses say nothing about
    // where it ends: its function code and byte count do.
    const QDeadlineTimer limit(AnswerLimitMs);
    const rtu::AnswerContext context = answerContext(0);
    rtu::FrameBuffer answer;
    for (;;) {
        const qint64 n = port.peek(reinterpret_cast<char *>(answer.data()), qint64(answer.size()));
        const rtu::Verdict verdict =
            rtu::assessAnswer(answer.data(), std::size_t(qMax<qint64>(n, 0)), context,
                              rtu::Input::MayGrow)
                .verdict;
        if (verdict != rtu::Verdict::Unfinished || limit.hasExpired())
            break;
        // Only the limit or a port that has gone ends the wait: a wait can also end early
        // without input, on a read that found none after the port reported some.
        if (!port.waitForReadyRead(int(limit.remainingTime())) &&
            (!port.isOpen() || port.error() == QSerialPort::ResourceError))
            break;
    }
    // One read takes whatever has arrived; it is consumed whether accepted or not.
    const qint64 n = port.read(reinterpret_cast<char *>(answer.data()), qint64(answer.size()));
    if (trace && n > 0)
        trace(false, answer.data(), n);
    std::size_t stray = 0;
    const int length = rtu::acceptAnswer(answer.data(), n, context, pdu, &stray);
    strayBytes += qint64(stray);
    return length;
}

rtu::AnswerContext link_com::answerContext(std::size_t expectedLength) const
{
    rtu::AnswerContext context;
    context.address = address;
    context.sent = sent.data();
    context.sentLength = sentLength;
    context.expectedLength = expectedLength;
    return context;
}

std::size_t link_com::readInto(rtu::FrameBuffer &bytes, std::size_t &n)
{
    const qint64 got =
        port.read(reinterpret_cast<char *>(bytes.data() + n), qint64(bytes.size() - n));
    if (got <= 0)
        return 0;
    if (trace)
        trace(false, bytes.data() + n, got);
    n += std::size_t(got);
    return std::size_t(got);
}

rtu::Assessment link_com::receiveFrame(rtu::FrameBuffer &bytes, std::size_t &n, std::size_t from,
                                       const rtu::AnswerContext &context, qint64 firstByteUs,
                                       qint64 wholeUs)
{
    for (;;) {
        readInto(bytes, n);
        const rtu::Assessment a =
            rtu::assessAnswer(bytes.data() + from, n - from, context, rtu::Input::MayGrow);
        if (a.verdict != rtu::Verdict::Unfinished || !port.isOpen())
            return a;
        // Bytes after the echo are an answer begun: it gets the whole answer's deadline.
        const qint64 leftUs = (a.length > 0 ? wholeUs : firstByteUs) - sentAt.nsecsElapsed() / 1000;
        if (leftUs <= 0)
            return a;
        // The port waits in whole milliseconds; rounding up keeps the deadline. A port that
        // has gone ends the wait at once, every time: it is asked then, not waited on.
        if (!port.waitForReadyRead(int((leftUs + 999) / 1000)) && portGone())
            return a;
    }
}

bool link_com::portGone()
{
    if (!gone && closed == 0)
        gone = transport.hasGone();
    return gone;
}

void link_com::discardInput()
{
    // Both what the port object has buffered and what the driver still holds.
    if (port.isOpen())
        port.clear(QSerialPort::Input);
}

void link_com::dropLateInput()
{
    takeWaiting([this](const quint8 *, std::size_t n) { lateBytes += qint64(n); });
}

void link_com::takeWaiting(const std::function<void(const quint8 *bytes, std::size_t n)> &each)
{
    if (!port.isOpen() || !port.isReadable())
        return;
    // What the driver holds as well as what the port object has buffered, without waiting.
    port.waitForReadyRead(0);
    rtu::FrameBuffer bytes;
    for (;;) {
        std::size_t n = 0;
        if (readInto(bytes, n) == 0)
            return;
        each(bytes.data(), n);
    }
}

quint16 link_com::crc16(const quint8 *data, quint16 count)
{
    return modbusCrc16(data, count);
}
