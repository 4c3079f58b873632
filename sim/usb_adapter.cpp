/*
 * Groups timed bytes into hand-overs by keeping one pending delivery, closed by a later byte, a
 * full packet or the end of input.
 */
#include "usb_adapter.h"

namespace zsim {

std::vector<Delivery> adapterDeliveries(const std::vector<TimedByte> &bytes,
                                        std::chrono::nanoseconds latency)
{
    std::vector<Delivery> deliveries;
    if (latency.count() <= 0) {
        for (const TimedByte &b : bytes)
            deliveries.push_back({b.at, {b.byte}});
        return deliveries;
    }
    Delivery pending{};
    for (const TimedByte &b : bytes) {
        if (!pending.bytes.empty() && b.at > pending.at) {
            deliveries.push_back(std::move(pending));
            pending = {};
        }
        if (pending.bytes.empty()) {
            // The first firing at or after the byte's arrival.
            const auto ticks = (b.at.count() + latency.count() - 1) / latency.count();
            // Rounds up to a multiple of the latency: at 16 ms, a byte at 17 ms waits until 32,
            // one at exactly 16 goes at 16.
            pending.at = std::chrono::nanoseconds(ticks * latency.count());
        }
        pending.bytes.push_back(b.byte);
        if (pending.bytes.size() == AdapterPacketBytes) {
            // The filling byte's own time replaces the timer's.
            pending.at = b.at;
            deliveries.push_back(std::move(pending));
            pending = {};
        }
    }
    if (!pending.bytes.empty())
        deliveries.push_back(std::move(pending));
    return deliveries;
}

} // namespace zsim
