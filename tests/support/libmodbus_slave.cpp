// A test device on libmodbus: its answers are libmodbus's own (modbus_reply), an independent
// peer of zemra-cli. It frames requests in one of two ways, which the scan must both meet:
//
// - length: by their length, as many slaves do, not by the line's silence. The function code
//   (and for the writes the byte count) says how long a request is, a request for another
//   address is skipped by that length, and only a pause longer than the byte timeout (0.5 s,
//   as libmodbus's) inside a frame drops it. After bytes it took for the start of a request
//   that was none, such a device stays out of step until that pause.
// - receive: libmodbus's own receive (modbus_receive). It also frames by length but, after a
//   request for another address, takes the next frame for that device's answer, waiting up
//   to its response timeout (0.5 s) for it. On a bus where nobody else answers, probes in
//   quick succession keep it out of step for good.
//
//   zemra-libmodbus-slave length|receive PORT ADDRESS BAUD ABSOLUTE KIND
//
// KIND: A (low register first, the reference mark not captured), A-captured (the same with
// the mark captured), B (high register first, no coils: the reference-mark read is refused)
// or B-silent (the same, leaving the reference-mark read unanswered). Answers the
// coordinates read (function 3, six registers at 0: the absolute, relative and
// reference-mark coordinates) at ADDRESS. KIND registers: a device of another kind, with the
// coils, inputs and registers of registermap.h (ABSOLUTE unused); KIND typed: the same with
// the typed values of typed_registers.h in holding registers 190..196. Prints "ready" once the
// port is open, then one line per request answered, "answered fn=N", flushed at once.

#include "referencecrc.h"
#include "registermap.h"
#include "typed_registers.h"

#include "link/rtu_length.h"

#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int ByteTimeoutMs = 500;

// What a read of a request gave: its length, none to answer, or the line gone.
constexpr int Skip = 0;
constexpr int Gone = -1;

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

// The next request by its length: the first byte is awaited for ever, each further one for
// the byte timeout. One for another address, or with a bad CRC, is skipped: modbus_reply
// takes the frame as it is.
int readByLength(modbus_t *ctx, int address, std::uint8_t *frame)
{
    const int fd = modbus_get_socket(ctx);
    int n = 0;
    int length = 0;
    while (length == 0 || n < length) {
        if (!readByte(fd, n == 0 ? -1 : ByteTimeoutMs, frame[n]))
            return n == 0 ? Gone : Skip; // the line has gone, or a pause: what was read is dropped
        ++n;
        length = requestLength(frame, n);
    }
    if (frame[0] != address)
        return Skip;
    const quint16 crc =
        referenceCrc16(QByteArray(reinterpret_cast<const char *>(frame), length - 2));
    if (frame[length - 2] != (crc & 0xFFu) || frame[length - 1] != (crc >> 8))
        return Skip;
    return length;
}

// The next request as libmodbus receives it: a frame it could not take (a bad CRC, a pause
// inside it) is only skipped.
int receiveByLibrary(modbus_t *ctx, std::uint8_t *frame)
{
    const int length = modbus_receive(ctx, frame);
    if (length >= 0)
        return length;
    const bool skipped = errno == EMBBADCRC || errno == ETIMEDOUT || errno == EMBBADDATA ||
                         errno == EMBBADEXC || errno == EMBMDATA || errno == EMBBADSLAVE ||
                         errno == EMBXILFUN;
    return skipped ? Skip : Gone;
}

// The registers and the coil of the model KIND, holding ABSOLUTE.
modbus_mapping_t *deviceMap(const char *kind, long absolute)
{
    const bool modelB = std::strncmp(kind, "B", 1) == 0;
    modbus_mapping_t *map = modbus_mapping_new(modelB ? 0 : 1, 0, 6, 0);
    const auto low = std::uint16_t(std::uint32_t(absolute) & 0xFFFFu);
    const auto high = std::uint16_t(std::uint32_t(absolute) >> 16);
    for (int i = 0; i < 4; i += 2) {
        map->tab_registers[i] = modelB ? high : low;
        map->tab_registers[i + 1] = modelB ? low : high;
    }
    if (!modelB)
        map->tab_bits[0] = std::strcmp(kind, "A-captured") == 0 ? 1 : 0;
    return map;
}

bool knownKind(const char *kind)
{
    for (const char *known : {"A", "A-captured", "B", "B-silent", "registers", "typed"})
        if (std::strcmp(kind, known) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const bool byLength = argc == 7 && std::strcmp(argv[1], "length") == 0;
    if (argc != 7 || (!byLength && std::strcmp(argv[1], "receive") != 0) || !knownKind(argv[6])) {
        std::fprintf(stderr, "usage: zemra-libmodbus-slave length|receive PORT ADDRESS BAUD "
                             "ABSOLUTE A|A-captured|B|B-silent|registers|typed\n");
        return 2;
    }
    const char *port = argv[2];
    const int address = std::atoi(argv[3]);
    const bool silent = std::strcmp(argv[6], "B-silent") == 0;
    modbus_t *ctx = modbus_new_rtu(port, std::atoi(argv[4]), 'N', 8, 2);
    if (ctx == nullptr || modbus_set_slave(ctx, address) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "zemra-libmodbus-slave: %s: %s\n", port, modbus_strerror(errno));
        return 1;
    }
    const bool typed = std::strcmp(argv[6], "typed") == 0;
    modbus_mapping_t *map = typed || std::strcmp(argv[6], "registers") == 0
                                ? newRegisterMap()
                                : deviceMap(argv[6], std::strtol(argv[5], nullptr, 0));
    if (map != nullptr && typed) {
        typedRegisters(map->tab_registers + TypedFirst);
        // The float's encoding, held against libmodbus's reader (its setters in Debian's
        // 3.1.6 swap the bytes of each register).
        if (modbus_get_float_cdab(map->tab_registers + TypedFirst + 4) != TypedFloat) {
            std::fprintf(stderr, "zemra-libmodbus-slave: the typed float is not CDAB\n");
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int length =
            byLength ? readByLength(ctx, address, request) : receiveByLibrary(ctx, request);
        if (length == Gone)
            break;
        if (length == Skip || (silent && request[1] == 0x01))
            continue;
        if (modbus_reply(ctx, request, length, map) > 0) {
            std::printf("answered fn=%d\n", request[1]);
            std::fflush(stdout);
        }
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
