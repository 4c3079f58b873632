/*
 * Counts a value's registers: a string's own length, otherwise its type's size.
 */
#include "cli/profiles/profile.h"

#include "cli/profiles/data_type.h"

namespace cli {

int Field::width() const
{
    if (type == DataType::String)
        return length;
    return typeRegisters(type);
}

} // namespace cli
