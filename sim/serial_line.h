#pragma once

// The device's end of the serial line, on libmodbus: libmodbus delimits the requests,
// checks their CRC and address, and builds every answer frame; the frames are then written
// by hand so that faults can spoil them first.

#include "sim/answer_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

#include <modbus.h>

namespace zsim {

class SerialLine
{
public:
    SerialLine() = default;
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;
    ~SerialLine();

    // Opens and configures the port. On failure returns false with a message in `error`.
    bool open(const std::string &port, int address, int baud, char parity, int stopBits,
              std::string &error);

    int fd() const { return modbus_get_socket(ctx_); }

    // One request, once input is waiting: its length with address and CRC, 0 when it was
    // for another slave, -1 with errno set when it was damaged or incomplete.
    // After a frame for another slave libmodbus would take the next frame for that slave's
    // answer; with no other slave on the line that frame is a request to us, so the
    // receiving context is renewed instead.
    int receive(std::uint8_t *request);
    void discardInput();

    // Builds the answer frames (address, PDU, CRC) at the line's address, not yet written.
    AnswerEncoder &encoder() { return encoder_; }

    // Writes all bytes (the port is non-blocking) and waits until they have left.
    bool writeAll(const std::uint8_t *bytes, std::size_t count);

    // Moves to a new address and speed on the same open port.
    bool reconfigure(int address, int baud, std::string &error);

private:
    modbus_t *newContext(int fd) const;

    std::string port_;
    int address_ = 1;
    int baud_ = 9600;
    char parity_ = 'N';
    int stopBits_ = 2;
    modbus_t *ctx_ = nullptr;      // opened the port, restores its termios when closed
    modbus_t *receiver_ = nullptr; // reads requests on the same descriptor
    AnswerEncoder encoder_;
};

} // namespace zsim
