/*
 * Turns one request frame into the chunks to send, a log line and possibly new line settings. The
 * fault plan is asked first, since an injected exception must keep the request from the device.
 * Otherwise the device acts, and its outcome selects the frame and the log's result text. The
 * finished frame then goes through the fault plan once more to be shaped into chunks.
 */
#include "sim/request.h"

#include <cstdio>

namespace zsim {

// Only the low byte is shown, so two digits and the null always fit: 10 gives "0A".
std::string hex2(int value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string requestFields(const std::uint8_t *pdu, int length)
{
    std::string text = "fn=" + hex2(pdu[0]);
    // The two 16-bit fields need five bytes with the function code; a shorter PDU is logged by its
    // code alone, so at least one byte must be there.
    if (length < 5)
        return text;
    // High byte first: 0x01 0x2C reads as 300.
    const int first = (pdu[1] << 8) | pdu[2];
    const int second = (pdu[3] << 8) | pdu[4];
    switch (pdu[0]) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x0F:
    case 0x10:
        return text + " addr=" + std::to_string(first) + " qty=" + std::to_string(second);
    case 0x05:
    case 0x06:
        return text + " addr=" + std::to_string(first) + " value=" + std::to_string(second);
    default:
        return text;
    }
}

Handled handleRequest(const std::uint8_t *request, int length, std::uint64_t number,
                      std::int64_t micros, const std::string &arrival, Device &device,
                      FaultPlan &faults, const FaultParams &params, AnswerEncoder &encoder)
{
    Handled handled;
    const std::uint8_t *pdu = request + 1;
    // An 8-byte frame leaves 5. The frame must have at least 4 bytes, or no function code is left
    // to read.
    const int pduLength = length - 3; // without the address byte and the CRC
    const FaultSet chosen = faults.choose(number).effective();

    std::vector<std::uint8_t> frame;
    std::string result;
    if (chosen.has(FaultKind::Exception)) {
        // An injected exception replaces the answer; the device does nothing.
        frame = encoder.exceptionAnswer(request, params.exceptionCode);
        result = "exception " + hex2(params.exceptionCode);
    } else {
        const Outcome outcome = device.handle(pdu, std::size_t(pduLength), micros);
        if (outcome.kind == Outcome::Kind::Exception) {
            frame = encoder.exceptionAnswer(request, outcome.exceptionCode);
            result = "exception " + hex2(outcome.exceptionCode);
        } else {
            // Read after handle() and at the same micros, so that the answer and the log show one
            // moment, with the request already carried out.
            const Coordinates c = device.coordinates(micros);
            const auto registers = device.holdingRegisters(micros);
            frame = encoder.answer(request, length, registers.data(), int(registers.size()),
                                   c.captured);
            switch (outcome.kind) {
            case Outcome::Kind::ArmSearch:
                result = "answer arm";
                break;
            case Outcome::Kind::Settings:
                result = "answer settings";
                handled.newSettings = outcome.settings;
                break;
            default:
                result = pdu[0] == 0x01 ? "answer coil=" + std::to_string(c.captured ? 1 : 0)
                                        : "answer abs=" + std::to_string(c.absolute) +
                                              " rel=" + std::to_string(c.relative) +
                                              " ref=" + std::to_string(c.lastRefMark);
                break;
            }
        }
    }

    const int ownAddress = request[0];
    handled.chunks = faults.shape(frame, chosen, params);
    // The result text tells the answer as built, before any fault: a spoiled one reads "-> fault
    // ... | answer ...".
    handled.logLine =
        "req n=" + std::to_string(number) + " slave=" + std::to_string(ownAddress) + " " +
        requestFields(pdu, pduLength) + " t=" + arrival + " -> " +
        (chosen.empty() ? "" : "fault " + describe(chosen, params, ownAddress) + " | ") + result;
    return handled;
}

} // namespace zsim
