// zemra-sim: one ZEMRA device as Modbus RTU slave on a serial port. See usage() in options.cpp.

#include "i18n/translations.h"
#include "sim/bus_master.h"
#include "sim/device_model.h"
#include "sim/faults.h"
#include "sim/line_timing.h"
#include "sim/options.h"
#include "sim/pty_link.h"
#include "sim/request.h"
#include "sim/serial_line.h"
#include "sim/speedline/speed_line.h"
#include "sim/speedline/usb_adapter.h"
#include "sim/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

using namespace zsim;

namespace {

using Clock = std::chrono::steady_clock;

// Tests read this through a pipe: every line leaves at once.
void emit(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A message on stderr, the program's name first.
void say(const QString &message)
{
    std::fputs(("zemra-sim: " + message + '\n').toUtf8().constData(), stderr);
}

// "12.345678": a time since start in seconds, to the microsecond.
std::string seconds(Clock::duration since)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / 1000000),
                  static_cast<long long>(micros % 1000000));
    return text;
}

// Waits until `deadline`, or less when SIGINT/SIGTERM arrives; returns the signal number or 0.
// ppoll takes nanoseconds: fine enough to pace bytes on a fast line, and an absolute deadline
// lets no delay add up from one byte to the next.
int sleepUntil(int signalFd, Clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        const timespec timeout{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
        pollfd p{signalFd, POLLIN, 0};
        if (::ppoll(&p, 1, &timeout, nullptr) > 0) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == sizeof info)
                return int(info.ssi_signo);
        }
    }
}

// Puts bytes on an unpaced line at `at`, all at once. Moves `at` to when they were written.
// Returns a signal that came meanwhile, or 0; -1 when the write failed.
int putOnLine(SerialLine &line, int signalFd, const std::vector<std::uint8_t> &bytes,
              Clock::time_point &at)
{
    if (const int signal = sleepUntil(signalFd, at))
        return signal;
    at = std::max(at, Clock::now());
    return line.writeAll(bytes.data(), bytes.size()) ? 0 : -1;
}

// Hands bytes over to the master as the line and the adapter at its end would, each
// delivery at its time counted from `start`. Returns a signal or 0; -1 when a write failed.
int deliver(SerialLine &line, int signalFd, const std::vector<Delivery> &deliveries,
            Clock::time_point start)
{
    for (const Delivery &delivery : deliveries) {
        if (const int signal = sleepUntil(signalFd, start + delivery.at))
            return signal;
        if (!line.writeAll(delivery.bytes.data(), delivery.bytes.size()))
            return -1;
    }
    return 0;
}

// On a paced line: the echo of the request (when the master's end echoes), each byte when
// it has crossed the line from `heard` on, then the answer's chunks, the first after the
// turnaround, each byte when its last bit has crossed the line.
std::vector<TimedByte> pacedTraffic(const std::uint8_t *request, int length,
                                    Clock::time_point heard, Clock::time_point received,
                                    const std::vector<Chunk> &chunks, Clock::time_point start,
                                    const Options &options, int baud)
{
    const auto wire = [&](std::size_t count) {
        return lineTime(count, baud, options.parity, options.stopBits);
    };
    std::vector<TimedByte> traffic;
    if (options.echo) {
        for (int i = 0; i < length; ++i)
            traffic.push_back({heard - start + wire(std::size_t(i) + 1), request[i]});
    }
    auto at = std::chrono::nanoseconds(received - start) +
              std::chrono::milliseconds(options.turnaroundMs);
    for (const Chunk &chunk : chunks) {
        at += std::chrono::milliseconds(chunk.waitMs);
        for (std::size_t i = 0; i < chunk.bytes.size(); ++i)
            traffic.push_back({at + wire(i + 1), chunk.bytes[i]});
        at += wire(chunk.bytes.size());
    }
    return traffic;
}

// SIGINT and SIGTERM arrive through a descriptor, so that waiting for a request or sleeping
// through an injected delay both end at once on them. -1 on failure.
int stopSignalDescriptor()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

// A paced line keeps its time only if the simulator runs when a byte is due; on a busy
// machine an ordinary process can be held up for longer than the silence that ends a frame.
// Real-time scheduling needs root; without it the pacing is as good as the load allows.
void askRealTimeScheduling()
{
    sched_param priority{};
    priority.sched_priority = 10;
    if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
        say(Text::tr("no real-time scheduling for --pace (%1); load may stretch the line's "
                     "timing")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

int stop(int signal)
{
    emit(std::string("stop signal=") + (signal == SIGINT ? "INT" : "TERM"));
    return 0;
}

// --help, --version or a refused command line: what is said, and the exit status.
int answerWithoutRunning(const ParseResult &parsed)
{
    if (parsed.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    say(QString::fromStdString(parsed.error));
    std::fputs(Text::tr("Try 'zemra-sim --help'.\n").toUtf8().constData(), stderr);
    return 2;
}

// --pty and --poll: the simulator's own bus, a speed line with the device on one end. --pty
// gives the master's end a name; --listen adds a listener's end for each path; --poll puts
// the simulator's own master on the master's end in place of --pty's link.
struct OwnBus
{
    std::unique_ptr<SpeedLine> line;
    PtyLink ptyLink;
    std::vector<PtyLink> listenLinks;

    // The relay thread starts here: after the stop signals are blocked, so that they still
    // reach the descriptor alone.
    bool make(const Options &options, std::string &error)
    {
        line = std::make_unique<SpeedLine>(1, 0, options.listen.empty() ? -1 : 0, 'N',
                                           int(options.listen.size()));
        if (!line->isValid()) {
            error = line->errorString();
            return false;
        }
        listenLinks = std::vector<PtyLink>(options.listen.size());
        bool linked = options.pty.empty() || ptyLink.create(options.pty, line->masterPath(), error);
        for (std::size_t i = 0; linked && i < listenLinks.size(); ++i)
            linked = listenLinks[i].create(options.listen[i], line->tapPath(int(i)), error);
        return linked;
    }
};

// The name the ready line and the messages give the port: the one the master opens, or with
// --poll the first listener's.
const std::string &portNameOf(const Options &options)
{
    return !options.pty.empty() ? options.pty
           : options.pollMs > 0 ? options.listen.front()
                                : options.port;
}

std::string readyLine(const Options &options, std::uint64_t seed)
{
    return "ready port=" + portNameOf(options) + " model=" + modelLetter(options.model) +
           " address=" + std::to_string(options.address) + " baud=" + std::to_string(options.baud) +
           " parity=" + parityName(options.parity) +
           " stop-bits=" + std::to_string(options.stopBits) + " seed=" + std::to_string(seed);
}

// The device on its open line, serving requests until a stop signal or a failure.
class Simulator
{
public:
    Simulator(const Options &options, int signalFd, SerialLine &line, std::uint64_t seed)
        : options_(options), signalFd_(signalFd), line_(line),
          device_(options.model, options.address, options.baud, options.motion),
          faults_(options.faults, seed), baud_(options.baud)
    {
    }

    // The exit status: 0 after a stop signal, 1 when the line fails.
    int run()
    {
        start_ = Clock::now();
        // --wall-clock: the times go on from the system clock's reading at the start, steadily.
        origin_ = options_.wallClock ? std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                     : Clock::duration::zero();
        for (;;)
            if (const std::optional<int> status = wake())
                return *status;
    }

private:
    // Each step returns the exit status when the run ends there, none while it goes on.

    // One wait on the line and the stop signals, and what came.
    std::optional<int> wake()
    {
        pollfd fds[2] = {{line_.fd(), POLLIN, 0}, {signalFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                return std::nullopt;
            say(QStringLiteral("poll: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd_, &info, sizeof info) == sizeof info)
                return stop(int(info.ssi_signo));
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            say(Text::tr("%1: the line was closed")
                    .arg(QString::fromStdString(portNameOf(options_))));
            return 1;
        }
        if (!(fds[0].revents & POLLIN))
            return std::nullopt;
        return takeFrame();
    }

    // The frame whose first byte is here (on a paced line the rest is still on its way):
    // dropped, ignored, or this device's request.
    std::optional<int> takeFrame()
    {
        const Clock::time_point heard = Clock::now();
        std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
        const int length = line_.receive(request);
        if (length < 0) {
            emit(std::string("bad-frame ") + (errno == EMBBADCRC   ? "crc"
                                              : errno == ETIMEDOUT ? "incomplete"
                                                                   : modbus_strerror(errno)));
            line_.discardInput();
            return std::nullopt;
        }
        if (length == 0) {
            emit("ignored slave=" + std::to_string(request[0]));
            return std::nullopt;
        }
        if (request[0] == 0) {
            emit("ignored broadcast fn=" + hex2(request[1]));
            return std::nullopt;
        }
        return serve(request, length, heard);
    }

    // Carries the request out, once it has wholly arrived, and answers it.
    std::optional<int> serve(const std::uint8_t *request, int length, Clock::time_point heard)
    {
        ++requestNumber_;
        const Clock::time_point received =
            options_.pace
                ? heard + lineTime(std::size_t(length), baud_, options_.parity, options_.stopBits)
                : heard;
        if (const int signal = sleepUntil(signalFd_, received))
            return stop(signal);
        const std::int64_t micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
        const Handled handled = handleRequest(request, length, requestNumber_, micros,
                                              seconds(origin_ + (heard - start_)), device_, faults_,
                                              options_.faultParams, line_.encoder());
        const int signal = options_.pace ? sendPaced(request, length, heard, received, handled)
                                         : sendAtOnce(request, length, received, handled);
        if (signal > 0)
            return stop(signal);
        if (signal < 0) {
            say(QStringLiteral("write: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return 1;
        }
        emit(handled.logLine);
        // The answer has left at the old address and speed; only now does the device move.
        if (handled.newSettings)
            return moveTo(*handled.newSettings);
        return std::nullopt;
    }

    // The echo and the answer, each byte when it has crossed the line and the adapter at the
    // master's end hands it over. Returns a signal or 0; -1 when a write failed.
    int sendPaced(const std::uint8_t *request, int length, Clock::time_point heard,
                  Clock::time_point received, const Handled &handled)
    {
        const std::vector<TimedByte> traffic =
            pacedTraffic(request, length, heard, received, handled.chunks, start_, options_, baud_);
        return deliver(
            line_, signalFd_,
            adapterDeliveries(traffic, std::chrono::milliseconds(options_.adapterLatencyMs)),
            start_);
    }

    // On an unpaced line: the echo at once, each chunk of the answer all at once after its
    // wait. Returns a signal or 0; -1 when a write failed.
    int sendAtOnce(const std::uint8_t *request, int length, Clock::time_point received,
                   const Handled &handled)
    {
        int signal = 0;
        Clock::time_point at = received;
        if (options_.echo)
            signal = putOnLine(line_, signalFd_,
                               std::vector<std::uint8_t>(request, request + length), at);
        at += std::chrono::milliseconds(options_.turnaroundMs);
        for (auto chunk = handled.chunks.begin(); signal == 0 && chunk != handled.chunks.end();
             ++chunk) {
            at = std::max(at, Clock::now()) + std::chrono::milliseconds(chunk->waitMs);
            signal = putOnLine(line_, signalFd_, chunk->bytes, at);
        }
        return signal;
    }

    // The line to the settings a write has given the device.
    std::optional<int> moveTo(const NewSettings &settings)
    {
        std::string error;
        if (!line_.reconfigure(settings.address, settings.baud, error)) {
            say(QString::fromStdString(error));
            return 1;
        }
        baud_ = settings.baud;
        emit("settings address=" + std::to_string(settings.address) +
             " baud=" + std::to_string(settings.baud) +
             (settings.sensorBits ? " bits=" + std::to_string(*settings.sensorBits)
                                  : std::string()));
        return std::nullopt;
    }

    const Options &options_;
    const int signalFd_;
    SerialLine &line_;
    Device device_;
    FaultPlan faults_;
    int baud_; // the line's rate, which a settings write changes
    std::uint64_t requestNumber_ = 0;
    Clock::time_point start_;
    Clock::duration origin_{};
};

} // namespace

int main(int argc, char **argv)
{
    // Only for the translation of the messages and the help: the simulator runs no event loop.
    QCoreApplication app(argc, argv);
    i18n::installTranslation(QStringLiteral("zemra-sim"));

    const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options)
        return answerWithoutRunning(parsed);
    const Options &options = *parsed.options;

    const int signalFd = stopSignalDescriptor();
    if (signalFd < 0) {
        say(QStringLiteral("signalfd: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    if (options.pace)
        askRealTimeScheduling();

    std::string port = options.port;
    OwnBus bus;
    std::string error;
    if (!options.pty.empty() || options.pollMs > 0) {
        if (!bus.make(options, error)) {
            say(QString::fromStdString(error));
            return 2;
        }
        port = bus.line->devicePath();
        if (options.parity != 'N')
            say(Text::tr("a pseudo-terminal keeps no parity: the master's parity is not "
                         "checked on --pty"));
    }

    SerialLine line;
    if (!line.open(port, options.address, options.baud, options.parity, options.stopBits, error)) {
        say(QString::fromStdString(error));
        return 2;
    }
    // The master starts once the device listens, so that its first poll is answered.
    BusMaster master;
    if (options.pollMs > 0 && !master.start(bus.line->masterPath(), options.address, options.baud,
                                            options.stopBits, options.pollMs, error)) {
        say(QString::fromStdString(error));
        return 2;
    }

    const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
    Simulator simulator(options, signalFd, line, seed);
    emit(readyLine(options, seed));
    return simulator.run();
}
