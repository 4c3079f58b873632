#pragma once

// One request, from its frame to what the device sends back: the device model carries it
// out, the fault plan spoils the answer, and the log line says what happened. No I/O: the
// caller puts the chunks on the line and moves the line to the new settings.

#include "sim/answer_encoder.h"
#include "sim/device_model.h"
#include "sim/faults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zsim {

struct Handled
{
    std::vector<Chunk> chunks; // the answer as it goes onto the line; none when it is lost
    std::string logLine;       // "req n=N slave=S fn=HH ... t=T -> RESULT"
    std::optional<NewSettings> newSettings; // the line moves there once the answer has left
};

// request holds length bytes (address, PDU, CRC) for this device; number counts the
// requests that reached it from 1, micros is the device's time and arrival the request's
// time for the log (seconds since start).
Handled handleRequest(const std::uint8_t *request, int length, std::uint64_t number,
                      std::int64_t micros, const std::string &arrival, Device &device,
                      FaultPlan &faults, const FaultParams &params, AnswerEncoder &encoder);

// "fn=HH [addr=A qty=Q]" of a request PDU, as the log shows it.
std::string requestFields(const std::uint8_t *pdu, int length);
std::string hex2(int value);

} // namespace zsim
