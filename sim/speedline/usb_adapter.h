#pragma once

// What a USB serial adapter makes of the bytes it receives from the line: it hands them to
// the host in chunks, when its latency timer fires (16 ms by default on FTDI chips) or when
// a USB packet is full, never as each byte arrives. The one model of every simulated
// adapter: zemra-sim's --adapter-latency and the speed line's ends. Pure, so that the
// schedule can be checked without a line.
//
// The timer runs freely from one start and fires every `latency`; each firing hands over
// what has arrived since the last one. The project's figures behind a 16 ms adapter were
// measured on this schedule.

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

// The adapter as bytes reach it one after another, times counted from the timer's start.
// A latency of 0 is no adapter: the bytes of one moment go together, at that moment.
//
//     UsbAdapter adapter(16ms);
//     adapter.receive(now, data, n);        // bytes off the line, in order
//     for (const Delivery &d : adapter.takeDue(now))
//         write(d.bytes);                   // and again by adapter.nextDue()
class UsbAdapter
{
public:
    using Duration = std::chrono::nanoseconds;

    explicit UsbAdapter(Duration timer = Duration::zero()) : latency(timer) {}

    // A byte whose last bit crossed the line at `at`, never earlier than the one before.
    void receive(Duration at, std::uint8_t byte);
    void receive(Duration at, const std::uint8_t *data, std::size_t n);

    // The hand-overs due by `now`, in order; they leave the adapter.
    std::vector<Delivery> takeDue(Duration now);
    // When the next hand-over is due; Duration::max() while nothing is held.
    Duration nextDue() const;

private:
    // The first firing at or after `at`.
    Duration firingAfter(Duration at) const;

    Duration latency;
    std::vector<Delivery> ready; // due: full packets and the bytes of past firings
    Delivery pending{};          // waiting for the firing in pending.at
};

// The hand-overs of bytes (in line order, times counted from the timer's start), on the
// schedule above.
std::vector<Delivery> adapterDeliveries(const std::vector<TimedByte> &bytes,
                                        std::chrono::nanoseconds latency);

} // namespace zsim
