#include "line_values.h"

#include "frames.h"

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

const ModelNames &namesOf(int modelIndex)
{
    return modelIndex == ModelB ? modelNames[1] : modelNames[0];
}

} // namespace

std::optional<int> parseModel(std::string_view text)
{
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
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    constexpr struct
    {
        const char *name;
        const char *letter;
        Parity parity;
    } parities[] = {
        {"none", "n", Parity::None}, {"even", "e", Parity::Even}, {"odd", "o", Parity::Odd}};
    for (const auto &p : parities)
        if (lower == p.name || lower == p.letter)
            return p.parity;
    return std::nullopt;
}
