#include "sim/serial_line.h"

#include "sim/line_speed.h"
#include "sim/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace zsim {

namespace {

// The Bxxx constant of a rate, or B0 when there is none (28800, 76800): libmodbus opens
// at 9600 then, and the rate goes through termios2 instead.
speed_t standardSpeed(int baud)
{
    static const struct
    {
        int baud;
        speed_t code;
    } table[] = {{1200, B1200},     {2400, B2400},      {4800, B4800},     {9600, B9600},
                 {19200, B19200},   {38400, B38400},    {57600, B57600},   {115200, B115200},
                 {230400, B230400}, {460800, B460800},  {500000, B500000}, {576000, B576000},
                 {921600, B921600}, {1000000, B1000000}};
    for (const auto &entry : table)
        if (entry.baud == baud)
            return entry.code;
    return B0;
}

// Sets the rate of the open port: a Bxxx constant where one exists, so that the port looks
// ordinary to other tools; termios2 for the rest.
bool setSpeed(int fd, int baud)
{
    const speed_t code = standardSpeed(baud);
    if (code == B0)
        return setLineSpeed(fd, baud);
    termios tio{};
    return tcgetattr(fd, &tio) == 0 && cfsetispeed(&tio, code) == 0 &&
           cfsetospeed(&tio, code) == 0 && tcsetattr(fd, TCSADRAIN, &tio) == 0;
}

std::string notTerminal(const std::string &port)
{
    return Text::tr("%1 is not a terminal: give a serial port or a pseudo-terminal")
        .arg(QString::fromStdString(port))
        .toStdString();
}

} // namespace

SerialLine::~SerialLine()
{
    // The receiver only borrows the descriptor.
    if (receiver_)
        modbus_free(receiver_);
    if (ctx_) {
        modbus_close(ctx_); // restores the port's previous termios
        modbus_free(ctx_);
    }
}

bool SerialLine::open(const std::string &port, int address, int baud, char parity, int stopBits,
                      std::string &error)
{
    port_ = port;
    address_ = address;
    baud_ = baud;
    parity_ = parity;
    stopBits_ = stopBits;
    ctx_ = modbus_new_rtu(port.c_str(), baud, parity, 8, stopBits);
    if (!ctx_ || modbus_set_slave(ctx_, address) != 0) {
        error = Text::tr("cannot set up the line: %1")
                    .arg(QString::fromLocal8Bit(modbus_strerror(errno)))
                    .toStdString();
        return false;
    }
    if (modbus_connect(ctx_) != 0) {
        // libmodbus opens any file; setting up the line then fails on one that is no terminal.
        error = errno == ENOTTY ? notTerminal(port)
                                : Text::tr("cannot open %1: %2")
                                      .arg(QString::fromStdString(port),
                                           QString::fromLocal8Bit(modbus_strerror(errno)))
                                      .toStdString();
        return false;
    }
    if (isatty(fd()) == 0) {
        error = notTerminal(port);
        return false;
    }
    // libmodbus opens at 9600 when it has no Bxxx constant for the rate; termios2 sets it.
    // A pseudo-terminal takes any rate and ignores it.
    if (standardSpeed(baud) == B0 && !setLineSpeed(fd(), baud)) {
        error = Text::tr("cannot set %1 baud on %2: %3")
                    .arg(baud)
                    .arg(QString::fromStdString(port), QString::fromLocal8Bit(std::strerror(errno)))
                    .toStdString();
        return false;
    }
    receiver_ = newContext(fd());
    if (!receiver_) {
        error = Text::tr("cannot set up the receiver").toStdString();
        return false;
    }
    return encoder_.open(address, error);
}

modbus_t *SerialLine::newContext(int fd) const
{
    modbus_t *ctx = modbus_new_rtu(port_.c_str(), baud_, parity_, 8, stopBits_);
    if (ctx && modbus_set_slave(ctx, address_) == 0 && modbus_set_socket(ctx, fd) == 0)
        return ctx;
    if (ctx)
        modbus_free(ctx);
    return nullptr;
}

int SerialLine::receive(std::uint8_t *request)
{
    const int length = modbus_receive(receiver_, request);
    if (length == 0) {
        if (modbus_t *fresh = newContext(fd())) {
            modbus_free(receiver_);
            receiver_ = fresh;
        }
    }
    return length;
}

void SerialLine::discardInput()
{
    tcflush(fd(), TCIFLUSH);
}

bool SerialLine::writeAll(const std::uint8_t *bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd(), bytes + done, count - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{fd(), POLLOUT, 0};
        if (::poll(&p, 1, 1000) < 0 && errno != EINTR)
            return false;
    }
    return tcdrain(fd()) == 0;
}

bool SerialLine::reconfigure(int address, int baud, std::string &error)
{
    address_ = address;
    baud_ = baud;
    if (modbus_set_slave(ctx_, address) != 0 || modbus_set_slave(receiver_, address) != 0 ||
        !encoder_.setAddress(address)) {
        error = Text::tr("cannot take address %1").arg(address).toStdString();
        return false;
    }
    if (!setSpeed(fd(), baud)) {
        error = Text::tr("cannot set %1 baud: %2")
                    .arg(baud)
                    .arg(QString::fromLocal8Bit(std::strerror(errno)))
                    .toStdString();
        return false;
    }
    return true;
}

} // namespace zsim
