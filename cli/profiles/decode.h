#pragma once

// The named values one read of a master gives under a device's profile. Pure: what the read
// carried in, the values out.

#include "cli/profiles/profile.h"

#include <QByteArray>

#include <cstdint>
#include <variant>
#include <vector>

namespace cli {

// One read the master made and the device answered: the registers of a holding or input
// read, the bits of a coil or discrete input read, from `first` on.
struct ProfileRead
{
    RegisterKind kind = RegisterKind::Holding;
    int first = 0;
    std::vector<std::uint16_t> words;
    std::vector<bool> bits;
};

enum class ValueStatus
{
    Ok,
    Partial, // the read covers only some of the value's registers: no value
};

// A bool (a coil, a discrete input, one bit), an integer as the device sent it, a number that
// a scale or an offset applied to (floats always), or the bytes of a string without its NULs.
using ProfileValue =
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, QByteArray>;

struct DecodedValue
{
    const Field *field = nullptr; // in the profile given
    ValueStatus status = ValueStatus::Ok;
    ProfileValue value;
};

// Every value of the profile that the read covers, in whole or in part, in the profile's
// order; values it does not reach are left out.
std::vector<DecodedValue> decodeRead(const Profile &profile, const ProfileRead &read);

} // namespace cli
