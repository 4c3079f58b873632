#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>

// CRC-16/MODBUS: reflected polynomial 0x8005 (0xA001), start value 0xFFFF, no final XOR.

namespace crc16_detail {

// Entry i is i shifted right eight times, each shift followed by an XOR with 0xA001 when
// the bit shifted out was 1.
constexpr std::array<quint16, 256> makeTable()
{
    std::array<quint16, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        quint16 value = quint16(i);
        for (int shift = 0; shift < 8; ++shift)
            value = (value & 1u) ? quint16((value >> 1) ^ 0xA001u) : quint16(value >> 1);
        table[i] = value;
    }
    return table;
}

} // namespace crc16_detail

inline constexpr std::array<quint16, 256> crc16Table = crc16_detail::makeTable();

static_assert(crc16Table[1] == 0xC0C1, "CRC-16/MODBUS table entry 1");
static_assert(crc16Table[128] == 0xA001, "CRC-16/MODBUS table entry 128");
static_assert(crc16Table[255] == 0x4040, "CRC-16/MODBUS table entry 255");

// One table look-up per byte.
constexpr quint16 modbusCrc16(const quint8 *data, std::size_t count)
{
    quint16 crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = quint16((crc >> 8) ^ crc16Table[(crc ^ data[i]) & 0xFFu]);
    return crc;
}

namespace crc16_detail {
constexpr quint8 checkInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
}
static_assert(modbusCrc16(crc16_detail::checkInput, sizeof crc16_detail::checkInput) == 0x4B37,
              "CRC-16/MODBUS check value");
