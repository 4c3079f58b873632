/*
 * Groups received bytes into timed deliveries. With a latency, receive() gathers bytes in pending
 * until a firing passes or a packet fills, then moves them to ready; without one they go straight
 * to ready. takeDue() drains ready from the front, which relies on arrival times never going
 * backwards.
 */
#include "sim/speedline/usb_adapter.h"

#include <cstddef>
#include <utility>

namespace zsim {

UsbAdapter::Duration UsbAdapter::firingAfter(Duration at) const
{
    // Rounds up to a multiple of latency, which must not be 0: at 16 ms, 17 gives 32 and 16 stays
    // 16.
    const auto ticks = (at.count() + latency.count() - 1) / latency.count();
    return Duration(ticks * latency.count());
}

void UsbAdapter::receive(Duration at, std::uint8_t byte)
{
    if (latency.count() <= 0) {
        if (ready.empty() || ready.back().at != at)
            ready.push_back({at, {}});
        ready.back().bytes.push_back(byte);
        return;
    }
    // A byte after the firing its predecessors wait for goes with the next one; a byte right
    // at a firing still goes with it.
    if (!pending.bytes.empty() && at > pending.at) {
        ready.push_back(std::move(pending));
        // Emptiness marks pending as free, and a moved-from vector is not guaranteed empty.
        pending = {};
    }
    if (pending.bytes.empty())
        pending.at = firingAfter(at);
    pending.bytes.push_back(byte);
    if (pending.bytes.size() == AdapterPacketBytes) {
        pending.at = at;
        ready.push_back(std::move(pending));
        pending = {};
    }
}

void UsbAdapter::receive(Duration at, const std::uint8_t *data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        receive(at, data[i]);
}

std::vector<Delivery> UsbAdapter::takeDue(Duration now)
{
    // Pending is newer than everything in ready, so appending it keeps time order.
    if (!pending.bytes.empty() && pending.at <= now) {
        ready.push_back(std::move(pending));
        pending = {};
    }
    std::vector<Delivery> due;
    std::size_t taken = 0;
    while (taken < ready.size() && ready[taken].at <= now)
        due.push_back(std::move(ready[taken++]));
    ready.erase(ready.begin(), ready.begin() + std::ptrdiff_t(taken));
    return due;
}

UsbAdapter::Duration UsbAdapter::nextDue() const
{
    if (!ready.empty())
        return ready.front().at;
    return pending.bytes.empty() ? Duration::max() : pending.at;
}

std::vector<Delivery> adapterDeliveries(const std::vector<TimedByte> &bytes,
                                        std::chrono::nanoseconds latency)
{
    UsbAdapter adapter(latency);
    for (const TimedByte &b : bytes)
        adapter.receive(b.at, b.byte);
    // The maximum time also flushes a last partial packet, still stamped with its firing.
    return adapter.takeDue(UsbAdapter::Duration::max());
}

} // namespace zsim
