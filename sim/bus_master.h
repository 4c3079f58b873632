#pragma once

// The master of a machine on the simulator's own bus (--poll): it reads the device's
// coordinates at a steady period, as a CNC does, so that a listener on the bus hears a
// running machine. It keeps polling through missing or bad answers, as a CNC would.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <modbus.h>

namespace zsim {

class BusMaster
{
public:
    BusMaster() = default;
    BusMaster(const BusMaster &) = delete;
    BusMaster &operator=(const BusMaster &) = delete;
    // Stops polling and closes the port.
    ~BusMaster();

    // Opens the master's end `port` at the device's line settings and starts polling the
    // device at `address` every `periodMs`. False with a message in `error` otherwise.
    bool start(const std::string &port, int address, int baud, int stopBits, int periodMs,
               std::string &error);

    // Polls sent so far.
    long long polls() const { return polls_.load(); }

private:
    void run(int periodMs);

    modbus_t *ctx_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<long long> polls_{0};
};

} // namespace zsim
