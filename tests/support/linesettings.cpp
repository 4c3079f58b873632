#include "linesettings.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The Rates with a termios constant; others read back as 0. (termios2 would give any rate as
// a number, but the user-mode emulator of the i386 build does not pass that ioctl on.)
int baudOf(speed_t speed)
{
    struct Rate
    {
        speed_t constant;
        int baud;
    };
    static constexpr Rate Rates[] = {
        {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
        {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const Rate &rate : Rates)
        if (rate.constant == speed)
            return rate.baud;
    return 0;
}

} // namespace

LineSettings lineSettingsOf(const QString &devicePath)
{
    // A second descriptor on the same device shares its settings. As root the exclusive
    // mode of the program's own descriptor does not keep it out.
    const int fd = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    const LineSettings settings = lineSettingsOf(fd);
    ::close(fd);
    return settings;
}

LineSettings lineSettingsOf(int fd)
{
    LineSettings settings;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        settings.valid = true;
        settings.baudRate = baudOf(::cfgetospeed(&tio));
        if (!(tio.c_cflag & PARENB))
            settings.parity = 'N';
        else if (tio.c_cflag & CMSPAR)
            settings.parity = (tio.c_cflag & PARODD) ? 'M' : 'S';
        else
            settings.parity = (tio.c_cflag & PARODD) ? 'O' : 'E';
        settings.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
        switch (tio.c_cflag & CSIZE) {
        case CS5:
            settings.dataBits = 5;
            break;
        case CS6:
            settings.dataBits = 6;
            break;
        case CS7:
            settings.dataBits = 7;
            break;
        default:
            settings.dataBits = 8;
            break;
        }
    }
    return settings;
}
