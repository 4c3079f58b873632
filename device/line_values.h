#pragma once

// The values a technician types for a device and its line, and their one name each: the
// model, the parity, the device's speeds, and what characters cost on the wire. zemra-cli,
// the simulator and the window read and name them alike.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// ModelA or ModelB (frames.h) from "A", "Б", "ЗЕМРА-А", ... (the device's own names are
// Cyrillic; Latin letters are accepted too); none for anything else.
std::optional<int> parseModel(std::string_view text);
// The one name of a model: "ЗЕМРА-А" or "ЗЕМРА-Б".
const char *modelName(int modelIndex);
// The same name in Latin letters, "ZEMRA-A" or "ZEMRA-B", where a text in English is read by
// whoever may not read Cyrillic (the English title of the MQTT meta, as the package's own
// English texts spell it).
const char *modelLatinName(int modelIndex);

// The parities devices use, in the order of the connection panel's indexes.
enum class Parity
{
    None,
    Even,
    Odd
};
// "none", "even", "odd" or their first letter, either case.
std::optional<Parity> parseParity(std::string_view text);
// The one name of a parity, as logs and command lines carry it: "none", "even" or "odd".
const char *parityName(Parity parity);

// The speeds of the device's speed table (frames.h), slowest first.
std::vector<std::int32_t> deviceSpeeds();
// The speed table's index of baud; none for a speed the device does not take.
std::optional<int> speedIndexOf(std::int32_t baud);

// Bits of one character: start bit, 8 data bits, the parity bit if any, the stop bits.
constexpr int characterBits(bool parity, int stopBits)
{
    return 1 + 8 + (parity ? 1 : 0) + stopBits;
}

// Time count characters take back to back at baud, in ticks of which perSecond make a second
// (1'000'000 for microseconds), rounded up: the moment the last bit of the last one has
// crossed the line. Computed for the whole count at once so that rounding does not add up
// over a long frame. 0 at no baud.
constexpr std::int64_t charactersTime(std::int64_t count, std::int32_t baud, int bitsPerCharacter,
                                      std::int64_t perSecond)
{
    const std::int64_t ticks = count * bitsPerCharacter * perSecond;
    return baud > 0 ? (ticks + baud - 1) / baud : 0;
}

// Microseconds one character takes at baud, unrounded: what measured times are set against.
constexpr double characterMicros(int bitsPerCharacter, std::int32_t baud)
{
    return 1e6 * double(bitsPerCharacter) / double(baud);
}
