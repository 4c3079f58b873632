#include "exactspeed.h"

// termios2 and <termios.h> cannot share a translation unit: this one has only the former.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int exactSpeedOf(int descriptor)
{
    struct termios2 settings
    {
    };
    if (::ioctl(descriptor, TCGETS2, &settings) != 0)
        return 0;
    return int(settings.c_ospeed);
}
