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

// Judges what one read returned: n bytes (negative when the read failed). Accepts 5 to 255
// bytes whose first byte is address and whose last two bytes are the CRC of the rest; then
// copies the PDU (n - 3 bytes) to the start of pdu and returns its length. Returns 0 and
// leaves pdu untouched otherwise.
int checkAnswer(const quint8 *bytes, qint64 n, quint8 address, quint8 *pdu);

// Length of the whole frame that the answer in bytes announces, from its function code and,
// where the function carries one, its byte count; 0 while too few bytes have arrived to
// tell, and -1 for a function whose answer length Modbus does not fix.
qint64 announcedLength(const quint8 *bytes, qint64 n);

// Length of the adapter's echo at the start of bytes: sentLength when they begin with an
// exact copy of the frame just sent, else 0. Half-duplex adapters without echo suppression
// hand every request back ahead of the answer.
std::size_t echoLength(const quint8 *bytes, qint64 n, const quint8 *sent, std::size_t sentLength);

// Whether the n bytes that have arrived so far are worth waiting on: they are the adapter's
// echo of the frame sent, or its beginning, with nothing after; or they begin an answer from
// address that its function code and byte count say is not whole yet. Bytes that can never
// become an answer (another address, longer than any answer) and whole frames, exception
// answers included, are judged at once. Pauses do not count: behind a USB adapter the
// program sees the adapter's latency timer, not the line's gaps.
bool answerUnfinished(const quint8 *bytes, qint64 n, quint8 address, const quint8 *sent,
                      std::size_t sentLength);

} // namespace rtu
