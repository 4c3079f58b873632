/*
 * Translates the names in a profile to data types and byte orders, and register words to one
 * unsigned integer. Two constant tables drive the parsing, searched from the top without regard to
 * case, and an unknown name gives no value. The size of a type comes from orderBytes, from which
 * typeRegisters derives its count. A parsed or big-endian order is what assemble later applies to
 * the words of a read.
 */
#include "cli/profiles/data_type.h"

#include <cctype>

namespace cli {

namespace {

struct TypeName
{
    const char *name;
    DataType type;
};

// The long names first: the first entry of a type is its name in messages.
constexpr TypeName TypeNames[] = {
    {"BOOL", DataType::Bool},
    {"BIT", DataType::Bit},
    {"UINT16", DataType::UInt16},
    {"INT16", DataType::Int16},
    {"UINT32", DataType::UInt32},
    {"INT32", DataType::Int32},
    {"UINT64", DataType::UInt64},
    {"INT64", DataType::Int64},
    {"FLOAT32", DataType::Float32},
    {"FLOAT64", DataType::Float64},
    {"STRING", DataType::String},
    {"U16", DataType::UInt16},
    {"S16", DataType::Int16},
    {"U32", DataType::UInt32},
    {"S32", DataType::Int32},
    {"U64", DataType::UInt64},
    {"S64", DataType::Int64},
    {"FLOAT32-IEEE", DataType::Float32},
    {"FLOAT64-IEEE", DataType::Float64},
};

struct OrderName
{
    const char *name;
    // place[i] is where the i-th byte received belongs in the value, 0 being the most significant.
    // In CDAB the first byte received is C, so its place is 2.
    ByteOrder order;
};

constexpr OrderName OrderNames[] = {
    {"AB", {{0, 1}, 2}},
    {"BA", {{1, 0}, 2}},
    {"ABCD", {{0, 1, 2, 3}, 4}},
    {"CDAB", {{2, 3, 0, 1}, 4}},
    {"BADC", {{1, 0, 3, 2}, 4}},
    {"DCBA", {{3, 2, 1, 0}, 4}},
    {"ABCDEFGH", {{0, 1, 2, 3, 4, 5, 6, 7}, 8}},
    {"GHEFCDAB", {{6, 7, 4, 5, 2, 3, 0, 1}, 8}},
    {"BADCFEHG", {{1, 0, 3, 2, 5, 4, 7, 6}, 8}},
    {"HGFEDCBA", {{7, 6, 5, 4, 3, 2, 1, 0}, 8}},
};

// Only the given name is raised to upper case, so a table entry must be written in upper case or
// it never matches.
bool sameName(std::string_view given, std::string_view name)
{
    if (given.size() != name.size())
        return false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // The cast matters: toupper is undefined for a negative char, which a byte outside ASCII
        // can be.
        if (std::toupper(static_cast<unsigned char>(given[i])) != name[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<DataType> parseDataType(std::string_view name)
{
    for (const TypeName &entry : TypeNames) {
        if (sameName(name, entry.name))
            return entry.type;
    }
    return std::nullopt;
}

const char *dataTypeName(DataType type)
{
    for (const TypeName &entry : TypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return "";
}

int orderBytes(DataType type)
{
    switch (type) {
    case DataType::Bool:
    case DataType::Bit:
        return 0;
    case DataType::UInt16:
    case DataType::Int16:
    case DataType::String:
        return 2;
    case DataType::UInt32:
    case DataType::Int32:
    case DataType::Float32:
        return 4;
    case DataType::UInt64:
    case DataType::Int64:
    case DataType::Float64:
        return 8;
    }
    return 0;
}

int typeRegisters(DataType type)
{
    const int bytes = orderBytes(type);
    // A bit or a bool has no byte order but still occupies one register; a FLOAT64 has 8 bytes and
    // so takes 4.
    return bytes == 0 ? 1 : bytes / 2;
}

std::optional<ByteOrder> parseByteOrder(std::string_view name)
{
    for (const OrderName &entry : OrderNames) {
        if (sameName(name, entry.name))
            return entry.order;
    }
    return std::nullopt;
}

ByteOrder bigEndian(int bytes)
{
    // Only the size is set here; the big-endian places are the ones ByteOrder starts with.
    ByteOrder order;
    order.bytes = bytes;
    return order;
}

const char *orderNames(int bytes)
{
    switch (bytes) {
    case 2:
        return "AB, BA";
    case 4:
        return "ABCD, CDAB, BADC, DCBA";
    case 8:
        return "ABCDEFGH, GHEFCDAB, BADCFEHG, HGFEDCBA";
    }
    return "";
}

// words must hold at least order.bytes / 2 registers; nothing here checks it.
std::uint64_t assemble(const ByteOrder &order, const std::uint16_t *words)
{
    std::uint64_t value = 0;
    for (int i = 0; i < order.bytes; ++i) {
        const std::uint16_t word = words[i / 2];
        const std::uint64_t byte = i % 2 == 0 ? word >> 8 : word & 0xFFu;
        // CDAB with the words 0x5678, 0x1234: 0x56 has place 2 and moves up 8 bits, 0x78 has place
        // 3 and stays, 0x12 moves up 24 and 0x34 moves up 16, giving 0x12345678.
        value |= byte << (8 * (order.bytes - 1 - order.place[i]));
    }
    return value;
}

} // namespace cli
