#pragma once

// The rate a terminal is set to, as a number, whatever it is: 28800 and 76800 baud have no
// termios constant and are set as BOTHER with the rate beside it, which only termios2
// reads. 0 when it cannot be read (the user-mode emulator of the i386 build does not pass
// that ioctl on).
int exactSpeedOf(int descriptor);
