#pragma once

// Typed values for a profile to name, which zemra-libmodbus-slave's kind typed holds in
// holding registers 190..196 beside registermap.h's: a UINT16, an INT16, a UINT32 with the
// bytes of each register swapped (BADC), a FLOAT32 with its low register first (CDAB) and a
// register of bits. Encoded here by plain arithmetic; the device checks the float against
// libmodbus's own reader.

#include <cstdint>
#include <cstring>

constexpr int TypedFirst = 190;
constexpr int TypedRegisters = 7;
constexpr std::uint16_t TypedU16 = 51234;          // 190
constexpr std::int16_t TypedS16 = -1234;           // 191
constexpr std::uint32_t TypedU32 = 3'000'000'123u; // 192..193, BADC
constexpr float TypedFloat = -273.25f;             // 194..195, CDAB
constexpr std::uint16_t TypedBits = 0x0A08;        // 196: bit 3 on, bits 8..11 hold 10

inline std::uint16_t swappedBytes(std::uint32_t word)
{
    return std::uint16_t((word & 0xFF) << 8 | (word >> 8 & 0xFF));
}

// The seven registers from TypedFirst on.
inline void typedRegisters(std::uint16_t *registers)
{
    std::uint32_t floatBits = 0;
    std::memcpy(&floatBits, &TypedFloat, sizeof floatBits);
    registers[0] = TypedU16;
    registers[1] = std::uint16_t(TypedS16);
    registers[2] = swappedBytes(TypedU32 >> 16);
    registers[3] = swappedBytes(TypedU32 & 0xFFFF);
    registers[4] = std::uint16_t(floatBits & 0xFFFF);
    registers[5] = std::uint16_t(floatBits >> 16);
    registers[6] = TypedBits;
}
