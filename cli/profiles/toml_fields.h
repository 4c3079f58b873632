#pragma once

// The keys of a TOML table read as a profile reads them: each of the type it must have, every
// mistake thrown as a FieldError at the line of the value. Only the profile's reader includes
// this.

#include <QString>

#include <toml.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace cli {

struct FieldError
{
    int line = 0;
    QString field;
    QString text;
};

int lineOf(const toml::value &value);
// The line of a table: its header's, or of its first key where it has none (an inline table).
int tableLine(const toml::value &table);

[[noreturn]] void fail(int line, const QString &field, const QString &text);
[[noreturn]] void fail(const toml::value &value, const QString &field, const QString &text);

// What a key holds, of the type named; none where the table lacks the key.
const toml::value *find(const toml::value &table, const char *key);
QString stringOf(const toml::value &value, const char *key);
std::int64_t integerOf(const toml::value &value, const char *key);
double numberOf(const toml::value &value, const char *key); // an integer or a float
std::optional<QString> optionalString(const toml::value &table, const char *key);
std::optional<double> optionalNumber(const toml::value &table, const char *key);
// A key that must be there.
const toml::value &required(const toml::value &table, const char *key);

// Fails on the first key (by line) that is not one of known.
void checkKeys(const toml::value &table, std::initializer_list<const char *> known);
// Fails where value is not a table.
void checkTable(const toml::value &value, const char *key);

} // namespace cli
