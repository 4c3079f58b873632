/*
 * Turns typed text into model, parity and speed values and back into names, by searching two
 * constant tables and, for speeds, the table in frames.h. The parsers return none for text or a
 * speed they don't find, while the name functions fall back to the first row, so that they return
 * a name for any input.
 */
#include "line_values.h"

#include "frames.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Each model's names, one row each: the device's own and its Latin spelling.
struct ModelNames
{
    int model;
    const char *name;
    const char *latin;
};
constexpr ModelNames modelNames[] = {
    {ModelA, "ЗЕМРА-А", "ZEMRA-A"},
    {ModelB, "ЗЕМРА-Б", "ZEMRA-B"},
};

// Each parity's name and the letter that may stand for it.
struct ParityNames
{
    Parity parity;
    const char *name;
    const char *letter;
};
constexpr ParityNames parityNames[] = {
    {Parity::None, "none", "n"}, {Parity::Even, "even", "e"}, {Parity::Odd, "odd", "o"}};

const ModelNames &namesOf(int modelIndex)
{
    return modelIndex == ModelB ? modelNames[1] : modelNames[0];
}

} // namespace

std::optional<int> parseModel(std::string_view text)
{
    // The last two are Cyrillic letters, which look like the Latin ones but are other bytes in
    // UTF-8.
    for (const char *name : {"A", "a", "А", "а"})
        if (text == name)
            return ModelA;
    for (const char *name : {"B", "b", "Б", "б"})
        if (text == name)
            return ModelB;
    for (const ModelNames &names : modelNames)
        if (text == names.name)
            return names.model;
    return std::nullopt;
}

const char *modelName(int modelIndex)
{
    return namesOf(modelIndex).name;
}

const char *modelLatinName(int modelIndex)
{
    return namesOf(modelIndex).latin;
}

std::optional<Parity> parseParity(std::string_view text)
{
    std::string lower(text);
    // tolower is undefined for a negative char, which a byte of a Cyrillic letter can be, hence
    // the cast.
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const ParityNames &p : parityNames)
        if (lower == p.name || lower == p.letter)
            return p.parity;
    return std::nullopt;
}

const char *parityName(Parity parity)
{
    for (const ParityNames &p : parityNames)
        if (p.parity == parity)
            return p.name;
    return parityNames[0].name;
}

std::vector<std::int32_t> deviceSpeeds()
{
    std::vector<std::int32_t> speeds;
    for (int i = 0; i < SpeedTableSize; ++i)
        speeds.push_back(*speedBaud(i));
    // The table isn't in order of speed: 9600 baud stands last, at index 5.
    std::sort(speeds.begin(), speeds.end());
    return speeds;
}

std::optional<int> speedIndexOf(std::int32_t baud)
{
    for (int i = 0; i < SpeedTableSize; ++i)
        if (speedBaud(i) == baud)
            return i;
    return std::nullopt;
}
