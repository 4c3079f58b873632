#include "observation.h"

#include <iterator>

namespace cli {

const char *statusKey(ObservedStatus status)
{
    // In the order of ObservedStatus: metric labels and report tables read these, so they
    // never change.
    static constexpr const char *Keys[ObservedStatusCount] = {
        "ok",           "no_answer", "bad_crc",   "exception", "other_address",
        "wrong_length", "unasked",   "broadcast",
    };
    const auto index = std::size_t(status);
    return index < std::size(Keys) ? Keys[index] : "";
}

} // namespace cli
