// A device of another kind on the bus, on libmodbus's own receive and reply: coils, discrete
// inputs, holding and input registers of known values, for the monitor to read what another
// master asks of such a device. Coil i is on for every third i, discrete input i for odd i,
// holding register i holds 1000 + i, input register i holds 257 * i (100 bits and 200
// registers of each kind, from 0).
//
//   zemra-register-slave PORT ADDRESS BAUD
//
// Prints "ready" once the port is open, then "answered fn=N" per answer.

#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zemra-register-slave PORT ADDRESS BAUD\n");
        return 2;
    }
    modbus_t *ctx = modbus_new_rtu(argv[1], std::atoi(argv[3]), 'N', 8, 2);
    if (ctx == nullptr || modbus_set_slave(ctx, std::atoi(argv[2])) != 0 ||
        modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "zemra-register-slave: %s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = modbus_mapping_new(100, 100, 200, 200);
    for (int i = 0; i < 100; ++i) {
        map->tab_bits[i] = i % 3 == 0;
        map->tab_input_bits[i] = std::uint8_t(i % 2);
    }
    for (int i = 0; i < 200; ++i) {
        map->tab_registers[i] = std::uint16_t(1000 + i);
        map->tab_input_registers[i] = std::uint16_t(257 * i);
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int length = modbus_receive(ctx, request);
        if (length < 0 && errno != EMBBADCRC && errno != ETIMEDOUT && errno != EMBBADDATA)
            break; // the line has gone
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
