#include "link/serial_transport.h"

#include "link/low_latency.h"

#include <QFile>

#include <cerrno>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

QSerialPort::Parity portParity(Parity parity)
{
    switch (parity) {
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits portStopBits(StopBits stopBits)
{
    return stopBits == StopBits::Two ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

std::optional<QSerialPort::Parity> portParityOfIndex(int index)
{
    if (const std::optional<Parity> parity = parityOfIndex(index))
        return portParity(*parity);
    switch (index) {
    case 3:
        return QSerialPort::SpaceParity;
    case 4:
        return QSerialPort::MarkParity;
    default:
        return std::nullopt;
    }
}

std::optional<QSerialPort::StopBits> portStopBitsOfIndex(int index)
{
    if (const std::optional<StopBits> stopBits = stopBitsOfIndex(index))
        return portStopBits(*stopBits);
    if (index == 2)
        return QSerialPort::OneAndHalfStop;
    return std::nullopt;
}

namespace {

// Whether the terminal holds the framing asked for. A driver may take a setting it cannot
// keep and quietly drop it: a pseudo-terminal clears the parity flag, and Qt's port
// believes the setting took for some parities.
bool framingTook(int fd, const LineSetting &setting)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    const bool parity = (tio.c_cflag & PARENB) != 0;
    const bool odd = (tio.c_cflag & PARODD) != 0;
    const bool twoStop = (tio.c_cflag & CSTOPB) != 0;
    const bool parityTook =
        setting.parity == Parity::None ? !parity : parity && odd == (setting.parity == Parity::Odd);
    return parityTook && twoStop == (setting.stopBits == StopBits::Two) &&
           (tio.c_cflag & CSIZE) == CS8;
}

// The file a port name opens, as the serial library finds it: a path as it is, else a name
// in /dev.
QString systemLocation(const QString &name)
{
    const bool path = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) ||
                      name.startsWith(QLatin1String("../"));
    return path ? name : QStringLiteral("/dev/") + name;
}

} // namespace

bool Transport::open(const QString &name, QIODevice::OpenMode mode)
{
    if (port_.isOpen())
        return false;
    port_.setPortName(name);
    if (!port_.open(mode))
        return false;
    // The adapter hands over what it heard sooner: answers come a latency timer earlier and
    // a listener can tell turnarounds apart.
    lowLatencyBefore = lowlatency::enable(int(port_.handle()));
    struct stat opened
    {
    };
    nodePath = QFile::encodeName(systemLocation(name));
    nodeDevice = ::fstat(int(port_.handle()), &opened) == 0 ? quint64(opened.st_rdev) : 0;
    return true;
}

void Transport::close()
{
    if (!port_.isOpen())
        return;
    if (lowLatencyBefore)
        lowlatency::restore(int(port_.handle()), *lowLatencyBefore);
    lowLatencyBefore.reset();
    nodePath.clear();
    port_.close();
}

bool Transport::apply(const LineSetting &setting)
{
    // Each setter is tried even after one has failed: the window's link applies what the
    // port takes, as it always has.
    bool ok = port_.setBaudRate(setting.baud, QSerialPort::AllDirections);
    ok = port_.setFlowControl(QSerialPort::NoFlowControl) && ok;
    ok = port_.setParity(portParity(setting.parity)) && ok;
    ok = port_.setStopBits(portStopBits(setting.stopBits)) && ok;
    ok = port_.setDataBits(QSerialPort::Data8) && ok;
    if (!ok)
        port_.clearError();
    return ok && (!port_.isOpen() || framingTook(int(port_.handle()), setting));
}

bool Transport::applyIndexes(qint32 baud, int parityIndex, int stopBitsIndex)
{
    const std::optional<Parity> parity = parityOfIndex(parityIndex);
    const std::optional<StopBits> stopBits = stopBitsOfIndex(stopBitsIndex);
    if (parity && stopBits)
        return apply({baud, *parity, *stopBits});
    port_.setBaudRate(baud, QSerialPort::AllDirections);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (const auto portValue = portParityOfIndex(parityIndex))
        port_.setParity(*portValue);
    if (const auto portValue = portStopBitsOfIndex(stopBitsIndex))
        port_.setStopBits(*portValue);
    port_.setDataBits(QSerialPort::Data8);
    port_.clearError();
    return false;
}

bool Transport::checkParity(bool on)
{
    if (!port_.isOpen())
        return false;
    const int fd = int(port_.handle());
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    // Damaged characters are dropped rather than marked: a marked byte would need taking
    // apart again on every read, and a pseudo-terminal doubles every 0xFF once marking is on.
    tio.c_iflag &= ~tcflag_t(PARMRK | ISTRIP);
    if (on)
        tio.c_iflag |= INPCK | IGNPAR;
    else
        tio.c_iflag &= ~tcflag_t(INPCK);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    termios check{};
    return ::tcgetattr(fd, &check) == 0 && (check.c_iflag & INPCK) == (tio.c_iflag & INPCK);
}

std::optional<LineErrors> Transport::lineErrors() const
{
    if (!port_.isOpen())
        return std::nullopt;
    serial_icounter_struct counts{};
    if (::ioctl(int(port_.handle()), TIOCGICOUNT, &counts) != 0)
        return std::nullopt;
    return LineErrors{counts.parity, counts.frame};
}

void Transport::discardInput()
{
    if (port_.isOpen())
        port_.clear(QSerialPort::Input);
}

qint64 Transport::read(quint8 *bytes, qint64 size, int timeoutMs)
{
    if (!port_.isOpen())
        return -1;
    // Straight on the descriptor: a saturated line hands over a read every millisecond, and
    // the port object's buffering and signals would cost more than the decoding.
    const int fd = int(port_.handle());
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0)
        return errno == EINTR ? 0 : -1;
    if (polled == 0) {
        if (!nodeGone())
            return 0;
        close();
        return -1;
    }
    const ssize_t n = ::read(fd, bytes, std::size_t(size));
    if (n > 0)
        return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    // Readable yet nothing to read, or an I/O error: the device has gone.
    close();
    return -1;
}

bool Transport::hasGone() const
{
    if (!port_.isOpen())
        return false;
    // A hung-up terminal reports POLLHUP (and POLLERR) whatever is asked for.
    pollfd state{int(port_.handle()), 0, 0};
    if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return true;
    return nodeGone();
}

bool Transport::nodeGone() const
{
    if (nodePath.isEmpty())
        return false;
    struct stat now
    {
    };
    if (::stat(nodePath.constData(), &now) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    // A name taken again by another device (the next adapter plugged in) is not this port.
    return !S_ISCHR(now.st_mode) || (nodeDevice != 0 && quint64(now.st_rdev) != nodeDevice);
}

} // namespace serial
