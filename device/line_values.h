#pragma once

// The values a technician types for a device and its line, and their one name each: the
// model, the parity, and what a character costs on the wire. zemra-cli, the simulator and the
// window read and name them alike.

#include <optional>
#include <string_view>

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

// Bits of one character: start bit, 8 data bits, the parity bit if any, the stop bits.
constexpr int characterBits(bool parity, int stopBits)
{
    return 1 + 8 + (parity ? 1 : 0) + stopBits;
}
