#pragma once

// One entry of a profile's `fields` read into a Field, with the rules that tie its keys
// together (a type for the register kind, a byte order for the type, a bit for BIT, a length
// for STRING). Thrown FieldError on the first mistake.

#include "cli/profiles/profile.h"

#include <toml.hpp>

namespace cli {

Field readField(const toml::value &entry);
Title readTitle(const toml::value &table, const char *key);

} // namespace cli
