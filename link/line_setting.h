#pragma once

// A serial line's character framing as the devices use it: 8 data bits, no flow control,
// and of the rest only what a device can be given.

#include "device/line_values.h"

#include <QtGlobal>

#include <optional>

namespace serial {

// The parity is the device's own (device/line_values.h): the line carries what a device can
// be given, and the programs parse and name it there.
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

// The indexes of the window's connection panel: parity 0 none, 1 even, 2 odd; stop bits
// 0 one, 1 two. None for an index that names no setting of a device.
constexpr std::optional<Parity> parityOfIndex(int index)
{
    switch (index) {
    case 0:
        return Parity::None;
    case 1:
        return Parity::Even;
    case 2:
        return Parity::Odd;
    default:
        return std::nullopt;
    }
}

constexpr int stopBitCount(StopBits stopBits)
{
    return stopBits == StopBits::Two ? 2 : 1;
}

constexpr std::optional<StopBits> stopBitsOfIndex(int index)
{
    switch (index) {
    case 0:
        return StopBits::One;
    case 1:
        return StopBits::Two;
    default:
        return std::nullopt;
    }
}

} // namespace serial
