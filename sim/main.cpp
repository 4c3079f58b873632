// zemra-sim: one ZEMRA device as Modbus RTU slave on a serial port. See usage() in options.cpp.

#include "device_model.h"
#include "faults.h"
#include "line_timing.h"
#include "options.h"
#include "serial_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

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

std::string hex2(int value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string requestFields(const std::uint8_t *pdu, int length)
{
    std::string text = "fn=" + hex2(pdu[0]);
    if (length < 5)
        return text;
    const int first = (pdu[1] << 8) | pdu[2];
    const int second = (pdu[3] << 8) | pdu[4];
    switch (pdu[0]) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x0F:
    case 0x10:
        return text + " addr=" + std::to_string(first) + " qty=" + std::to_string(second);
    case 0x05:
    case 0x06:
        return text + " addr=" + std::to_string(first) + " value=" + std::to_string(second);
    default:
        return text;
    }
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

const char *parityName(char parity)
{
    return parity == 'E' ? "even" : parity == 'O' ? "odd" : "none";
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

// Puts bytes on the line from `at` on: all at once, or on a paced line one by one, each when
// its last bit would have crossed the line. Moves `at` past the last byte. Returns a signal
// that came meanwhile, or 0; -1 when the write failed.
int putOnLine(SerialLine &line, int signalFd, const std::vector<std::uint8_t> &bytes,
              Clock::time_point &at, const Options &options, int baud)
{
    if (!options.pace) {
        if (const int signal = sleepUntil(signalFd, at))
            return signal;
        at = std::max(at, Clock::now());
        return line.writeAll(bytes.data(), bytes.size()) ? 0 : -1;
    }
    const Clock::time_point start = at;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        at = start + lineTime(i + 1, baud, options.parity, options.stopBits);
        if (const int signal = sleepUntil(signalFd, at))
            return signal;
        if (!line.writeAll(&bytes[i], 1))
            return -1;
    }
    return 0;
}

int stop(int signal)
{
    emit(std::string("stop signal=") + (signal == SIGINT ? "INT" : "TERM"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "zemra-sim: %s\nTry 'zemra-sim --help'.\n", parsed.error.c_str());
        return 2;
    }
    const Options &options = *parsed.options;

    // Signals arrive through a descriptor, so that waiting for a request or sleeping
    // through an injected delay both end at once on SIGINT/SIGTERM.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::fprintf(stderr, "zemra-sim: signalfd: %s\n", std::strerror(errno));
        return 1;
    }

    // A paced line keeps its time only if the simulator runs when a byte is due; on a busy
    // machine an ordinary process can be held up for longer than the silence that ends a
    // frame. Real-time scheduling needs root; without it the pacing is as good as the load
    // allows.
    if (options.pace) {
        sched_param priority{};
        priority.sched_priority = 10;
        if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
            std::fprintf(stderr,
                         "zemra-sim: no real-time scheduling for --pace (%s); load may stretch "
                         "the line's timing\n",
                         std::strerror(errno));
    }

    SerialLine line;
    std::string error;
    if (!line.open(options.port, options.address, options.baud, options.parity, options.stopBits,
                   error)) {
        std::fprintf(stderr, "zemra-sim: %s\n", error.c_str());
        return 2;
    }

    const std::uint64_t seed = options.seed ? *options.seed : std::random_device{}();
    Device device(options.model, options.address, options.baud, options.motion);
    FaultPlan faults(options.faults, seed);
    const FaultParams &params = options.faultParams;

    emit("ready port=" + options.port + " model=" + modelName(options.model) +
         " address=" + std::to_string(options.address) + " baud=" + std::to_string(options.baud) +
         " parity=" + parityName(options.parity) +
         " stop-bits=" + std::to_string(options.stopBits) + " seed=" + std::to_string(seed));

    const auto start = Clock::now();
    int baud = options.baud; // the line's rate, which a settings write changes
    std::uint64_t requestNumber = 0;
    for (;;) {
        pollfd fds[2] = {{line.fd(), POLLIN, 0}, {signalFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "zemra-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == sizeof info)
                return stop(int(info.ssi_signo));
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            std::fprintf(stderr, "zemra-sim: %s: the line was closed\n", options.port.c_str());
            return 1;
        }
        if (!(fds[0].revents & POLLIN))
            continue;

        // The request's first byte is here; on a paced line the rest is still on its way.
        const Clock::time_point heard = Clock::now();
        std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
        const int length = line.receive(request);
        if (length < 0) {
            emit(std::string("bad-frame ") + (errno == EMBBADCRC   ? "crc"
                                              : errno == ETIMEDOUT ? "incomplete"
                                                                   : modbus_strerror(errno)));
            line.discardInput();
            continue;
        }
        if (length == 0) {
            emit("ignored slave=" + std::to_string(request[0]));
            continue;
        }
        const std::uint8_t *pdu = request + 1;
        const int pduLength = length - 3; // without the address byte and the CRC
        if (request[0] == 0) {
            emit("ignored broadcast fn=" + hex2(pdu[0]));
            continue;
        }

        ++requestNumber;
        const Clock::time_point received =
            options.pace
                ? heard + lineTime(std::size_t(length), baud, options.parity, options.stopBits)
                : heard;
        if (const int signal = sleepUntil(signalFd, received))
            return stop(signal);
        const std::int64_t micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        const FaultSet chosen = faults.choose(requestNumber).effective();
        std::vector<std::uint8_t> frame;
        std::string result;
        std::optional<NewSettings> newSettings;
        if (chosen.has(FaultKind::Exception)) {
            frame = line.exceptionAnswer(request, params.exceptionCode);
            result = "exception " + hex2(params.exceptionCode);
        } else {
            const Outcome outcome = device.handle(pdu, std::size_t(pduLength), micros);
            if (outcome.kind == Outcome::Kind::Exception) {
                frame = line.exceptionAnswer(request, outcome.exceptionCode);
                result = "exception " + hex2(outcome.exceptionCode);
            } else {
                const Coordinates c = device.coordinates(micros);
                const auto registers = device.holdingRegisters(micros);
                frame = line.answer(request, length, registers.data(), int(registers.size()),
                                    c.captured);
                switch (outcome.kind) {
                case Outcome::Kind::ArmSearch:
                    result = "answer arm";
                    break;
                case Outcome::Kind::Settings:
                    result = "answer settings";
                    newSettings = outcome.settings;
                    break;
                default:
                    result = pdu[0] == 0x01 ? "answer coil=" + std::to_string(c.captured ? 1 : 0)
                                            : "answer abs=" + std::to_string(c.absolute) +
                                                  " rel=" + std::to_string(c.relative) +
                                                  " ref=" + std::to_string(c.lastRefMark);
                    break;
                }
            }
        }

        const int ownAddress = request[0];
        Clock::time_point at = received + std::chrono::milliseconds(options.turnaroundMs);
        for (const Chunk &chunk : faults.shape(frame, chosen, params)) {
            at = std::max(at, Clock::now()) + std::chrono::milliseconds(chunk.waitMs);
            const int signal = putOnLine(line, signalFd, chunk.bytes, at, options, baud);
            if (signal > 0)
                return stop(signal);
            if (signal < 0) {
                std::fprintf(stderr, "zemra-sim: write: %s\n", std::strerror(errno));
                return 1;
            }
        }
        emit("req n=" + std::to_string(requestNumber) + " slave=" + std::to_string(ownAddress) +
             " " + requestFields(pdu, pduLength) + " t=" + seconds(heard - start) + " -> " +
             (chosen.empty() ? "" : "fault " + describe(chosen, params, ownAddress) + " | ") +
             result);

        // The answer has left at the old address and speed; only now does the device move.
        if (newSettings) {
            if (!line.reconfigure(newSettings->address, newSettings->baud, error)) {
                std::fprintf(stderr, "zemra-sim: %s\n", error.c_str());
                return 1;
            }
            baud = newSettings->baud;
            emit("settings address=" + std::to_string(newSettings->address) +
                 " baud=" + std::to_string(newSettings->baud) +
                 (newSettings->sensorBits ? " bits=" + std::to_string(*newSettings->sensorBits)
                                          : std::string()));
        }
    }
}
