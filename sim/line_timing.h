#pragma once

// The timing of a real serial line, which a pseudo-terminal does not have: how long
// characters take on the wire at a baud rate and framing. Pure arithmetic, so that the
// paced simulator's schedule can be checked without a line.

#include "device/line_values.h"

#include <chrono>
#include <cstddef>

namespace zsim {

// Bits of one character, with the parity bit unless parity is 'N'.
constexpr int characterBits(char parity, int stopBits)
{
    return ::characterBits(parity != 'N', stopBits);
}

// Time `count` characters take back to back: the moment, counted from the start of the
// first, at which the last bit of the last one has crossed the line. Computed for the whole
// count at once so that rounding does not add up over a long frame.
constexpr std::chrono::nanoseconds lineTime(std::size_t count, int baud, char parity, int stopBits)
{
    const long long bits = static_cast<long long>(count) * characterBits(parity, stopBits);
    return std::chrono::nanoseconds(baud > 0 ? (bits * 1'000'000'000LL + baud - 1) / baud : 0);
}

} // namespace zsim
