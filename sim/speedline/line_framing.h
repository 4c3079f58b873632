#pragma once

// How a terminal frames its characters, as far as a pseudo-terminal keeps it: its speed and
// its stop bits. The pseudo-terminal driver refuses parity and data-bit settings, so those
// two are always none and 8 there.

namespace zsim {

struct LineFraming
{
    // The rate in baud, or the termios speed code when only that can be read (the user-mode
    // emulator of the i386 build does not pass termios2 on); within one line every end is
    // read the same way, so either compares.
    unsigned speed = 0;
    int stopBits = 0;
    // The receiver checks parity and stop bits (INPCK) and drops a damaged character
    // (IGNPAR); checking without dropping hands one on as 0x00, as the line discipline does.
    bool checks = false;
    bool dropsDamaged = false;
    bool valid = false;

    // A receiver set as `other` reads these characters intact.
    bool matches(const LineFraming &other) const
    {
        return speed == other.speed && stopBits == other.stopBits;
    }
};

// The framing of the terminal behind `fd` (either side of a pseudo-terminal: they share it).
// Not valid when it cannot be read.
LineFraming lineFramingOf(int fd);

} // namespace zsim
