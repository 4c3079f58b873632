#pragma once

// A serial port opened for listening only: the port is opened read-only, so that no byte can
// leave it, for a monitor on a line that another master drives. What it reads goes to a
// FrameStream; the link's writes and its one-answer receive have no part here.

#include <QSerialPort>
#include <QString>

#include <optional>

class bus_reader
{
public:
    bus_reader() = default;
    ~bus_reader() { close(); }

    bus_reader(const bus_reader &) = delete;
    bus_reader &operator=(const bus_reader &) = delete;

    // Opens the port by name as QSerialPort takes it ("ttyUSB0" or a device path).
    bool open(const QString &name);
    void close();
    bool isOpen() const { return port.isOpen(); }
    QSerialPort::SerialPortError error() const { return port.error(); }
    QString errorString() const { return port.errorString(); }

    // 8 data bits, no flow control. parityIndex 0 none, 1 even, 2 odd; stopBitsIndex 0 one
    // stop bit, 1 two. False when the port refuses a setting (a pseudo-terminal refuses any
    // parity); the line is then as it was.
    bool setLine(qint32 baud, int parityIndex, int stopBitsIndex);
    // Drops what has arrived and not been read: bytes heard at the previous setting.
    // (Reads go to the descriptor itself, past the port object's buffer.)
    void discardInput();

    // Waits up to timeoutMs for bytes, then reads at most size of them. Returns the count,
    // 0 when none came, -1 when the port has gone (an adapter pulled out).
    qint64 read(quint8 *bytes, qint64 size, int timeoutMs);

private:
    QSerialPort port;
    // The driver's low-latency flag as it was before the open, when it has one.
    std::optional<bool> lowLatencyBefore;
};
