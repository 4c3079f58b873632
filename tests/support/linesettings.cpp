#include "linesettings.h"

// termios2 gives the rate as a number, also for rates without a Bxxx constant.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

LineSettings lineSettingsOf(const QString &devicePath)
{
    LineSettings settings;
    // A second descriptor on the same device shares its settings. As root the exclusive
    // mode of the program's own descriptor does not keep it out.
    const int fd = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return settings;
    struct termios2 tio
    {
    };
    if (::ioctl(fd, TCGETS2, &tio) == 0) {
        settings.valid = true;
        settings.baudRate = int(tio.c_ospeed);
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
    ::close(fd);
    return settings;
}
