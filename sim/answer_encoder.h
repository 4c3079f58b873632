#pragma once

// Answer frames as libmodbus builds them, written into a pipe and read back instead of onto
// the line, so that faults can spoil them before they leave. Needs no port.

#include <cstdint>
#include <string>
#include <vector>

#include <modbus.h>

namespace zsim {

class AnswerEncoder
{
public:
    AnswerEncoder() = default;
    AnswerEncoder(const AnswerEncoder &) = delete;
    AnswerEncoder &operator=(const AnswerEncoder &) = delete;
    ~AnswerEncoder();

    // Sets up the encoder for a device at address; on failure returns false with a message.
    bool open(int address, std::string &error);
    bool setAddress(int address);

    // The answer to request (length bytes with address and CRC) from the device's six
    // holding registers and its coil, or an exception answer; empty when libmodbus refused.
    std::vector<std::uint8_t> answer(const std::uint8_t *request, int length,
                                     const std::uint16_t *registers, int registerCount, bool coil);
    std::vector<std::uint8_t> exceptionAnswer(const std::uint8_t *request, int code);

private:
    std::vector<std::uint8_t> takeEncoded();

    modbus_t *ctx_ = nullptr;
    modbus_mapping_t *mapping_ = nullptr;
    int pipe_[2] = {-1, -1};
};

} // namespace zsim
