/*
 * Typed access to the keys of a TOML table. The readers look a key up with find() or required(),
 * then check its type before opening the value, so a wrong type becomes a FieldError with the
 * value's line instead of toml11's own exception. The two fail() functions are where that error is
 * thrown, and parseProfile in profile_file.cpp catches it. The lookups open their table unchecked,
 * so checkTable() has to come before them wherever a value may be something else.
 */
#include "cli/profiles/toml_fields.h"

#include "cli/common/text.h"

namespace cli {

namespace {

QString found(const toml::value &value)
{
    switch (value.type()) {
    case toml::value_t::boolean:
        return Text::tr("true or false");
    case toml::value_t::integer:
        return Text::tr("an integer");
    case toml::value_t::floating:
        return Text::tr("a number with a fraction");
    case toml::value_t::string:
        return Text::tr("a string");
    case toml::value_t::array:
        return Text::tr("an array");
    case toml::value_t::table:
        return Text::tr("a table");
    default:
        return Text::tr("a date or a time");
    }
}

// It does not return, so the callers can open the value right after their type test without an
// else.
[[noreturn]] void wrongType(const toml::value &value, const char *key, const QString &expected)
{
    fail(value, QString::fromUtf8(key),
         Text::tr("expected %1, found %2").arg(expected, found(value)));
}

} // namespace

int lineOf(const toml::value &value)
{
    return static_cast<int>(value.location().line());
}

// Takes the smallest line among the table's own and those of its direct values. A header stands
// above its keys and wins; with no line of its own (0) and keys on 7 and 6, the result goes from 7
// to 6.
int tableLine(const toml::value &table)
{
    int line = lineOf(table);
    for (const auto &entry : table.as_table()) {
        const int at = lineOf(entry.second);
        line = line <= 0 || at < line ? at : line;
    }
    return line;
}

void fail(int line, const QString &field, const QString &text)
{
    throw FieldError{line, field, text};
}

void fail(const toml::value &value, const QString &field, const QString &text)
{
    fail(lineOf(value), field, text);
}

// Null means the key is absent. Otherwise the pointer leads into the table and lives no longer
// than it does.
const toml::value *find(const toml::value &table, const char *key)
{
    const auto &entries = table.as_table();
    const auto at = entries.find(key);
    return at == entries.end() ? nullptr : &at->second;
}

QString stringOf(const toml::value &value, const char *key)
{
    if (!value.is_string())
        wrongType(value, key, Text::tr("a string"));
    return QString::fromStdString(value.as_string().str);
}

std::int64_t integerOf(const toml::value &value, const char *key)
{
    if (!value.is_integer())
        wrongType(value, key, Text::tr("an integer"));
    return value.as_integer();
}

double numberOf(const toml::value &value, const char *key)
{
    // An integer is taken as well, so scale = 2 works the same as scale = 2.0.
    if (value.is_integer())
        return static_cast<double>(value.as_integer());
    if (!value.is_floating())
        wrongType(value, key, Text::tr("a number"));
    return value.as_floating();
}

// None stands for an absent key only; a key of the wrong type still throws.
std::optional<QString> optionalString(const toml::value &table, const char *key)
{
    const toml::value *value = find(table, key);
    return value ? std::optional<QString>(stringOf(*value, key)) : std::nullopt;
}

std::optional<double> optionalNumber(const toml::value &table, const char *key)
{
    const toml::value *value = find(table, key);
    return value ? std::optional<double>(numberOf(*value, key)) : std::nullopt;
}

const toml::value &required(const toml::value &table, const char *key)
{
    const toml::value *value = find(table, key);
    // A missing key has no line to point at, so the message names the table's line.
    if (value == nullptr)
        fail(tableLine(table), QString::fromUtf8(key), Text::tr("missing"));
    return *value;
}

void checkKeys(const toml::value &table, std::initializer_list<const char *> known)
{
    // The table need not hand out its keys in file order. The unknown key with the lowest line is
    // kept and reported after the loop, so the message does not depend on the container's order.
    const std::pair<const std::string, toml::value> *first = nullptr;
    for (const auto &entry : table.as_table()) {
        bool isKnown = false;
        for (const char *key : known)
            isKnown = isKnown || entry.first == key;
        if (!isKnown && (first == nullptr || lineOf(entry.second) < lineOf(first->second)))
            first = &entry;
    }
    if (first != nullptr)
        fail(first->second, QString::fromStdString(first->first), Text::tr("unknown field"));
}

void checkTable(const toml::value &value, const char *key)
{
    if (!value.is_table())
        wrongType(value, key, Text::tr("a table"));
}

} // namespace cli
