#include "sim/speedline/speed_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace zsim {

namespace {

// What a receiver framed otherwise than the sender makes of n characters. Sampling slower
// than the sender it merges them into fewer, faster into more, and reads mostly the line's
// idle or break level; at the right speed but expecting a stop bit where the next start bit
// comes (or the other way round), it sees framing errors, which the driver hands on as 0x00.
// Either way no frame it could take for a request or an answer: 0x00 is the broadcast
// address, which nobody answers, and 0xFF no address at all.
std::vector<char> garble(std::size_t n, const LineFraming &sent, const LineFraming &received)
{
    if (sent.speed == received.speed)
        return std::vector<char>(n, char(0x00));
    const bool receiverFaster = received.speed > sent.speed;
    const std::size_t count = receiverFaster ? n * 2 : (n + 1) / 2;
    return std::vector<char>(count, receiverFaster ? char(0xFF) : char(0x00));
}

// Writes everything to a blocking end; to a non-blocking one (the listener's, which nobody
// may be reading) what fits, and the rest is lost, as a UART's overrun loses it.
void writeAll(int fd, const char *data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        data += w;
        n -= std::size_t(w);
    }
}

std::string systemError(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

SpeedLine::SpeedLine(int devices, int adapterLatencyMs, int tapLatencyMs, char parity,
                     int listeners)
    : ends(std::size_t(devices) + 1 + std::size_t(tapLatencyMs >= 0 ? listeners : 0)),
      busParity(parity)
{
    if (adapterLatencyMs > 0)
        ends.front().adapter = UsbAdapter(std::chrono::milliseconds(adapterLatencyMs));
    if (tapLatencyMs >= 0) {
        tapIndex = std::size_t(devices) + 1;
        for (std::size_t i = tapIndex; i < ends.size(); ++i)
            ends[i].adapter = UsbAdapter(std::chrono::milliseconds(tapLatencyMs));
    }
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        error = systemError("pipe");
        return;
    }
    for (End &end : ends)
        if (!openEnd(end))
            return;
    for (std::size_t i = tapIndex; tapIndex != 0 && i < ends.size(); ++i)
        ::fcntl(ends[i].master, F_SETFL, O_NONBLOCK);
    relayThread = std::thread([this] { relay(); });
    valid = true;
}

SpeedLine::~SpeedLine()
{
    if (relayThread.joinable()) {
        // The pipe is empty and ours: a byte always fits.
        const char stop = 1;
        [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &stop, 1);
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
        error = systemError("openpty");
        return false;
    }
    ::fcntl(end.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(end.hold, F_SETFD, FD_CLOEXEC);
    termios t{};
    ::tcgetattr(end.hold, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    ::tcsetattr(end.hold, TCSANOW, &t);
    end.path = name;
    return true;
}

void SpeedLine::pass(End &to, const char *data, std::size_t n, UsbAdapter::Duration now)
{
    to.adapter.receive(now, reinterpret_cast<const std::uint8_t *>(data), n);
}

void SpeedLine::handOverDue(End &end, UsbAdapter::Duration now)
{
    for (const Delivery &d : end.adapter.takeDue(now))
        writeAll(end.master, reinterpret_cast<const char *>(d.bytes.data()), d.bytes.size());
}

int SpeedLine::pollTimeoutMs(int idleMs) const
{
    auto due = UsbAdapter::Duration::max();
    for (const End &end : ends)
        due = std::min(due, end.adapter.nextDue());
    if (due == UsbAdapter::Duration::max())
        return idleMs;
    const auto wait = due - (Clock::now() - start);
    if (wait <= UsbAdapter::Duration::zero())
        return 0;
    // Rounded up: waking before the firing would only poll again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return int(std::min<long long>(ms, idleMs));
}

std::vector<char> SpeedLine::toListener(const char *data, std::size_t n,
                                        const LineFraming &listener)
{
    std::vector<char> heard;
    heard.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool oddOnes =
            (__builtin_popcount(unsigned(static_cast<unsigned char>(data[i]))) & 1) != 0;
        const bool parityBit = busParity == 'E' ? oddOnes : !oddOnes;
        if (parityBit) {
            heard.push_back(data[i]);
            continue;
        }
        // A UART that does not check hands the character on as if nothing were wrong.
        ++flagged;
        if (!listener.checks)
            heard.push_back(data[i]);
        else if (!listener.dropsDamaged)
            heard.push_back(char(0x00));
    }
    return heard;
}

void SpeedLine::relay()
{
    char buffer[512];
    std::vector<pollfd> fds;
    for (const End &end : ends)
        fds.push_back({end.master, POLLIN, 0});
    fds.push_back({stopPipe[0], POLLIN, 0});
    std::vector<LineFraming> before(ends.size());
    const std::size_t devicesEnd = tapIndex ? tapIndex : ends.size();
    Clock::time_point lastTraffic = Clock::now();
    for (;;) {
        // A device moves to new settings right after its answer's last byte has left, before
        // this thread may have read that byte: its bytes are judged by the settings it had a
        // moment before they came. The master sends right after it has set a new speed: its
        // bytes are judged by the settings it has when they are read.
        for (std::size_t i = 0; i < ends.size(); ++i)
            before[i] = lineFramingOf(ends[i].master);
        for (pollfd &p : fds)
            p.revents = 0;
        // Settings change around traffic; a quiet line is sampled less often, so that an idle
        // simulator costs next to nothing.
        const bool quiet = Clock::now() - lastTraffic > std::chrono::seconds(1);
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), pollTimeoutMs(quiet ? 20 : 2));
        if (ready < 0 && errno != EINTR)
            return;
        // One moment for the bytes read now and for what the adapters hand over: a byte
        // that comes right at a firing goes with it.
        const auto now = std::chrono::duration_cast<UsbAdapter::Duration>(Clock::now() - start);
        const auto handOver = [&] {
            for (End &end : ends)
                handOverDue(end, now);
        };
        if (ready <= 0) {
            handOver();
            continue;
        }
        if (fds.back().revents != 0)
            return;
        for (std::size_t from = 0; from < ends.size(); ++from) {
            if (!(fds[from].revents & POLLIN))
                continue;
            const ssize_t n = ::read(ends[from].master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            lastTraffic = Clock::now();
            if (isTap(from)) {
                tapWritten += n;
                continue;
            }
            const LineFraming sent = from == 0 ? lineFramingOf(ends[from].master) : before[from];
            // The master talks to every device, a device to the master; the listeners hear
            // both.
            for (std::size_t to = 0; to < ends.size(); ++to) {
                const bool device = to > 0 && to < devicesEnd;
                if (to == from || (from != 0 && device))
                    continue;
                const LineFraming received = lineFramingOf(ends[to].master);
                if (sent.valid && received.valid && !sent.matches(received)) {
                    ++garbled;
                    const std::vector<char> bytes = garble(std::size_t(n), sent, received);
                    pass(ends[to], bytes.data(), bytes.size(), now);
                } else if (isTap(to) && busParity != 'N') {
                    const std::vector<char> bytes = toListener(buffer, std::size_t(n), received);
                    pass(ends[to], bytes.data(), bytes.size(), now);
                } else {
                    pass(ends[to], buffer, std::size_t(n), now);
                }
            }
        }
        handOver();
    }
}

} // namespace zsim
