/*
 * Reads the fields of a settings write back out of its PDU, by fixed offsets.
 */
#include "settings_request.h"

#include "frames.h"

std::optional<SettingsRequest> decodeSettingsRequest(int modelIndex, const std::uint8_t *pdu,
                                                     std::size_t length)
{
    constexpr std::uint8_t WriteRegisters = 0x10;
    constexpr std::size_t OneRegister = 8;
    constexpr std::size_t TwoRegisters = 10;
    if (length < OneRegister || pdu[0] != WriteRegisters || pdu[1] != 0 || pdu[2] != 0)
        return std::nullopt;
    SettingsRequest s;
    s.speedCode = pdu[6];
    s.address = pdu[7];
    // Code 6 gives index 5 and 9600 baud; code 5 matches no entry and leaves baud empty.
    for (int i = 0; i < SpeedTableSize; ++i)
        if (speedCode(i) == s.speedCode)
            s.baud = speedBaud(i);
    // High byte first: 0x00 0x18 is 24 bits.
    if (modelIndex == ModelB && length >= TwoRegisters)
        s.sensorBits = (pdu[8] << 8) | pdu[9];
    return s;
}
