#include "sim/bus_master.h"

#include "sim/line_speed.h"
#include "sim/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace zsim {

BusMaster::~BusMaster()
{
    if (thread_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    if (ctx_) {
        modbus_close(ctx_);
        modbus_free(ctx_);
    }
}

bool BusMaster::start(const std::string &port, int address, int baud, int stopBits, int periodMs,
                      std::string &error)
{
    // A pseudo-terminal keeps no parity; the rate goes through termios2, so that any rate the
    // device takes is matched exactly.
    ctx_ = modbus_new_rtu(port.c_str(), 9600, 'N', 8, stopBits);
    if (!ctx_ || modbus_set_slave(ctx_, address) != 0 || modbus_connect(ctx_) != 0 ||
        !setLineSpeed(modbus_get_socket(ctx_), baud)) {
        error =
            Text::tr("the master's end %1: %2")
                .arg(QString::fromStdString(port), QString::fromLocal8Bit(modbus_strerror(errno)))
                .toStdString();
        return false;
    }
    thread_ = std::thread([this, periodMs] { run(periodMs); });
    return true;
}

void BusMaster::run(int periodMs)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs);
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        std::uint16_t registers[6];
        ++polls_;
        // Holding registers 0..5: the three coordinates.
        if (modbus_read_registers(ctx_, 0, 6, registers) < 0)
            modbus_flush(ctx_);
        lock.lock();
        // A steady period from the first poll on, however long an answer took.
        next = std::max(next + period, Clock::now());
        wake_.wait_until(lock, next, [this] { return stopping_; });
    }
}

} // namespace zsim
