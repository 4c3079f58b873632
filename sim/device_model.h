#pragma once

// The ZEMRA device as its Modbus slave sees it: register map, moving sensor, reference-mark
// capture and settings write. Pure: time comes in as an argument, nothing is read or written.

#include "device/frames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zsim {

// Modbus exception codes the device answers with.
constexpr std::uint8_t IllegalFunction = 0x01;
constexpr std::uint8_t IllegalDataAddress = 0x02;
constexpr std::uint8_t IllegalDataValue = 0x03;

// The device's own limits (device/frames.h).
constexpr int MaxSensorBits = ::MaxSensorBits;
constexpr int CoordinateRegisters = 6; // absolute, relative, last reference mark
constexpr int Coils = 1;               // reference mark captured

struct Motion
{
    std::int64_t start = 0;               // absolute coordinate at time 0
    double speed = 0;                     // counts per second, any sign
    int sensorBits = 32;                  // ЗЕМРА-Б: the absolute coordinate wraps at 2^bits
    std::int64_t refEvery = 0;            // reference marks at multiples of this; 0: none
    std::int32_t refMark = 0;             // last reference mark before any capture
    std::optional<std::int32_t> relative; // fixed relative coordinate instead of abs - mark
};

struct Coordinates
{
    std::int32_t absolute = 0;
    std::int32_t relative = 0;
    std::int32_t lastRefMark = 0;
    bool captured = false; // coil 0
};

// A settings write that the device accepted: it answers first, then moves to these.
struct NewSettings
{
    int address = 1;
    int baud = 9600;
    std::optional<int> sensorBits; // ЗЕМРА-Б only
};

// What the device does with one request PDU.
struct Outcome
{
    enum class Kind
    {
        Read,
        ArmSearch,
        Settings,
        Exception
    };
    Kind kind = Kind::Read;
    std::uint8_t exceptionCode = 0;
    std::optional<NewSettings> settings;
};

// The 32-bit value in the register order of the model (ModelA or ModelB of device/frames.h),
// each register as the 16-bit number sent.
std::array<std::uint16_t, 2> registerPair(int model, std::int32_t value);

class Device
{
public:
    // model: ModelA or ModelB of device/frames.h.
    Device(int model, int address, int baud, const Motion &motion);

    // Validates and carries out one request PDU (function code and data) received at time
    // `micros` since start. Reads change nothing; settings and search writes take effect here.
    Outcome handle(const std::uint8_t *pdu, std::size_t length, std::int64_t micros);

    // State at time `micros`; the first look past a mark crossing while armed captures it.
    Coordinates coordinates(std::int64_t micros);
    std::array<std::uint16_t, CoordinateRegisters> holdingRegisters(std::int64_t micros);

    int model() const { return model_; }
    int address() const { return address_; }
    int baud() const { return baud_; }
    int sensorBits() const { return motion_.sensorBits; }
    bool armed() const { return armed_; }

private:
    std::int64_t position(std::int64_t micros) const;
    std::int32_t absoluteValue(std::int64_t position) const;
    void resolveCapture(std::int64_t micros);
    Outcome write(const std::uint8_t *pdu, std::size_t length, std::int64_t micros);

    int model_;
    int address_;
    int baud_;
    Motion motion_;
    std::int32_t lastRefMark_;
    bool captured_ = false;
    bool armed_ = false;
    std::int64_t target_ = 0; // the mark that the armed search waits for
};

} // namespace zsim
