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

// Writes address, PDU and CRC into frame; returns the frame length (length + 3), or 0 when
// the PDU is longer than MaxPduLength and nothing was written.
std::size_t buildFrame(quint8 address, const quint8 *pdu, std::size_t length, FrameBuffer &frame);

// Judges what one read returned: n bytes (negative when the read failed). Accepts 5 to 255
// bytes whose first byte is address and whose last two bytes are the CRC of the rest; then
// copies the PDU (n - 3 bytes) to the start of pdu and returns its length. Returns 0 and
// leaves pdu untouched otherwise.
int checkAnswer(const quint8 *bytes, qint64 n, quint8 address, quint8 *pdu);

} // namespace rtu
