#pragma once

// CRC-16/MODBUS (polynomial 0xA001 reflected, start 0xFFFF). The simulator needs it only to
// forge answers that libmodbus would never send: another slave's address with a valid CRC.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zsim {

constexpr std::array<std::uint16_t, 256> makeCrc16Table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

inline constexpr std::array<std::uint16_t, 256> crc16Table = makeCrc16Table();
static_assert(crc16Table[0] == 0x0000 && crc16Table[1] == 0xC0C1 && crc16Table[255] == 0x4040);

constexpr std::uint16_t crc16(const std::uint8_t *data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ crc16Table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

namespace detail {
constexpr std::uint8_t readCoordinates[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x06};
}
// The device's coordinates request at address 1 ends in C5 C8 (low byte first on the line).
static_assert(crc16(detail::readCoordinates, sizeof detail::readCoordinates) == 0xC8C5);

} // namespace zsim
