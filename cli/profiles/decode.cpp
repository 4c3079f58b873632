/*
 * Turns the raw registers or bits of one read into the named values of a profile. decodeRead picks
 * the fields of the read's kind that overlap its range, and decodeField either marks a field
 * partial or decodes it from its offset in the read. Register fields are assembled in their byte
 * order first and then reinterpreted as their type, with scale and offset applied last. Each
 * result points at its field in the profile, so the profile must outlive the results.
 */
#include "cli/profiles/decode.h"

#include "cli/profiles/data_type.h"

#include <cstring>

namespace cli {

namespace {

bool bitKind(RegisterKind kind)
{
    return kind == RegisterKind::Coil || kind == RegisterKind::DiscreteInput;
}

// Copies the bits unchanged, so 0xFFFF as an int16 becomes -1. memcpy is the defined way to do
// this, where reading through a cast pointer would break the aliasing rules.
template <typename To, typename From> To bitCast(From from)
{
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

ProfileValue scaled(const Field &field, double raw)
{
    return raw * field.scale + field.offset;
}

// An integer stays exact unless a scale or an offset turns it into a number.
template <typename Integer> ProfileValue integer(const Field &field, Integer raw)
{
    // Scaling goes through a double, so a 64-bit integer beyond 2^53 may lose its last digits
    // here.
    if (field.scaled())
        return scaled(field, static_cast<double>(raw));
    if constexpr (std::is_signed_v<Integer>)
        return static_cast<std::int64_t>(raw);
    else
        return static_cast<std::uint64_t>(raw);
}

ProfileValue bitsOf(const Field &field, std::uint16_t word)
{
    const int count = field.lastBit - field.firstBit + 1;
    // Bits 4 to 6 of 0x0050: count is 3, the shift gives 5 and the mask 7 keeps 5. The mask is
    // built in unsigned int, so a field of all 16 bits works too.
    const auto bits = static_cast<std::uint16_t>((word >> field.firstBit) & ((1u << count) - 1));
    // A single bit is a bool and takes no scale or offset.
    if (count == 1)
        return bits != 0;
    return integer(field, bits);
}

// Each register's two characters in the field's byte order, the NULs of the padding off.
QByteArray text(const Field &field, const std::uint16_t *words)
{
    QByteArray bytes;
    for (int i = 0; i < field.length; ++i) {
        const std::uint64_t pair = assemble(field.order, words + i);
        bytes.append(static_cast<char>(pair >> 8));
        bytes.append(static_cast<char>(pair & 0xFF));
    }
    // NULs go from both ends, but those between characters stay.
    while (!bytes.isEmpty() && bytes.front() == '\0')
        bytes.remove(0, 1);
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

ProfileValue registerValue(const Field &field, const std::uint16_t *words)
{
    switch (field.type) {
    // These three types return before assemble: a bool or a bit has no byte order, and a string is
    // assembled register by register.
    case DataType::Bool:
        return words[0] != 0;
    case DataType::Bit:
        return bitsOf(field, words[0]);
    case DataType::String:
        return text(field, words);
    default:
        break;
    }
    const std::uint64_t raw = assemble(field.order, words);
    switch (field.type) {
    case DataType::UInt16:
        return integer(field, static_cast<std::uint16_t>(raw));
    case DataType::Int16:
        return integer(field, bitCast<std::int16_t>(static_cast<std::uint16_t>(raw)));
    case DataType::UInt32:
        return integer(field, static_cast<std::uint32_t>(raw));
    case DataType::Int32:
        return integer(field, bitCast<std::int32_t>(static_cast<std::uint32_t>(raw)));
    case DataType::UInt64:
        return integer(field, raw);
    case DataType::Int64:
        return integer(field, bitCast<std::int64_t>(raw));
    case DataType::Float32:
        return scaled(field, bitCast<float>(static_cast<std::uint32_t>(raw)));
    case DataType::Float64:
        return scaled(field, bitCast<double>(raw));
    default:
        return {};
    }
}

DecodedValue decodeField(const Field &field, const ProfileRead &read, int count)
{
    DecodedValue decoded;
    decoded.field = &field;
    // The field's position within the read. A two-register field at 10 in a read from 11 gives -1:
    // its first register was not read, so the field is partial. The check must come before any
    // indexing.
    const int from = field.address - read.first;
    if (from < 0 || from + field.width() > count) {
        decoded.status = ValueStatus::Partial;
        return decoded;
    }
    const auto at = static_cast<std::size_t>(from);
    decoded.value = bitKind(read.kind) ? ProfileValue(bool(read.bits[at]))
                                       : registerValue(field, read.words.data() + at);
    return decoded;
}

} // namespace

std::vector<DecodedValue> decodeRead(const Profile &profile, const ProfileRead &read)
{
    const std::size_t size = bitKind(read.kind) ? read.bits.size() : read.words.size();
    const int count = static_cast<int>(size);
    std::vector<DecodedValue> values;
    for (const Field &field : profile.fields) {
        // Both ranges exclude their end, so a field that merely touches the read is not reached: a
        // read of 4 from 10 ends before 14. An empty read reaches no field that starts at its
        // first address.
        const bool reached =
            field.address < read.first + count && field.address + field.width() > read.first;
        if (field.kind == read.kind && reached)
            values.push_back(decodeField(field, read, count));
    }
    return values;
}

} // namespace cli
