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

// Whether the n bytes that have arrived so far may be an answer still on its way: there are
// some, they fit one read, and they are not yet a whole answer from address by the CRC. The
// rest of a late answer in front of the next one counts too: both are then read together.
bool answerUnfinished(const quint8 *bytes, qint64 n, quint8 address);

// Half bits of one character on the line: start bit, 8 data bits, the parity bit if any and
// the stop bits, given in half bits so that 1.5 stop bits stay exact.
constexpr int characterHalfBits(bool parity, int stopHalfBits)
{
    return 2 * (1 + 8 + (parity ? 1 : 0)) + stopHalfBits;
}

// The silence that ends a frame, in microseconds rounded up: 3.5 characters, and a fixed
// 1750 us above 19200 baud, as Modbus RTU has it. An unknown rate (0 or less) gets 1750 us.
constexpr qint64 frameGapMicros(qint32 baud, int characterHalfBits)
{
    if (baud <= 0 || baud > 19200)
        return 1750;
    // 3.5 characters = 7/4 of the half bits, at 1e6 / baud us a bit.
    const qint64 numerator = 7LL * characterHalfBits * 1000000;
    const qint64 denominator = 4LL * baud;
    return (numerator + denominator - 1) / denominator;
}

} // namespace rtu
