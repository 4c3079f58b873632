#pragma once

// The settings write as the device reads it: the inverse of settingsPdu (frames.h), for
// whoever overhears or receives one.

#include <cstddef>
#include <cstdint>
#include <optional>

struct SettingsRequest
{
    int speedCode = 0;
    std::optional<std::int32_t> baud; // none for a code outside the speed table
    int address = 0;
    std::optional<int> sensorBits; // ЗЕМРА-Б: the second register
};

// The settings a write of registers from 0 carries (function, first register, quantity, byte
// count, then the values: speed code and address in the first register, the sensor bit width
// in the second for ЗЕМРА-Б); none for any other PDU.
std::optional<SettingsRequest> decodeSettingsRequest(int modelIndex, const std::uint8_t *pdu,
                                                     std::size_t length);
