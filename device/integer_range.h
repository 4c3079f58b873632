#pragma once

// The one rule of every integer option of zemra-cli and zemra-sim: a number is taken only
// within its option's range, anything else is refused. How a number may be written
// (zemra-sim also reads 0x hexadecimal; zemra-cli reads the decimal Qt reads) and the words
// of a refusal stay each program's own.

#include <optional>

struct IntegerRange
{
    long long low = 0;
    long long high = 0;
};

// number when there is one and it lies within range, both ends included; none otherwise.
constexpr std::optional<long long> withinRange(std::optional<long long> number, IntegerRange range)
{
    if (!number || *number < range.low || *number > range.high)
        return std::nullopt;
    return number;
}
