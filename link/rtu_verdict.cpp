/*
 * Turns a verdict into its fixed name, using its value as an index.
 */
#include "link/rtu_verdict.h"

#include <cstddef>
#include <iterator>

namespace rtu {

const char *verdictName(Verdict verdict)
{
    // In the order of Verdict.
    static constexpr const char *Names[VerdictCount] = {
        "unfinished", "whole",     "exception", "wrong length", "other address",
        "bad CRC",    "echo only", "no answer", "noise",
    };
    const auto index = std::size_t(verdict);
    // A value outside the table gives an empty string, not nullptr.
    return index < std::size(Names) ? Names[index] : "";
}

} // namespace rtu
