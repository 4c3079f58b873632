// A device on libmodbus's own receive (modbus_receive) and reply: it frames requests by
// their length and, after a request for another address, takes the next frame for that
// device's answer, waiting up to its response timeout (0.5 s) for it. On a bus where nobody
// else answers, probes in quick succession keep it out of step for good.
//
//   zemra-receive-slave PORT ADDRESS BAUD ABSOLUTE KIND
//
// KIND: A (low register first, the reference mark not captured), A-captured (the same with
// the mark captured), B (high register first, no coils: the reference-mark read is refused)
// or B-silent (the same, leaving the reference-mark read unanswered); or registers, a device
// of another kind with the coils, inputs and registers of registermap.h (ABSOLUTE unused).
// Prints "ready" once the port is open, then "answered fn=N" per answer.

#include "registermap.h"

#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The device's coordinates registers and its reference-mark coil.
modbus_mapping_t *deviceMap(long absolute, bool modelB, bool captured)
{
    modbus_mapping_t *map = modbus_mapping_new(modelB ? 0 : 1, 0, 6, 0);
    const auto low = std::uint16_t(std::uint32_t(absolute) & 0xFFFFu);
    const auto high = std::uint16_t(std::uint32_t(absolute) >> 16);
    for (int i = 0; i < 4; i += 2) {
        map->tab_registers[i] = modelB ? high : low;
        map->tab_registers[i + 1] = modelB ? low : high;
    }
    if (!modelB)
        map->tab_bits[0] = captured ? 1 : 0;
    return map;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: zemra-receive-slave PORT ADDRESS BAUD ABSOLUTE "
                             "A|A-captured|B|B-silent|registers\n");
        return 2;
    }
    const int address = std::atoi(argv[2]);
    const int baud = std::atoi(argv[3]);
    const long absolute = std::strtol(argv[4], nullptr, 0);
    const bool silent = std::strcmp(argv[5], "B-silent") == 0;
    const bool modelB = silent || std::strcmp(argv[5], "B") == 0;
    const bool captured = std::strcmp(argv[5], "A-captured") == 0;
    modbus_t *ctx = modbus_new_rtu(argv[1], baud, 'N', 8, 2);
    if (ctx == nullptr || modbus_set_slave(ctx, address) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "zemra-receive-slave: %s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = std::strcmp(argv[5], "registers") == 0
                                ? newRegisterMap()
                                : deviceMap(absolute, modelB, captured);
    std::printf("ready\n");
    std::fflush(stdout);

    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int length = modbus_receive(ctx, request);
        if (length < 0) {
            // A frame it could not take (a bad CRC, a pause inside it) is only skipped.
            if (errno == EMBBADCRC || errno == ETIMEDOUT || errno == EMBBADDATA ||
                errno == EMBBADEXC || errno == EMBMDATA || errno == EMBBADSLAVE ||
                errno == EMBXILFUN)
                continue;
            break; // the line has gone
        }
        if (length > 0 && silent && request[1] == 0x01)
            continue;
        if (length > 0 && modbus_reply(ctx, request, length, map) > 0) {
            std::printf("answered fn=%d\n", request[1]);
            std::fflush(stdout);
        }
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
