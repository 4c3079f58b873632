#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zsim {

namespace {

std::optional<long long> parseInteger(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    // Decimal, or hexadecimal with 0x; a leading 0 is not octal here.
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    const bool hex =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (digits.empty() || digits[0] == '-' || digits[0] == '+')
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(digits.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || end == digits.c_str() + (hex ? 2 : 0))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<long long> parseRange(const std::string &text, long long low, long long high)
{
    const auto value = parseInteger(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

// A coordinate: a signed 32-bit value, or its bit pattern written as 0..0xFFFFFFFF.
std::optional<std::int32_t> parseCoordinate(const std::string &text)
{
    const auto value = parseRange(text, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::uint32_t>::max());
    if (!value)
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<Model> parseModel(const std::string &text)
{
    // The device's own names are Cyrillic (ЗЕМРА-А, ЗЕМРА-Б); Latin letters are accepted too.
    for (const char *name : {"A", "a", "А", "а", "ЗЕМРА-А"})
        if (text == name)
            return Model::A;
    for (const char *name : {"B", "b", "Б", "б", "ЗЕМРА-Б"})
        if (text == name)
            return Model::B;
    return std::nullopt;
}

struct FaultOption
{
    const char *name;
    FaultKind kind;
};

constexpr FaultOption faultOptions[] = {
    {"--no-answer", FaultKind::NoAnswer},
    {"--bad-crc", FaultKind::BadCrc},
    {"--other-address", FaultKind::OtherAddress},
    {"--exception", FaultKind::Exception},
    {"--split", FaultKind::Split},
    {"--delay", FaultKind::Delay},
    {"--garbage", FaultKind::Garbage},
    {"--burst", FaultKind::Burst},
};

} // namespace

const char *modelName(Model model)
{
    return model == Model::A ? "A" : "B";
}

ParseResult parseOptions(const std::vector<std::string> &args)
{
    ParseResult result;
    Options options;
    bool bitsGiven = false;
    bool fixed = false;
    bool speedGiven = false;

    auto fail = [&result](std::string message) {
        result.error = std::move(message);
        result.options.reset();
        return result;
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            const auto eq = name.find('=');
            if (eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        }
        if (name == "-h" || name == "--help") {
            result.help = true;
            return result;
        }
        if (name.empty() || name[0] != '-' || name == "-") {
            if (!options.port.empty())
                return fail("more than one port given: " + options.port + " and " + name);
            options.port = name;
            continue;
        }
        if (name == "--fixed") {
            if (inlineValue)
                return fail("--fixed takes no value");
            fixed = true;
            continue;
        }
        if (name == "--pace") {
            if (inlineValue)
                return fail("--pace takes no value");
            options.pace = true;
            continue;
        }

        // Every other option takes a value, as --name=value or --name value.
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size())
                return fail(name + " needs a value");
            value = args[++i];
        }
        const std::string bad = "bad value for " + name + ": '" + value + "'";

        if (name == "-a" || name == "--address") {
            const auto v = parseRange(value, 1, 247);
            if (!v)
                return fail(bad + " (1 to 247)");
            options.address = int(*v);
        } else if (name == "-b" || name == "--baud") {
            const auto v = parseRange(value, 50, 4000000);
            if (!v)
                return fail(bad + " (50 to 4000000)");
            options.baud = int(*v);
        } else if (name == "-p" || name == "--parity") {
            if (value == "none" || value == "N" || value == "n")
                options.parity = 'N';
            else if (value == "even" || value == "E" || value == "e")
                options.parity = 'E';
            else if (value == "odd" || value == "O" || value == "o")
                options.parity = 'O';
            else
                return fail(bad + " (none, even or odd)");
        } else if (name == "-s" || name == "--stop-bits") {
            const auto v = parseRange(value, 1, 2);
            if (!v)
                return fail(bad + " (1 or 2)");
            options.stopBits = int(*v);
        } else if (name == "-m" || name == "--model") {
            const auto v = parseModel(value);
            if (!v)
                return fail(bad + " (A or B, also А or Б)");
            options.model = *v;
        } else if (name == "--speed") {
            char *end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e9)
                return fail(bad + " (counts per second)");
            options.motion.speed = v;
            speedGiven = true;
        } else if (name == "--bits") {
            const auto v = parseRange(value, 1, MaxSensorBits);
            if (!v)
                return fail(bad + " (1 to 32)");
            options.motion.sensorBits = int(*v);
            bitsGiven = true;
        } else if (name == "--ref-every") {
            const auto v = parseRange(value, 0, std::numeric_limits<std::uint32_t>::max());
            if (!v)
                return fail(bad + " (0 to 4294967295 counts)");
            options.motion.refEvery = *v;
        } else if (name == "--absolute") {
            const auto v = parseCoordinate(value);
            if (!v)
                return fail(bad + " (a 32-bit value)");
            options.motion.start = *v;
        } else if (name == "--relative") {
            const auto v = parseCoordinate(value);
            if (!v)
                return fail(bad + " (a 32-bit value)");
            options.motion.relative = *v;
        } else if (name == "--ref-mark") {
            const auto v = parseCoordinate(value);
            if (!v)
                return fail(bad + " (a 32-bit value)");
            options.motion.refMark = *v;
        } else if (name == "--seed") {
            const auto v = parseRange(value, 0, std::numeric_limits<long long>::max());
            if (!v)
                return fail(bad + " (a number)");
            options.seed = std::uint64_t(*v);
        } else if (name == "--exception-code") {
            const auto v = parseRange(value, 1, 255);
            if (!v)
                return fail(bad + " (1 to 255)");
            options.faultParams.exceptionCode = int(*v);
        } else if (name == "--split-gap") {
            const auto v = parseRange(value, 0, 60000);
            if (!v)
                return fail(bad + " (0 to 60000 ms)");
            options.faultParams.splitGapMs = int(*v);
        } else if (name == "--delay-ms") {
            const auto v = parseRange(value, 0, 60000);
            if (!v)
                return fail(bad + " (0 to 60000 ms)");
            options.faultParams.delayMs = int(*v);
        } else if (name == "--turnaround") {
            const auto v = parseRange(value, 0, 60000);
            if (!v)
                return fail(bad + " (0 to 60000 ms)");
            options.turnaroundMs = int(*v);
        } else if (name == "--garbage-bytes") {
            const auto v = parseRange(value, 1, 4096);
            if (!v)
                return fail(bad + " (1 to 4096)");
            options.faultParams.garbageBytes = int(*v);
        } else if (name == "--burst-bytes") {
            const auto v = parseRange(value, 1, 65536);
            if (!v)
                return fail(bad + " (1 to 65536)");
            options.faultParams.burstBytes = int(*v);
        } else {
            bool isFault = false;
            for (const FaultOption &fault : faultOptions) {
                if (name != fault.name)
                    continue;
                const auto trigger = parseTrigger(value);
                if (!trigger)
                    return fail(bad + " (N, N@K, P% or a rate 0.0 to 1.0)");
                options.faults.push_back({fault.kind, *trigger});
                isFault = true;
            }
            if (!isFault)
                return fail("unknown option " + name);
        }
    }

    if (options.port.empty())
        return fail("no serial port given");
    if (bitsGiven && options.model != Model::B)
        return fail("--bits is the sensor width of model B (ЗЕМРА-Б)");
    if (fixed && speedGiven && options.motion.speed != 0)
        return fail("--fixed and a --speed other than 0 contradict each other");
    if (fixed)
        options.motion.speed = 0;
    result.options = options;
    return result;
}

std::string usage()
{
    return R"(Usage: zemra-sim [options] PORT

Plays one ZEMRA position-sensor interface device as a Modbus RTU slave on the serial
device PORT (a real port or a pseudo-terminal), 8 data bits, no flow control.

Line:
  -a, --address N      device address, 1..247 (1)
  -b, --baud N         speed in baud (9600); 28800 and 76800 are set through termios2
  -p, --parity P       none, even or odd (none)
  -s, --stop-bits N    1 or 2 (2)
  -m, --model M        A or B, also А or Б (A): register order and settings of ЗЕМРА-А/Б
  --pace               keep the line's timing, which a pseudo-terminal lacks: a request
                       counts as received only when its last byte would have arrived at the
                       baud rate and framing (start bit, 8 data bits, parity, stop bits), and
                       the answer goes out byte by byte at that rate
  --turnaround MS      the device starts its answer MS ms after the request's last byte (0)

Sensor:
  --speed C            counts per second, negative or 0 allowed (1000)
  --absolute V         absolute coordinate at start (0)
  --ref-every N        a reference mark at every multiple of N counts, 0 for none (10000)
  --ref-mark V         last reference mark before any capture (0)
  --relative V         report V as the relative coordinate instead of absolute - mark
  --bits N             ЗЕМРА-Б sensor width 1..32: the absolute coordinate wraps at 2^N (32)
  --fixed              no motion (speed 0); with --absolute/--relative/--ref-mark for tests
  V is a signed 32-bit number or its bit pattern in hex (0xFFFFFFFE is -2).

Registers:
  holding 0..5   absolute, relative, last reference mark; two registers each, each register
                 high byte first; ЗЕМРА-А low register first, ЗЕМРА-Б high register first
  coil 0         1 once the armed search has captured a reference mark
  write (fn 16) at 0, ЗЕМРА-А: 1 register = speed code (high byte) and address (low byte);
                 2 zero registers = arm the reference-mark search
  write (fn 16) at 0, ЗЕМРА-Б: 2 registers = speed code and address; sensor width
  speed codes: 0..4 = 19200, 28800, 38400, 57600, 76800; 6 = 9600
  A settings write is answered at the old address and speed, then the device moves to the
  new ones. Other functions: exception 01; other addresses or quantities: exception 02;
  bad values (speed code, address, width, a non-zero search write): exception 03.
  Broadcasts (address 0) are neither answered nor carried out.

Faults (WHEN: N = the first N requests, N@K = N requests from request K on,
P% or 0.P = each request with that probability; options may repeat):
  --no-answer WHEN     no answer (the request is still carried out)
  --bad-crc WHEN       the CRC's last byte inverted
  --other-address WHEN a valid answer from the next address (after 247: 1)
  --exception WHEN     exception answer instead, not carried out; --exception-code C (04)
  --split WHEN         answer in two writes; --split-gap MS between them (50)
  --delay WHEN         answer after --delay-ms MS (300)
  --garbage WHEN       --garbage-bytes N random bytes before the answer (4)
  --burst WHEN         --burst-bytes N random bytes instead of the answer (300)
  --seed S             seed for rates and random bytes (default: from the clock, printed)
  Requests are numbered from 1 as they reach this device's address. Faults combine; no
  answer and a burst replace the answer.

Output (stdout, one line per event, flushed at once):
  ready port=P model=A|B address=N baud=N parity=none|even|odd stop-bits=N seed=S
  req n=N slave=S fn=HH [addr=A qty=Q] t=T -> [fault KIND [k=v]... | ]RESULT
      T: when the request's first byte arrived, in seconds since start (to the microsecond)
      RESULT: answer abs=V rel=V ref=V   (fn 03)
              answer coil=0|1            (fn 01)
              answer arm                 (search armed)
              answer settings            (followed by a settings line)
              exception HH
      KIND: no-answer, burst bytes=N, exception code=HH, other-address slave=S,
            bad-crc, garbage bytes=N, split gap=MS, delay ms=MS
  settings address=N baud=N [bits=N]   the device now listens there
  ignored slave=S                      a frame for another slave
  ignored broadcast fn=HH
  bad-frame REASON                     a damaged or incomplete request, dropped
  stop signal=INT|TERM
  Errors go to stderr. Exit status: 0 after SIGINT/SIGTERM, 2 on bad options or a port
  that cannot be opened, 1 when the line fails later.
)";
}

} // namespace zsim
