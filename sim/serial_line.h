#pragma once

// The device's end of the serial line, on libmodbus: libmodbus delimits the requests,
// checks their CRC and address, and builds every answer frame; the frames are then written
// by hand so that faults can spoil them first.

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
    int receive(std::uint8_t *request);
    void discardInput();

    // Answer frames (address, PDU, CRC) as libmodbus builds them, not yet written.
    std::vector<std::uint8_t> answer(const std::uint8_t *request, int length,
                                     const std::uint16_t *registers, int registerCount, bool coil);
    std::vector<std::uint8_t> exceptionAnswer(const std::uint8_t *request, int code);

    // Writes all bytes (the port is non-blocking) and waits until they have left.
    bool writeAll(const std::vector<std::uint8_t> &bytes);

    // Moves to a new address and speed on the same open port.
    bool reconfigure(int address, int baud, std::string &error);

private:
    std::vector<std::uint8_t> takeEncoded();

    modbus_t *ctx_ = nullptr;
    modbus_t *encoder_ = nullptr; // same framing, writes into a pipe we read back
    modbus_mapping_t *mapping_ = nullptr;
    int pipe_[2] = {-1, -1};
};

} // namespace zsim
