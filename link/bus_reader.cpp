#include "link/bus_reader.h"

#include "link/low_latency.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool bus_reader::open(const QString &name)
{
    if (port.isOpen())
        return false;
    port.setPortName(name);
    if (!port.open(QIODevice::ReadOnly))
        return false;
    // The adapter hands over what it heard sooner: turnarounds can be told apart.
    lowLatencyBefore = lowlatency::enable(int(port.handle()));
    return true;
}

void bus_reader::close()
{
    if (!port.isOpen())
        return;
    if (lowLatencyBefore)
        lowlatency::restore(int(port.handle()), *lowLatencyBefore);
    lowLatencyBefore.reset();
    port.close();
}

bool bus_reader::setLine(qint32 baud, int parityIndex, int stopBitsIndex)
{
    const QSerialPort::Parity parity = parityIndex == 1   ? QSerialPort::EvenParity
                                       : parityIndex == 2 ? QSerialPort::OddParity
                                                          : QSerialPort::NoParity;
    const QSerialPort::StopBits stop =
        stopBitsIndex == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    const qint32 baudBefore = port.baudRate();
    const QSerialPort::Parity parityBefore = port.parity();
    const QSerialPort::StopBits stopBefore = port.stopBits();
    const bool ok = port.setDataBits(QSerialPort::Data8) &&
                    port.setFlowControl(QSerialPort::NoFlowControl) && port.setBaudRate(baud) &&
                    port.setStopBits(stop) && port.setParity(parity);
    if (!ok) {
        port.setBaudRate(baudBefore);
        port.setStopBits(stopBefore);
        port.setParity(parityBefore);
        port.clearError();
    }
    return ok;
}

void bus_reader::discardInput()
{
    if (port.isOpen())
        port.clear(QSerialPort::Input);
}

qint64 bus_reader::read(quint8 *bytes, qint64 size, int timeoutMs)
{
    if (!port.isOpen())
        return -1;
    // Straight on the descriptor: a saturated line hands over a read every millisecond, and
    // the port object's buffering and signals would cost more than the decoding.
    const int fd = int(port.handle());
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0)
        return errno == EINTR ? 0 : -1;
    if (polled == 0)
        return 0;
    const ssize_t n = ::read(fd, bytes, std::size_t(size));
    if (n > 0)
        return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    // Readable yet nothing to read, or an I/O error: the device has gone.
    close();
    return -1;
}
