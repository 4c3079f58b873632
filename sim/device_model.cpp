/*
 * Answers Modbus requests for a simulated device whose position is computed from the time passed
 * in, so no clock runs here. handle() checks the function code, then the length, then the range,
 * and hands a register write to write(), which either arms a mark search or changes the settings.
 * An accepted read returns only an Outcome of kind Read; the register values come from a separate
 * call to holdingRegisters(). Crossings are not watched as they happen: resolveCapture() works
 * them out whenever a valid read, a new search or coordinates() looks at the device.
 */
#include "sim/device_model.h"

#include "device/settings_request.h"

#include <cmath>

namespace zsim {

namespace {

constexpr std::uint8_t FnReadCoils = 0x01;
constexpr std::uint8_t FnReadHoldingRegisters = 0x03;
constexpr std::uint8_t FnWriteMultipleRegisters = 0x10;

int be16(const std::uint8_t *p)
{
    return (p[0] << 8) | p[1];
}

Outcome exception(std::uint8_t code)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::Exception;
    outcome.exceptionCode = code;
    return outcome;
}

// Floor division, so that marks are found the same way on both sides of zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Division truncates toward zero: -7 / 5 gives -1 with remainder -2, and since the signs
    // differ the result is lowered to -2.
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

std::array<std::uint16_t, 2> registerPair(int model, std::int32_t value)
{
    // Going through unsigned keeps the bit pattern of negative values: -2 becomes FFFF and FFFE,
    // sent in that order for ModelB and swapped otherwise.
    const auto raw = static_cast<std::uint32_t>(value);
    const auto high = static_cast<std::uint16_t>(raw >> 16);
    const auto low = static_cast<std::uint16_t>(raw & 0xFFFF);
    if (model == ModelB)
        return {high, low};
    return {low, high};
}

Device::Device(int model, int address, int baud, const Motion &motion)
    : model_(model), address_(address), baud_(baud), motion_(motion), lastRefMark_(motion.refMark)
{
}

std::int64_t Device::position(std::int64_t micros) const
{
    // Computed afresh from the start each time, so rounding does not add up. The floor steps the
    // same way in both directions: at -1 count per second, half a second gives start - 1.
    return motion_.start +
           static_cast<std::int64_t>(std::floor(motion_.speed * double(micros) / 1e6));
}

std::int32_t Device::absoluteValue(std::int64_t position) const
{
    // ЗЕМРА-Б reports an N-bit sensor: the count wraps to 0..2^N-1. ЗЕМРА-А keeps 32 bits.
    const int bits = model_ == ModelB ? motion_.sensorBits : 32;
    // With 12 bits the mask is 0xFFF, so position 4096 reads 0 and -1 reads 4095.
    const std::uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(position) & mask));
}

void Device::resolveCapture(std::int64_t micros)
{
    // Without marks or without motion an armed search never ends.
    if (!armed_ || motion_.refEvery <= 0)
        return;
    const std::int64_t p = position(micros);
    // The armed mark is the one captured, however late the look: with target 3000 and upward
    // motion, a first look at 5200 still records 3000.
    const bool crossed = motion_.speed > 0 ? p >= target_ : motion_.speed < 0 && p <= target_;
    if (!crossed)
        return;
    armed_ = false;
    captured_ = true;
    lastRefMark_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(target_));
}

Coordinates Device::coordinates(std::int64_t micros)
{
    // Must come first, so that the mark, the flag and the relative value all belong to this
    // instant.
    resolveCapture(micros);
    Coordinates c;
    c.absolute = absoluteValue(position(micros));
    c.lastRefMark = lastRefMark_;
    // The unsigned subtraction wraps instead of overflowing; absolute 100 and mark 250 give -150.
    c.relative = motion_.relative
                     ? *motion_.relative
                     : static_cast<std::int32_t>(static_cast<std::uint32_t>(c.absolute) -
                                                 static_cast<std::uint32_t>(c.lastRefMark));
    c.captured = captured_;
    return c;
}

std::array<std::uint16_t, CoordinateRegisters> Device::holdingRegisters(std::int64_t micros)
{
    const Coordinates c = coordinates(micros);
    std::array<std::uint16_t, CoordinateRegisters> regs{};
    const std::int32_t values[] = {c.absolute, c.relative, c.lastRefMark};
    for (int i = 0; i < 3; ++i) {
        const auto pair = registerPair(model_, values[i]);
        regs[2 * i] = pair[0];
        regs[2 * i + 1] = pair[1];
    }
    return regs;
}

Outcome Device::handle(const std::uint8_t *pdu, std::size_t length, std::int64_t micros)
{
    if (length < 1)
        return exception(IllegalFunction);
    const std::uint8_t function = pdu[0];
    if (function != FnReadCoils && function != FnReadHoldingRegisters &&
        function != FnWriteMultipleRegisters)
        return exception(IllegalFunction);
    // Function, start and quantity take five bytes; the two be16() reads below depend on this
    // check.
    if (length < 5)
        return exception(IllegalDataValue);
    const int start = be16(pdu + 1);
    const int quantity = be16(pdu + 3);

    switch (function) {
    case FnReadHoldingRegisters:
        // Start 4 with quantity 2 ends at 6 and passes; start 5 with quantity 2 is refused.
        if (quantity < 1 || start + quantity > CoordinateRegisters)
            return exception(IllegalDataAddress);
        resolveCapture(micros);
        return {};
    case FnReadCoils:
        if (quantity < 1 || start + quantity > Coils)
            return exception(IllegalDataAddress);
        resolveCapture(micros);
        return {};
    default:
        return write(pdu, length, micros);
    }
}

Outcome Device::write(const std::uint8_t *pdu, std::size_t length, std::int64_t micros)
{
    const int start = be16(pdu + 1);
    const int quantity = be16(pdu + 3);
    // Register 0 is the only writable place: one register (ЗЕМРА-А settings) or two
    // (ЗЕМРА-А search, ЗЕМРА-Б settings).
    const bool quantityKnown = model_ == ModelA ? (quantity == 1 || quantity == 2) : quantity == 2;
    if (start != 0 || !quantityKnown)
        return exception(IllegalDataAddress);
    // The length is tested before pdu[5] is read. Two registers need a byte count of 4 and at
    // least 10 bytes in all.
    if (length < 6 || pdu[5] != 2 * quantity || length < std::size_t(6 + 2 * quantity))
        return exception(IllegalDataValue);
    if (model_ == ModelA && quantity == 2) {
        if (be16(pdu + 6) != 0 || be16(pdu + 8) != 0)
            return exception(IllegalDataValue);
        // A new search forgets the previous capture until the next mark is crossed.
        resolveCapture(micros);
        const std::int64_t p = position(micros);
        // Only the flag is dropped: a mark that the earlier search had already passed was stored
        // just above and stays in lastRefMark_.
        captured_ = false;
        armed_ = true;
        // The target lies strictly ahead, even when standing on a mark: with marks every 1000 and
        // p = 2000 it is 3000 going up and 1000 going down. Without marks or motion target_ keeps
        // its old value, which resolveCapture() then never acts on.
        if (motion_.refEvery > 0 && motion_.speed > 0)
            target_ = (floorDiv(p, motion_.refEvery) + 1) * motion_.refEvery;
        else if (motion_.refEvery > 0 && motion_.speed < 0)
            target_ = floorDiv(p - 1, motion_.refEvery) * motion_.refEvery;
        Outcome outcome;
        outcome.kind = Outcome::Kind::ArmSearch;
        return outcome;
    }

    // The write is read as every program reads it: the speed code, the address, and for
    // ЗЕМРА-Б the sensor bit width.
    const std::optional<SettingsRequest> request = decodeSettingsRequest(model_, pdu, length);
    if (!request || !request->baud || request->address < MinDeviceAddress ||
        request->address > MaxDeviceAddress)
        return exception(IllegalDataValue);
    NewSettings settings;
    settings.address = request->address;
    settings.baud = *request->baud;
    // The bit width is checked before any member changes, so a refused write leaves the device as
    // it was.
    if (model_ == ModelB) {
        const int bits = request->sensorBits.value_or(0);
        if (bits < MinSensorBits || bits > MaxSensorBits)
            return exception(IllegalDataValue);
        settings.sensorBits = bits;
        motion_.sensorBits = bits;
    }
    // The device holds the new values from here on; the outcome carries a copy so that the caller
    // can answer first and move the line afterwards.
    address_ = settings.address;
    baud_ = settings.baud;
    Outcome outcome;
    outcome.kind = Outcome::Kind::Settings;
    outcome.settings = settings;
    return outcome;
}

} // namespace zsim
