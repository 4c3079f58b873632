#pragma once

// The device's register map as the master sees it: request PDUs, answer checks and
// decoding. Pure functions: no state, no I/O, no allocation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// What one poll step asks of the device.
enum PollRequest : std::int32_t
{
    ReadCoordinates = 0,  // function 3, holding registers 0..5
    ReadRefMarkState = 1, // function 1, coil 0
    StartRefSearch = 2,   // function 16, two zero registers at 0 (ЗЕМРА-А)
    NoRequest = 3,
};

// What an answer is judged against: one of the three poll requests, or the settings write.
enum class AnswerKind
{
    ReadCoordinates,
    ReadRefMarkState,
    StartRefSearch,
    SettingsWrite
};

// What the answer to a poll request is judged against; NoRequest has no answer.
constexpr std::optional<AnswerKind> answerKindOf(PollRequest request)
{
    switch (request) {
    case ReadCoordinates:
        return AnswerKind::ReadCoordinates;
    case ReadRefMarkState:
        return AnswerKind::ReadRefMarkState;
    case StartRefSearch:
        return AnswerKind::StartRefSearch;
    case NoRequest:
        break;
    }
    return std::nullopt;
}

// Index of the device model in the model list.
constexpr int ModelA = 0; // ЗЕМРА-А: low register of a 32-bit value first, reference mark
constexpr int ModelB = 1; // ЗЕМРА-Б: high register first, sensor bit width in the settings

struct Coordinates
{
    std::int32_t absolute = 0;
    std::int32_t relative = 0;
    std::int32_t lastRefMark = 0;
};

// A request PDU (function code and data, no address and no CRC) in a fixed buffer.
struct Pdu
{
    std::array<std::uint8_t, 10> bytes{};
    std::size_t size = 0;

    const std::uint8_t *data() const { return bytes.data(); }
};

// PDU of a poll request; NoRequest has none and yields an empty PDU.
Pdu pollRequestPdu(PollRequest request);

// PDU of the settings write: one register (speed code, address) for ЗЕМРА-А, two registers
// (the same, then the sensor bit width) for any other model index.
Pdu settingsPdu(int modelIndex, int speedIndex, int newAddress, int sensorBits);

// Addresses a device can be given (Modbus RTU: 0 is the broadcast, 248 and up are reserved).
constexpr int MinDeviceAddress = 1;
constexpr int MaxDeviceAddress = 247;
// Sensor bit widths of ЗЕМРА-Б.
constexpr int MinSensorBits = 1;
constexpr int MaxSensorBits = 32;
// Entries of the speed table below.
constexpr int SpeedTableSize = 6;

// Speed table of the settings page: index 0..4 are 19200, 28800, 38400, 57600, 76800 baud
// with codes 0..4; index 5 is 9600 baud with code 6 (code 5 is never sent).
std::uint8_t speedCode(int speedIndex);
std::optional<std::int32_t> speedBaud(int speedIndex);

// Length of the device's answer PDU of kind: 14 for the coordinates (function, byte count,
// six registers), 3 for the reference-mark state, 5 for either write.
constexpr std::size_t answerPduLength(AnswerKind kind)
{
    switch (kind) {
    case AnswerKind::ReadCoordinates:
        return 14;
    case AnswerKind::ReadRefMarkState:
        return 3;
    case AnswerKind::StartRefSearch:
    case AnswerKind::SettingsWrite:
        return 5;
    }
    return 0;
}

// Whether an answer PDU (address and CRC already checked and removed) answers the request:
// only the length and the function code are compared (the settings write: the function).
bool answerAccepted(AnswerKind kind, const std::uint8_t *pdu, std::size_t length);
bool answerAccepted(PollRequest request, const std::uint8_t *pdu, std::size_t length);

// Decodes an accepted answer to ReadCoordinates (14 bytes) in the model's register order.
Coordinates decodeCoordinates(int modelIndex, const std::uint8_t *pdu);

// Whether an accepted answer to ReadRefMarkState reports the reference mark captured.
bool refMarkCaptured(const std::uint8_t *pdu);
