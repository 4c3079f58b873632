#pragma once

// The values of the test's device of another kind (a libmodbus mapping): coil i is on for
// every third i, discrete input i for odd i, holding register i holds 1000 + i, input
// register i holds 257 * i; 100 bits and 200 registers of each kind, from 0.

#include <modbus.h>

#include <cstdint>

constexpr int RegisterMapBits = 100;
constexpr int RegisterMapRegisters = 200;

// A new mapping of those values; nullptr when it cannot be had. modbus_mapping_free frees it.
inline modbus_mapping_t *newRegisterMap()
{
    modbus_mapping_t *map = modbus_mapping_new(RegisterMapBits, RegisterMapBits,
                                               RegisterMapRegisters, RegisterMapRegisters);
    if (map == nullptr)
        return nullptr;
    for (int i = 0; i < RegisterMapBits; ++i) {
        map->tab_bits[i] = i % 3 == 0;
        map->tab_input_bits[i] = std::uint8_t(i % 2);
    }
    for (int i = 0; i < RegisterMapRegisters; ++i) {
        map->tab_registers[i] = std::uint16_t(1000 + i);
        map->tab_input_registers[i] = std::uint16_t(257 * i);
    }
    return map;
}
