/*
 * Each change reads the driver's settings first, alters one flag and writes the whole set back,
 * and the state found by enable() decides later whether restore() has anything to undo.
 */
#include "link/low_latency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace lowlatency {

namespace {

bool setFlag(int fd, bool on)
{
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    // serial still holds the values just read, so the write below leaves the driver's other
    // settings as they were.
    if (on)
        serial.flags |= ASYNC_LOW_LATENCY;
    else
        serial.flags &= ~ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

} // namespace

std::optional<bool> isSet(int fd)
{
    serial_struct serial{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return std::nullopt;
    return (static_cast<unsigned int>(serial.flags) & ASYNC_LOW_LATENCY) != 0;
}

std::optional<bool> enable(int fd)
{
    const std::optional<bool> before = isSet(fd);
    if (!before)
        return std::nullopt;
    if (!*before && !setFlag(fd, true))
        return std::nullopt;
    return before;
}

void restore(int fd, bool wasSet)
{
    if (!wasSet)
        setFlag(fd, false);
}

} // namespace lowlatency
