#include "speedline.h"

#include "exactspeed.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Framing
{
    int speed = 0;
    bool valid = false;
};

Framing framingOf(int master)
{
    termios t{};
    Framing f;
    if (::tcgetattr(master, &t) != 0)
        return f;
    // Through the master side: it shares the terminal's settings.
    f.speed = exactSpeedOf(master);
    if (f.speed == 0)
        f.speed = int(::cfgetospeed(&t));
    f.valid = true;
    return f;
}

// What a receiver at the wrong speed makes of n characters: sampling slower than the sender
// it merges them into fewer, faster into more, and reads mostly the line's idle or break
// level. Either way no frame it could take for a request or an answer: 0x00 is the
// broadcast address, which nobody answers, and 0xFF no address at all.
std::vector<char> garble(std::size_t n, int sent, int received)
{
    const bool receiverFaster = received > sent;
    const std::size_t count = receiverFaster ? n * 2 : (n + 1) / 2;
    return std::vector<char>(count, receiverFaster ? char(0xFF) : char(0x00));
}

bool writeAll(int fd, const char *data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

} // namespace

SpeedLine::SpeedLine(int devices, int adapterLatencyMs)
    : ends(std::size_t(devices) + 1), latencyMs(adapterLatencyMs)
{
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    for (End &end : ends)
        if (!openEnd(end))
            return;
    relayThread = std::thread([this] { relay(); });
    valid = true;
}

SpeedLine::~SpeedLine()
{
    if (relayThread.joinable()) {
        const char stop = 1;
        (void)::write(stopPipe[1], &stop, 1);
        relayThread.join();
    }
    for (End &end : ends) {
        if (end.hold >= 0)
            ::close(end.hold);
        if (end.master >= 0)
            ::close(end.master);
    }
    for (const int fd : stopPipe)
        if (fd >= 0)
            ::close(fd);
}

bool SpeedLine::openEnd(End &end)
{
    char name[64] = {};
    if (::openpty(&end.master, &end.hold, name, nullptr, nullptr) != 0) {
        error = QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::fcntl(end.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(end.hold, F_SETFD, FD_CLOEXEC);
    termios t{};
    ::tcgetattr(end.hold, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(end.hold, TCSANOW, &t);
    end.path = QString::fromLocal8Bit(name);
    return true;
}

void SpeedLine::relay()
{
    using Clock = std::chrono::steady_clock;
    char buffer[512];
    std::vector<pollfd> fds;
    for (const End &end : ends)
        fds.push_back({end.master, POLLIN, 0});
    fds.push_back({stopPipe[0], POLLIN, 0});
    std::vector<Framing> before(ends.size());
    // What the adapter holds for the master, and since when.
    std::vector<char> held;
    Clock::time_point heldSince;
    const auto toMaster = [&](const char *data, std::size_t n) {
        if (latencyMs <= 0) {
            writeAll(ends[0].master, data, n);
            return;
        }
        if (held.empty())
            heldSince = Clock::now();
        held.insert(held.end(), data, data + n);
    };
    for (;;) {
        // A device moves to new settings right after its answer's last byte has left, before
        // this thread may have read that byte: its bytes are judged by the settings it had a
        // moment before they came. The master sends right after it has set a new speed: its
        // bytes are judged by the settings it has when they are read.
        for (std::size_t i = 0; i < ends.size(); ++i)
            before[i] = framingOf(ends[i].master);
        for (pollfd &p : fds)
            p.revents = 0;
        constexpr int ResampleMs = 2;
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), ResampleMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (!held.empty() && Clock::now() >= heldSince + std::chrono::milliseconds(latencyMs)) {
            writeAll(ends[0].master, held.data(), held.size());
            held.clear();
        }
        if (ready <= 0)
            continue;
        if (fds.back().revents != 0)
            return;
        for (std::size_t from = 0; from < ends.size(); ++from) {
            if (!(fds[from].revents & POLLIN))
                continue;
            const ssize_t n = ::read(ends[from].master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const Framing sent = from == 0 ? framingOf(ends[from].master) : before[from];
            // The master talks to every device, a device to the master.
            for (std::size_t to = 0; to < ends.size(); ++to) {
                if (to == from || (from != 0 && to != 0))
                    continue;
                const Framing received = framingOf(ends[to].master);
                std::vector<char> bytes(buffer, buffer + n);
                if (sent.valid && received.valid && sent.speed != received.speed) {
                    ++garbled;
                    bytes = garble(std::size_t(n), sent.speed, received.speed);
                }
                if (to == 0)
                    toMaster(bytes.data(), bytes.size());
                else
                    writeAll(ends[to].master, bytes.data(), bytes.size());
            }
        }
    }
}
