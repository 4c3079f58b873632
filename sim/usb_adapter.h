#pragma once

// What a USB serial adapter makes of the bytes it receives from the line: it hands them to
// the host in chunks, when its latency timer fires (16 ms by default on FTDI chips) or when
// a USB packet is full, never as each byte arrives. Pure, so that the schedule can be
// checked without a line.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zsim {

// A byte toward the host, with the moment its last bit has crossed the line.
struct TimedByte
{
    std::chrono::nanoseconds at;
    std::uint8_t byte;
};

// One hand-over to the host: the bytes of one read, at one moment.
struct Delivery
{
    std::chrono::nanoseconds at;
    std::vector<std::uint8_t> bytes;

    bool operator==(const Delivery &other) const { return at == other.at && bytes == other.bytes; }
};

// Payload of one full-speed USB packet of an FTDI adapter (64 bytes less 2 status bytes):
// a full packet goes to the host without waiting for the timer.
constexpr std::size_t AdapterPacketBytes = 62;

// The hand-overs of bytes (in line order, times counted from one start): the latency timer
// runs freely from that start and fires every `latency`; each firing hands over what has
// arrived since the last one, and a packet that fills is handed over at once. A latency of
// 0 is no adapter: every byte on its own, as it arrives.
std::vector<Delivery> adapterDeliveries(const std::vector<TimedByte> &bytes,
                                        std::chrono::nanoseconds latency);

} // namespace zsim
