#pragma once

// How long zemra-cli waits beyond the line's own time, as --turnaround and --latency set it.

namespace cli {

// What a probe may wait for beyond the line's own time: the device's turnaround (from the
// request's last byte to the answer's first) and the adapter's latency (a USB adapter hands
// over what it received when its latency timer runs out, 16 ms by default).
struct Allowances
{
    int turnaroundMs = 10;
    int adapterLatencyMs = 20;
    // Set by --latency: the adapter's own latency timer, where its driver reports one, then
    // does not replace the allowance.
    bool adapterLatencyGiven = false;
};

// The latency allowance for an adapter whose driver reports its latency timer: the timer,
// and the scheduling of the USB transfer and of the program.
constexpr int latencyAllowanceForTimer(int timerMs)
{
    return timerMs + 2;
}

} // namespace cli
