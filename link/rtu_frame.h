#pragma once

// Modbus RTU framing without the port: address byte, PDU, CRC-16 low byte first.
// Pure functions on fixed buffers, so the receive check can be tested and fuzzed directly.

#include "link/rtu_limits.h"

#include <QtGlobal>

#include <array>
#include <cstddef>

namespace rtu {

// A frame is built and an answer read in one of these; nothing is allocated per frame.
using FrameBuffer = std::array<quint8, ReadLimit>;

// Whether the last two of the n bytes of a frame are the CRC of the rest, low byte first.
// The one CRC check of every frame the programs read, answers and overheard requests alike.
bool crcHolds(const quint8 *frame, std::size_t n);

// Writes address, PDU and CRC into frame; returns the frame length (length + 3), or 0 when
// the PDU is longer than MaxPduLength and nothing was written.
std::size_t buildFrame(quint8 address, const quint8 *pdu, std::size_t length, FrameBuffer &frame);

} // namespace rtu
