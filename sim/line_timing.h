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
// first, at which the last bit of the last one has crossed the line, to the nanosecond.
constexpr std::chrono::nanoseconds lineTime(std::size_t count, int baud, char parity, int stopBits)
{
    return std::chrono::nanoseconds(charactersTime(static_cast<std::int64_t>(count), baud,
                                                   characterBits(parity, stopBits), 1'000'000'000));
}

} // namespace zsim
