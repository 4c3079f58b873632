/*
 * Builds the request PDUs sent to the device and checks and decodes the PDUs that come back.
 * Requests are assembled by makePdu() from literal bytes, without address or CRC. On the way back
 * answerAccepted() has to come first, because decodeCoordinates() and refMarkCaptured() index into
 * the answer without a length of their own to check. The model index decides both the register
 * order of values and the shape of the settings write.
 */
#include "device/frames.h"

namespace {

constexpr std::uint8_t FnReadCoils = 0x01;
constexpr std::uint8_t FnReadHoldingRegisters = 0x03;
constexpr std::uint8_t FnWriteMultipleRegisters = 0x10;

constexpr std::int32_t SpeedTable[] = {19200, 28800, 38400, 57600, 76800, 9600};
// Keeps the table in step with the size in the header, which speedBaud() uses as its bound.
static_assert(sizeof SpeedTable / sizeof SpeedTable[0] == SpeedTableSize);

template <std::size_t N> Pdu makePdu(const std::uint8_t (&bytes)[N])
{
    // N is deduced from the braced list, so an oversized request fails to compile. The reference
    // search fills all ten bytes of the buffer.
    static_assert(N <= sizeof(Pdu::bytes));
    Pdu pdu;
    for (std::size_t i = 0; i < N; ++i)
        pdu.bytes[i] = bytes[i];
    pdu.size = N;
    return pdu;
}

// Two 16-bit registers arrive high byte first; which of the two is the high half of the
// 32-bit value depends on the model.
std::int32_t decodeValue(int modelIndex, const std::uint8_t *b)
{
    // For the bytes 00 01 00 00, first is 1 and second is 0: ModelB gives 65536, any other model
    // 1.
    const std::uint32_t first = (std::uint32_t(b[0]) << 8) | b[1];
    const std::uint32_t second = (std::uint32_t(b[2]) << 8) | b[3];
    const std::uint32_t raw =
        modelIndex == ModelB ? (first << 16) | second : (second << 16) | first;
    return static_cast<std::int32_t>(raw);
}

} // namespace

Pdu pollRequestPdu(PollRequest request)
{
    switch (request) {
    case ReadCoordinates:
        return makePdu({FnReadHoldingRegisters, 0x00, 0x00, 0x00, 0x06});
    case ReadRefMarkState:
        return makePdu({FnReadCoils, 0x00, 0x00, 0x00, 0x01});
    case StartRefSearch:
        return makePdu(
            {FnWriteMultipleRegisters, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00});
    case NoRequest:
        break;
    }
    // The empty PDU has size 0 and a zeroed buffer.
    return {};
}

Pdu settingsPdu(int modelIndex, int speedIndex, int newAddress, int sensorBits)
{
    const std::uint8_t code = speedCode(speedIndex);
    const auto address = static_cast<std::uint8_t>(newAddress & 0xFF);
    // The speed code is the high byte of the first register and the address the low byte. ModelA
    // gets that register alone, with byte count 2, and sensorBits is ignored; otherwise a second
    // register carries it, with byte count 4.
    if (modelIndex == ModelA)
        return makePdu({FnWriteMultipleRegisters, 0x00, 0x00, 0x00, 0x01, 0x02, code, address});
    return makePdu({FnWriteMultipleRegisters, 0x00, 0x00, 0x00, 0x02, 0x04, code, address,
                    static_cast<std::uint8_t>((sensorBits >> 8) & 0xFF),
                    static_cast<std::uint8_t>(sensorBits & 0xFF)});
}

std::uint8_t speedCode(int speedIndex)
{
    // Code 5 is skipped by the device: 9600 baud, last in the list, is code 6.
    return static_cast<std::uint8_t>(speedIndex < 5 ? speedIndex : speedIndex + 1);
}

std::optional<std::int32_t> speedBaud(int speedIndex)
{
    // Both ends are checked before indexing, so only 0 to 5 reach the table.
    if (speedIndex < 0 || speedIndex >= SpeedTableSize)
        return std::nullopt;
    return SpeedTable[speedIndex];
}

bool answerAccepted(AnswerKind kind, const std::uint8_t *pdu, std::size_t length)
{
    // Guards the reads of pdu[0] below; the settings write has no other length check.
    if (pdu == nullptr || length == 0)
        return false;
    switch (kind) {
    case AnswerKind::ReadCoordinates:
        return length == answerPduLength(kind) && pdu[0] == FnReadHoldingRegisters;
    case AnswerKind::ReadRefMarkState:
        return length == answerPduLength(kind) && pdu[0] == FnReadCoils;
    case AnswerKind::StartRefSearch:
        return length == answerPduLength(kind) && pdu[0] == FnWriteMultipleRegisters;
    case AnswerKind::SettingsWrite:
        return pdu[0] == FnWriteMultipleRegisters;
    }
    return false;
}

bool answerAccepted(PollRequest request, const std::uint8_t *pdu, std::size_t length)
{
    // NoRequest has no answer kind, so no PDU is accepted for it.
    const std::optional<AnswerKind> kind = answerKindOf(request);
    return kind && answerAccepted(*kind, pdu, length);
}

Coordinates decodeCoordinates(int modelIndex, const std::uint8_t *pdu)
{
    // The three values start at bytes 2, 6 and 10 and end at byte 13, so all 14 bytes must be
    // present. The byte count itself is skipped unread.
    const std::uint8_t *data = pdu + 2; // after the function code and the byte count
    return {decodeValue(modelIndex, data), decodeValue(modelIndex, data + 4),
            decodeValue(modelIndex, data + 8)};
}

// Needs at least three bytes, which an accepted reference-mark answer has.
bool refMarkCaptured(const std::uint8_t *pdu)
{
    // Only the exact status 1 counts; further bits set mean "not captured".
    return pdu[2] == 1;
}
