#pragma once

// A serial line's character framing as the devices use it: 8 data bits, no flow control,
// and of the rest only what a device can be given.

#include <QtGlobal>

namespace serial {

enum class Parity
{
    None,
    Even,
    Odd,
};

enum class StopBits
{
    One,
    Two,
};

struct LineSetting
{
    qint32 baud = 9600;
    // The device's factory framing.
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::Two;

    bool operator==(const LineSetting &other) const
    {
        return baud == other.baud && parity == other.parity && stopBits == other.stopBits;
    }
    bool operator!=(const LineSetting &other) const { return !(*this == other); }
};

} // namespace serial
