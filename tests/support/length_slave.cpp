// A device that reads its requests by their length, as many slaves do, not by the line's
// silence: the function code (and for the writes the byte count) says how long a request
// is, a request for another address is skipped by that length, and only a pause longer than
// the byte timeout (0.5 s, as libmodbus's) inside a frame drops it. After bytes it took for
// the start of a request that was none, such a device stays out of step until that pause.
// The answers are libmodbus's own, an independent peer of zemra-cli.
//
//   zemra-length-slave PORT ADDRESS BAUD ABSOLUTE
//
// Answers the coordinates read (function 3, six registers at 0: the absolute, relative and
// reference-mark coordinates, low register first) at ADDRESS; prints "ready" once the port
// is open, then one line per request answered, "answered fn=3", flushed at once.

#include "referencecrc.h"

#include "link/rtu_length.h"

#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int ByteTimeoutMs = 500;

// A request's whole length from its first bytes, by the codec's one length table; a function
// it does not know is taken for the function code alone, as a slave that frames by length
// counts it. 0 while more bytes are needed to tell.
int requestLength(const std::uint8_t *frame, int n)
{
    constexpr int FunctionAlone = 4;
    const qint64 length = rtu::frameLength(frame, n, rtu::FrameRole::Request);
    return length < 0 ? FunctionAlone : int(length);
}

// One byte, waiting at most timeoutMs (-1: for ever); false at the timeout or an error.
bool readByte(int fd, int timeoutMs, std::uint8_t &byte)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    return ::read(fd, &byte, 1) == 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: zemra-length-slave PORT ADDRESS BAUD ABSOLUTE\n");
        return 2;
    }
    const int address = std::atoi(argv[2]);
    const int baud = std::atoi(argv[3]);
    const long absolute = std::strtol(argv[4], nullptr, 0);
    modbus_t *ctx = modbus_new_rtu(argv[1], baud, 'N', 8, 2);
    if (ctx == nullptr || modbus_set_slave(ctx, address) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "zemra-length-slave: %s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = modbus_mapping_new(1, 0, 6, 0);
    const auto low = std::uint16_t(std::uint32_t(absolute) & 0xFFFFu);
    const auto high = std::uint16_t(std::uint32_t(absolute) >> 16);
    const std::uint16_t registers[6] = {low, high, low, high, 0, 0};
    for (int i = 0; i < 6; ++i)
        map->tab_registers[i] = registers[i];
    std::printf("ready\n");
    std::fflush(stdout);

    const int fd = modbus_get_socket(ctx);
    std::uint8_t frame[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        int n = 0;
        int length = 0;
        bool whole = true;
        // The first byte is awaited for ever; each further one for the byte timeout.
        while (length == 0 || n < length) {
            if (!readByte(fd, n == 0 ? -1 : ByteTimeoutMs, frame[n])) {
                whole = false;
                break;
            }
            ++n;
            length = requestLength(frame, n);
        }
        if (!whole) {
            if (n == 0)
                break; // the line has gone
            continue;  // a pause: what was read is dropped
        }
        if (frame[0] != address)
            continue;
        // modbus_reply takes the frame as it is: a bad CRC gets no answer here.
        const quint16 crc =
            referenceCrc16(QByteArray(reinterpret_cast<const char *>(frame), length - 2));
        if (frame[length - 2] != (crc & 0xFFu) || frame[length - 1] != (crc >> 8))
            continue;
        if (modbus_reply(ctx, frame, length, map) > 0) {
            std::printf("answered fn=%d\n", frame[1]);
            std::fflush(stdout);
        }
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
