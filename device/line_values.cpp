#include "line_values.h"

#include "frames.h"

#include <cctype>
#include <string>

std::optional<int> parseModel(std::string_view text)
{
    for (const char *name : {"A", "a", "А", "а", "ЗЕМРА-А"})
        if (text == name)
            return ModelA;
    for (const char *name : {"B", "b", "Б", "б", "ЗЕМРА-Б"})
        if (text == name)
            return ModelB;
    return std::nullopt;
}

const char *modelName(int modelIndex)
{
    return modelIndex == ModelB ? "ЗЕМРА-Б" : "ЗЕМРА-А";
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
