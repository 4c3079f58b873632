#pragma once

#include "sim/speedline/line_framing.h"
#include "sim/speedline/usb_adapter.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace zsim {

// A bus whose ends are separate pseudo-terminals, one for the master and one for each device,
// joined by a relay thread that behaves as a real line does when the ends disagree: bytes sent
// at a speed or with stop bits other than the receiver's reach it garbled. What the master
// sends reaches every device; what a device sends reaches the master. A pseudo-terminal itself
// passes bytes intact whatever its settings, so the relay compares the settings each end has
// put on its terminal (read through the master side, which shares them) for every chunk it
// passes on. Optionally the master's end has a USB adapter's latency, and a further end taps
// the bus as a listener on RS-485 does.
class SpeedLine
{
public:
    // adapterLatencyMs above 0: the master's end behaves as a USB adapter does
    // (usb_adapter.h): what it has received goes over when its latency timer fires, every
    // that many ms from the line's start (16 by default on the common adapters), or at once
    // when a USB packet is full.
    // tapLatencyMs 0 or more: a listener's end hears every byte on the bus, the master's and
    // the devices', in the order they crossed it, through an adapter of that latency (0: at
    // once). What the listener writes goes nowhere, as a listener never drives the bus.
    // listeners: how many such ends, each hearing the whole bus, as several listeners on one
    // RS-485 pair do (a terminal has one reader: two would split its bytes between them).
    // busParity 'E' or 'O': the bus carries a parity bit, which no pseudo-terminal can be set
    // to: the master and the devices are taken to send it, and the listener, which can only
    // be at no parity, meets it where its UART expects the stop bit (see toListener).
    explicit SpeedLine(int devices = 1, int adapterLatencyMs = 0, int tapLatencyMs = -1,
                       char busParity = 'N', int listeners = 1);
    ~SpeedLine();

    SpeedLine(const SpeedLine &) = delete;
    SpeedLine &operator=(const SpeedLine &) = delete;

    bool isValid() const { return valid; }
    std::string errorString() const { return error; }

    // When the adapters' latency timers started: they fire at whole multiples of their
    // latency from here.
    std::chrono::steady_clock::time_point timerStart() const { return start; }

    // The terminals' paths (/dev/pts/N).
    std::string masterPath() const { return ends.front().path; }
    std::string devicePath(int device = 0) const { return ends.at(std::size_t(device) + 1).path; }
    std::string tapPath(int listener = 0) const
    {
        return tapIndex ? ends.at(tapIndex + std::size_t(listener)).path : std::string();
    }

    // Chunks passed on garbled so far, in any direction.
    int garbledChunks() const { return garbled.load(); }
    // Bytes the listeners wrote, which reached nobody.
    long long tapBytesWritten() const { return tapWritten.load(); }
    // Characters the listener's UART flagged as damaged (a parity bit read as a stop bit).
    long long tapFlagged() const { return flagged.load(); }

private:
    using Clock = std::chrono::steady_clock;

    struct End
    {
        int master = -1;
        int hold = -1; // our own descriptor on the terminal: no hang-up when the user closes
        std::string path;
        // The USB adapter at this end; latency 0: none, the bytes go on at once.
        UsbAdapter adapter;
    };

    bool openEnd(End &end);
    bool isTap(std::size_t end) const { return tapIndex != 0 && end >= tapIndex; }
    void relay();
    // Gives bytes to an end's adapter at `now` (from the timers' start).
    void pass(End &to, const char *data, std::size_t n, UsbAdapter::Duration now);
    // Hands over to an end's program what its adapter has due by `now`.
    void handOverDue(End &end, UsbAdapter::Duration now);
    // How long poll may wait, at most `idleMs`, before an adapter has something due.
    int pollTimeoutMs(int idleMs) const;
    // What a listener at no parity makes of characters sent with the bus's parity bit: where
    // that bit is 0 its UART sees no stop bit and flags a framing error.
    std::vector<char> toListener(const char *data, std::size_t n, const LineFraming &listener);

    const Clock::time_point start = Clock::now();
    std::vector<End> ends;    // the master's first, then the devices', then the listeners'
    std::size_t tapIndex = 0; // the first listener's; 0: no listener
    int stopPipe[2] = {-1, -1};
    std::thread relayThread;
    std::atomic<int> garbled{0};
    std::atomic<long long> tapWritten{0};
    std::atomic<long long> flagged{0};
    char busParity = 'N';
    bool valid = false;
    std::string error;
};

} // namespace zsim
