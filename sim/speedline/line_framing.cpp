#include "sim/speedline/line_framing.h"

// The kernel's own termios types: termios2 tells 28800 and 76800 baud apart, which have no
// termios constant and are set as BOTHER with the rate beside it.
#include <asm/ioctls.h>
#include <asm/termbits.h>

// <sys/ioctl.h> drags in the C library's termios types, which clash with the kernel's.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace zsim {

LineFraming lineFramingOf(int fd)
{
    LineFraming framing;
    struct termios2 settings
    {
    };
    if (ioctl(fd, TCGETS2, &settings) == 0) {
        framing.speed = settings.c_ospeed;
    } else {
        struct termios plain
        {
        };
        if (ioctl(fd, TCGETS, &plain) != 0)
            return framing;
        settings.c_cflag = plain.c_cflag;
        settings.c_iflag = plain.c_iflag;
        framing.speed = plain.c_cflag & CBAUD;
    }
    framing.stopBits = (settings.c_cflag & CSTOPB) ? 2 : 1;
    framing.checks = (settings.c_iflag & INPCK) != 0;
    framing.dropsDamaged = framing.checks && (settings.c_iflag & IGNPAR) != 0;
    framing.valid = true;
    return framing;
}

} // namespace zsim
