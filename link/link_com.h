#pragma once

#include "link/frame_assembler.h"
#include "link/rtu_frame.h"
#include "link/serial_transport.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <functional>

// The program's way to the device over one serial port, on the serial transport: lists,
// opens, configures and closes the port, frames Modbus RTU requests and checks the answers.
// Knows nothing of the device's registers. Only the link touches the port itself.
class link_com
{
    // The transport ahead of its port, which no one outside the link touches.
    serial::Transport transport;
    QSerialPort &port = transport.port();

public:
    // Longest PDU that fits a 256-byte frame buffer with address and CRC.
    static constexpr quint32 MaxPdu = rtu::MaxPduLength;
    // The longest receivePdu waits for an answer to be whole.
    static constexpr int AnswerLimitMs = 100;

    link_com();
    ~link_com();
    link_com(const link_com &) = delete;
    link_com &operator=(const link_com &) = delete;

    // Opens the port in row index of the last listPorts().
    bool openPort(quint8 index);
    // Opens a port by name as QSerialPort takes it ("ttyUSB0", or a device path such as
    // "/dev/pts/3"): the step openPort takes once the row has named the port. Fails, leaving
    // the line as it is, while a port is open.
    bool openPortNamed(const QString &name);
    bool closePort();
    QStringList listPorts();
    void configure(quint8 address, qint32 baudRate, quint8 parityIndex, quint8 stopBitsIndex);
    // The same with a typed setting; false when the port refused it (see
    // serial::Transport::apply), and the line must not be used as if it held it.
    bool configure(quint8 address, const serial::LineSetting &setting);
    // Whether the port holds the setting last configured: false after a refusal, or after
    // panel indexes that name no setting of a device.
    bool settingHeld() const { return held; }
    bool sendPdu(const quint8 *pdu, quint32 length);
    // Copies the PDU of a valid answer into pdu (room for MaxPdu bytes) and returns its
    // length, or 0 when no valid answer was read. Reads on through the pauses of a USB
    // adapter until the answer is whole, for at most AnswerLimitMs, and leaves out the
    // adapter's echo of the frame just sent.
    int receivePdu(quint8 *pdu);
    // Drops whatever input is waiting: answers to earlier requests that nobody will read.
    void discardInput();
    // Reads and drops all the port holds, counting it in lateBytes: what is there before a
    // request is sent answers an earlier one, and must not be taken for this one's answer.
    void dropLateInput();

    // The blocking receive of a program without an event loop of its own: reads into
    // bytes[n..] until the bytes from `from` on are judged (see rtu::assessAnswer) or a
    // deadline, counted from the start of the last send, has passed: firstByteUs while no
    // byte of an answer has come, wholeUs after. n grows by what was read. At the deadline
    // the verdict may be Unfinished: the caller judges it as it is, or keeps it for later.
    rtu::Assessment receiveFrame(rtu::FrameBuffer &bytes, std::size_t &n, std::size_t from,
                                 const rtu::AnswerContext &context, qint64 firstByteUs,
                                 qint64 wholeUs);
    // Reads all the port holds, the driver's input included, without waiting for more: each
    // read, traced, is handed to `each`. Nothing while the port is not open for reading.
    void takeWaiting(const std::function<void(const quint8 *bytes, std::size_t n)> &each);
    // What the answer to the frame last sent is judged against: its address, its echo, and
    // expectedLength (0 for any).
    rtu::AnswerContext answerContext(std::size_t expectedLength) const;

    // Whether the port open has gone (the adapter pulled out, the other end of a
    // pseudo-terminal closed): hung up, failed as a device that is no longer there, or its
    // node gone. Stays so until the next open; a program without an event loop asks this
    // where the window waits for portLost.
    bool portGone();

    static quint16 crc16(const quint8 *data, quint16 count);

    // Why the last open or operation failed, as the port reports it.
    QSerialPort::SerialPortError portError() const { return port.error(); }
    QString portErrorString() const { return port.errorString(); }

    // 1 while no port is open, 0 while one is; read directly by the owner.
    qint32 closed = 1;
    quint8 address = 0;
    QVector<QSerialPortInfo> ports;
    // Called, from the event loop, after the link has closed a port whose device has gone
    // (an adapter pulled out): the owner shows the line as disconnected.
    std::function<void()> portLost;
    // When set, called with every frame written (sent true) and with the bytes of every
    // read (sent false), echo included: a monitor of the traffic.
    std::function<void(bool sent, const quint8 *bytes, qint64 count)> trace;

    // Stray bytes read around accepted answers by receivePdu: line noise (the glitch an
    // RS-485 transceiver leaves when it releases the line), not a fault of the answer.
    qint64 strayBytes = 0;
    // Bytes dropped by dropLateInput: answers that came after their step had read.
    qint64 lateBytes = 0;

private:
    // The link's tests look at the port itself (tests/support/linkport.h).
    friend struct LinkPortProbe;

    void closeLostPort();
    // Appends one read of what the port holds to bytes[n..], traced; the count read.
    std::size_t readInto(rtu::FrameBuffer &bytes, std::size_t &n);

    bool lossPending = false;
    bool gone = false;
    bool held = true;
    // Since the start of the last send: the deadlines of receiveFrame count from there.
    QElapsedTimer sentAt;
    // The frame last written, which an echoing adapter hands back ahead of the answer.
    rtu::FrameBuffer sent{};
    std::size_t sentLength = 0;
};
