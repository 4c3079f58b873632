#pragma once

// CRC-16/MODBUS: reflected polynomial 0x8005 (0xA001), start value 0xFFFF, no final XOR.
// Plain C++ with no Qt, so that the program's link and the device simulator share it.

#include <array>
#include <cstddef>
#include <cstdint>

namespace crc16_detail {

// Entry i is i shifted right eight times, each shift followed by an XOR with 0xA001 when
// the bit shifted out was 1.
constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto value = static_cast<std::uint16_t>(i);
        for (int shift = 0; shift < 8; ++shift)
            value = (value & 1u) ? static_cast<std::uint16_t>((value >> 1) ^ 0xA001u)
                                 : static_cast<std::uint16_t>(value >> 1);
        table[i] = value;
    }
    return table;
}

} // namespace crc16_detail

inline constexpr std::array<std::uint16_t, 256> crc16Table = crc16_detail::makeTable();

static_assert(crc16Table[1] == 0xC0C1, "CRC-16/MODBUS table entry 1");
static_assert(crc16Table[128] == 0xA001, "CRC-16/MODBUS table entry 128");
static_assert(crc16Table[255] == 0x4040, "CRC-16/MODBUS table entry 255");

// One table look-up per byte.
constexpr std::uint16_t modbusCrc16(const std::uint8_t *data, std::size_t count)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ crc16Table[(crc ^ data[i]) & 0xFFu]);
    return crc;
}

namespace crc16_detail {
constexpr std::uint8_t checkInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
// The device's coordinates request at address 1, which ends in C5 C8 on the line.
constexpr std::uint8_t readCoordinates[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x06};
} // namespace crc16_detail
static_assert(modbusCrc16(crc16_detail::checkInput, sizeof crc16_detail::checkInput) == 0x4B37,
              "CRC-16/MODBUS check value");
static_assert(modbusCrc16(crc16_detail::readCoordinates, sizeof crc16_detail::readCoordinates) ==
                  0xC8C5,
              "CRC of the coordinates request");
