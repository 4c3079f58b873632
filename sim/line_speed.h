#pragma once

// Any baud rate on a Linux serial port. Kept in its own file: the kernel's termios2 header
// cannot share a translation unit with <termios.h>.

namespace zsim {

// Sets input and output speed of the open port `fd` to `baud`, including rates without a
// Bxxx constant (28800, 76800). Returns false with errno set when the driver refuses.
bool setLineSpeed(int fd, int baud);

} // namespace zsim
