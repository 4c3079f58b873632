#pragma once

// The sizes of a Modbus RTU frame, for every program that frames, reads or overhears one.

#include <cstddef>
#include <cstdint>

namespace rtu {

// Address and CRC around the PDU.
constexpr std::size_t FrameOverhead = 3;
// The longest PDU sent: 252 + 3 fills the frame buffer but one byte.
constexpr std::size_t MaxPduLength = 252;
// The longest frame sent or taken in: no function the codec knows announces more, and a
// read that fills the whole buffer may have cut a longer stream.
constexpr std::size_t MaxFrameLength = MaxPduLength + FrameOverhead;
// The frame buffer, and the most one read takes.
constexpr std::size_t ReadLimit = 256;
// Address, function code and CRC: the shortest request.
constexpr std::size_t MinFrameLength = 4;
// Address, function code, one data byte and the CRC: the shortest answer.
constexpr std::size_t MinAnswerLength = 5;
// Bit 7 of an answer's function code: an exception answer (address, function with the bit
// set, exception code, CRC).
constexpr std::uint8_t ExceptionFlag = 0x80;

// Address 0 is the broadcast, which no device answers, and 248 up are no one's: no device's
// frame begins with them. The line-release glitch leaves 0x00 or 0xFF.
constexpr bool isDeviceAddress(unsigned byte)
{
    return byte >= 1 && byte <= 247;
}

} // namespace rtu
