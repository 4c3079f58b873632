#pragma once

// The names a profile file gives data types and byte orders, and what each takes on the wire.

#include "cli/profiles/profile.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

// BOOL, BIT, INT16, UINT16, ..., FLOAT32, FLOAT64, STRING, any case; also the short forms
// S16, U16, ..., S64, U64 and the -IEEE forms of the floats.
std::optional<DataType> parseDataType(std::string_view name);
// The one name of a type in messages: "INT32".
const char *dataTypeName(DataType type);

// Bytes of one value in a byte order: 2 for a 16-bit type and each register of a string, 4
// and 8 for the wider types, 0 for a bit or a bool, which have no order.
int orderBytes(DataType type);
// Registers of one value of type, a string's one register included.
int typeRegisters(DataType type);

// One of AB, BA; ABCD, CDAB, BADC, DCBA; ABCDEFGH, GHEFCDAB, BADCFEHG, HGFEDCBA (any case).
std::optional<ByteOrder> parseByteOrder(std::string_view name);
// Big-endian, Modbus's own order, of that many bytes: AB, ABCD, ABCDEFGH.
ByteOrder bigEndian(int bytes);
// The names of the orders of that many bytes, for a message: "ABCD, CDAB, BADC or DCBA".
const char *orderNames(int bytes);

// The value of the words (registers in address order) in the order, as an unsigned integer
// of order.bytes bytes.
std::uint64_t assemble(const ByteOrder &order, const std::uint16_t *words);

} // namespace cli
