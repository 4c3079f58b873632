#pragma once

// Modbus RTU framing without the port: address byte, PDU, CRC-16 low byte first.
// Pure functions on fixed buffers, so the receive check can be tested and fuzzed directly.

#include <QtGlobal>

#include <array>
#include <cstddef>

namespace rtu {

// A frame is built and an answer read in one of these; nothing is allocated per frame.
using FrameBuffer = std::array<quint8, 256>;

// Address and CRC around the PDU; 252 + 3 fills the buffer but one byte.
constexpr std::size_t MaxPduLength = 252;
constexpr std::size_t FrameOverhead = 3;
// Address, function code, one data byte and the CRC: the shortest answer.
constexpr qint64 MinAnswerLength = 5;

// Whether the last two of the n bytes of a frame are the CRC of the rest, low byte first.
// The one CRC check of every frame the programs read, answers and overheard requests alike.
bool crcHolds(const quint8 *frame, std::size_t n);

// Writes address, PDU and CRC into frame; returns the frame length (length + 3), or 0 when
// the PDU is longer than MaxPduLength and nothing was written.
std::size_t buildFrame(quint8 address, const quint8 *pdu, std::size_t length, FrameBuffer &frame);

// Length of the whole frame that the answer in bytes announces, from its function code and,
// where the function carries one, its byte count; 0 while too few bytes have arrived to
// tell, and -1 for a function whose answer length Modbus does not fix.
qint64 announcedLength(const quint8 *bytes, qint64 n);

} // namespace rtu
