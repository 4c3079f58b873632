/*
 * Turns the command line into an Options value or a one-line refusal, and builds the help text.
 * One table drives it: each row holds an option's names, a hint for refusals and a function that
 * checks and stores the value, and getopt_long's own tables are derived from those rows.
 * parseOptions reads the options, then takes the port, then checks the combinations; these steps
 * report by string, where an empty one means success and the first refusal ends the work. They
 * share a Parsing value and getopt's global optind, which says where the port begins, so two
 * parses must not run at the same time.
 */
#include "sim/options.h"

#include "device/frames.h"
#include "device/integer_range.h"
#include "device/line_values.h"
#include "sim/text.h"
#include "zemra_version.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <iterator>
#include <limits>

namespace zsim {

namespace {

// The sign is taken off first and put back at the end, so that it can stand before a hexadecimal
// prefix: "-0x10" leaves "0x10", strtoll reads "10" in base 16 as 16, and the result is -16. The
// smallest result is therefore -9223372036854775807, since the magnitude must itself fit a long
// long.
std::optional<long long> parseInteger(const std::string &text)
{
    if (text.empty())
        return std::nullopt;
    // Decimal, or hexadecimal with 0x; a leading 0 is not octal here.
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // More than two characters are needed, so a bare "0x" counts as decimal; strtoll then stops at
    // the x and the text is refused below.
    const bool hex =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    // strtoll would take a sign of its own, and "--5" would come out as 5. A leading plus is
    // refused for the same reason.
    if (digits.empty() || digits[0] == '-' || digits[0] == '+')
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like a failure here.
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(digits.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
    // The whole text must have been used: "12ab" stops at the a and is refused rather than read as
    // 12.
    if (errno != 0 || *end != '\0' || end == digits.c_str() + (hex ? 2 : 0))
        return std::nullopt;
    return negative ? -value : value;
}

// A coordinate: a signed 32-bit value, or its bit pattern written as 0..0xFFFFFFFF.
std::optional<std::int32_t> parseCoordinate(const std::string &text)
{
    // The range spans both notations, -2147483648 to 4294967295, which no 32-bit type holds; hence
    // the check is made in long long, before any narrowing.
    const auto value = withinRange(parseInteger(text), {std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::uint32_t>::max()});
    if (!value)
        return std::nullopt;
    // The conversion to unsigned works modulo 2^32, so both notations meet in one bit pattern:
    // 4294967294 and -2 both become 0xFFFFFFFE, which is -2 as a signed value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

// libmodbus's parity letters, in the order of Parity (device/line_values.h).
constexpr char parityLetters[] = {'N', 'E', 'O'};

// libmodbus's parity letter: N, E or O.
std::optional<char> parseParity(const std::string &text)
{
    // The leading :: matters: without it the name would find this very function, which would call
    // itself without end.
    const std::optional<Parity> parity = ::parseParity(text);
    if (!parity)
        return std::nullopt;
    // The enumerator serves as the index, so a change to the order of Parity needs the same change
    // in parityLetters. parityName relies on that order in the other direction.
    return parityLetters[static_cast<int>(*parity)];
}

// What the options set while the command line is read; the cross-checks come at the end.
struct Parsing
{
    // Filled row by row while reading. After a refusal it is dropped whole, so a setter may leave
    // it half changed when it returns false.
    Options options;
    bool help = false;
    bool version = false;
    // Records that --bits was on the command line, which the stored width alone cannot show.
    // crossCheck needs it because --model may come after --bits.
    bool bitsGiven = false;
    // Only noted here; parseOptions sets the speed to 0 after the checks, so --fixed works the
    // same before or after --speed.
    bool fixed = false;
    bool speedGiven = false;
};

// Takes an option's value (empty for a flag); false when the value is refused.
using Apply = bool (*)(Parsing &, const std::string &value);

// The apply member is a plain function pointer, so the rows can hold only lambdas without captures
// or functions such as the addFault instances; what they change must come through the Parsing
// argument.
struct OptionEntry
{
    const char *name; // the long name, without the dashes
    char shortName;   // 0: long form only
    bool takesValue;
    const char *accepted; // said after a refused value
    Apply apply;
};

// Leaves target untouched on a refusal. The cast to T is not checked, so the low and high given in
// a table row must both fit the type of the field.
template <typename T>
bool setInRange(T &target, const std::string &text, long long low, long long high)
{
    const auto value = withinRange(parseInteger(text), {low, high});
    if (value)
        target = T(*value);
    return bool(value);
}

// Like setInRange, but for the two notations of a coordinate. It assigns without a cast, so T must
// be a type that takes a std::int32_t.
template <typename T> bool setCoordinate(T &target, const std::string &text)
{
    const auto value = parseCoordinate(text);
    if (value)
        target = *value;
    return bool(value);
}

// The kind is a template argument, so that each instance has the plain signature Apply asks for.
// Every accepted use appends an entry, so a repeated option adds a trigger instead of replacing
// the earlier one.
template <FaultKind Kind> bool addFault(Parsing &p, const std::string &text)
{
    const auto trigger = parseTrigger(text);
    if (trigger)
        p.options.faults.push_back({Kind, *trigger});
    return bool(trigger);
}

// QT_TRANSLATE_NOOP only marks the literal for the translation tools and leaves it as it is, which
// suits a constant table; valueRefusal has it translated when it is needed.
constexpr const char *Coordinate = QT_TRANSLATE_NOOP("zemra_sim", "a 32-bit value");
// Shared by the fault rows, whose values all go through parseTrigger.
constexpr const char *When = QT_TRANSLATE_NOOP("zemra_sim", "N, N@K, N/M, P% or a rate 0.0 to 1.0");

// Every option of the command line, one row each; usage() explains them all.
const OptionEntry optionTable[] = {
    {"help", 'h', false, "", [](Parsing &p, const std::string &) { return p.help = true; }},
    {"version", 0, false, "", [](Parsing &p, const std::string &) { return p.version = true; }},
    // Line
    {"address", 'a', true, QT_TRANSLATE_NOOP("zemra_sim", "1 to 247"),
     [](Parsing &p, const std::string &v) { return setInRange(p.options.address, v, 1, 247); }},
    {"baud", 'b', true, QT_TRANSLATE_NOOP("zemra_sim", "50 to 4000000"),
     [](Parsing &p, const std::string &v) { return setInRange(p.options.baud, v, 50, 4000000); }},
    {"parity", 'p', true, QT_TRANSLATE_NOOP("zemra_sim", "none, even or odd"),
     [](Parsing &p, const std::string &v) {
         // Finds the function above, not the global one, so what is stored is a letter: "even"
         // ends up as 'E'.
         const auto parity = parseParity(v);
         if (parity)
             p.options.parity = *parity;
         return bool(parity);
     }},
    {"stop-bits", 's', true, QT_TRANSLATE_NOOP("zemra_sim", "1 or 2"),
     [](Parsing &p, const std::string &v) { return setInRange(p.options.stopBits, v, 1, 2); }},
    {"pty", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "a path for the pseudo-terminal"),
     [](Parsing &p, const std::string &v) {
         // An empty path, as in "--pty=", has to be refused because crossCheck takes an empty pty
         // to mean that the option was not given. A repeated --pty replaces the path.
         p.options.pty = v;
         return !v.empty();
     }},
    {"listen", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "a path for the listening end"),
     [](Parsing &p, const std::string &v) {
         // Appends, so each --listen adds one more end. An empty path is stored for a moment, but
         // the refusal discards the options with it.
         p.options.listen.push_back(v);
         return !v.empty();
     }},
    {"poll", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "10 to 10000 ms"),
     [](Parsing &p, const std::string &v) { return setInRange(p.options.pollMs, v, 10, 10000); }},
    {"model", 'm', true, QT_TRANSLATE_NOOP("zemra_sim", "A or B, also А or Б"),
     [](Parsing &p, const std::string &v) {
         const auto model = parseModel(v);
         if (model)
             p.options.model = *model;
         return bool(model);
     }},
    // Sensor
    {"speed", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "counts per second"),
     [](Parsing &p, const std::string &v) {
         char *end = nullptr;
         const double speed = std::strtod(v.c_str(), &end);
         // An empty text needs its own test, since strtod then leaves end on the terminating zero.
         // strtod also reads "inf" and "nan", and turns "1e999" into infinity; isfinite stops
         // these. A value such as "1e3" is fine and means 1000.
         if (v.empty() || *end != '\0' || !std::isfinite(speed) || std::fabs(speed) > 1e9)
             return false;
         p.options.motion.speed = speed;
         // The assignment yields true, which doubles as the row's "accepted"; the flag rows use
         // the same idiom.
         return p.speedGiven = true;
     }},
    {"bits", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "1 to 32"),
     [](Parsing &p, const std::string &v) {
         // MaxSensorBits is the real limit, while the hint in this row spells out 32, so the two
         // have to be changed together.
         return p.bitsGiven = setInRange(p.options.motion.sensorBits, v, 1, MaxSensorBits);
     }},
    {"ref-every", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "0 to 4294967295 counts"),
     [](Parsing &p, const std::string &v) {
         return setInRange(p.options.motion.refEvery, v, 0,
                           std::numeric_limits<std::uint32_t>::max());
     }},
    {"absolute", 0, true, Coordinate,
     [](Parsing &p, const std::string &v) { return setCoordinate(p.options.motion.start, v); }},
    {"relative", 0, true, Coordinate,
     [](Parsing &p, const std::string &v) { return setCoordinate(p.options.motion.relative, v); }},
    {"ref-mark", 0, true, Coordinate,
     [](Parsing &p, const std::string &v) { return setCoordinate(p.options.motion.refMark, v); }},
    {"fixed", 0, false, "", [](Parsing &p, const std::string &) { return p.fixed = true; }},
    // Line timing
    {"pace", 0, false, "", [](Parsing &p, const std::string &) { return p.options.pace = true; }},
    {"turnaround", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "0 to 60000 ms"),
     [](Parsing &p, const std::string &v) {
         return setInRange(p.options.turnaroundMs, v, 0, 60000);
     }},
    {"adapter-latency", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "1 to 255 ms"),
     [](Parsing &p, const std::string &v) {
         if (!setInRange(p.options.adapterLatencyMs, v, 1, 255))
             return false;
         // The chunks only make sense on a line that keeps its timing.
         return p.options.pace = true;
     }},
    {"echo", 0, false, "", [](Parsing &p, const std::string &) { return p.options.echo = true; }},
    {"wall-clock", 0, false, "",
     [](Parsing &p, const std::string &) { return p.options.wallClock = true; }},
    // Faults and their parameters
    {"no-answer", 0, true, When, addFault<FaultKind::NoAnswer>},
    {"bad-crc", 0, true, When, addFault<FaultKind::BadCrc>},
    {"other-address", 0, true, When, addFault<FaultKind::OtherAddress>},
    {"exception", 0, true, When, addFault<FaultKind::Exception>},
    {"split", 0, true, When, addFault<FaultKind::Split>},
    {"delay", 0, true, When, addFault<FaultKind::Delay>},
    {"garbage", 0, true, When, addFault<FaultKind::Garbage>},
    {"trailing", 0, true, When, addFault<FaultKind::Trailing>},
    {"burst", 0, true, When, addFault<FaultKind::Burst>},
    {"exception-code", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "1 to 255"),
     [](Parsing &p, const std::string &v) {
         // Numbers go through parseInteger, so "0x0B" and "11" give the same code, and "010" is
         // ten, not eight.
         return setInRange(p.options.faultParams.exceptionCode, v, 1, 255);
     }},
    {"split-gap", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "0 to 60000 ms"),
     [](Parsing &p, const std::string &v) {
         return setInRange(p.options.faultParams.splitGapMs, v, 0, 60000);
     }},
    {"delay-ms", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "0 to 60000 ms"),
     [](Parsing &p, const std::string &v) {
         return setInRange(p.options.faultParams.delayMs, v, 0, 60000);
     }},
    {"garbage-bytes", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "1 to 4096"),
     [](Parsing &p, const std::string &v) {
         return setInRange(p.options.faultParams.garbageBytes, v, 1, 4096);
     }},
    {"trailing-byte", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "0 to 255"),
     [](Parsing &p, const std::string &v) {
         return setInRange(p.options.faultParams.trailingByte, v, 0, 255);
     }},
    {"burst-bytes", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "1 to 65536"),
     [](Parsing &p, const std::string &v) {
         return setInRange(p.options.faultParams.burstBytes, v, 1, 65536);
     }},
    {"seed", 0, true, QT_TRANSLATE_NOOP("zemra_sim", "a number"),
     [](Parsing &p, const std::string &v) {
         std::uint64_t seed = 0;
         // The upper limit is that of long long, because parseInteger works in that type: a seed
         // above 9223372036854775807 is refused although std::uint64_t could hold it.
         const bool ok = setInRange(seed, v, 0, std::numeric_limits<long long>::max());
         if (ok)
             p.options.seed = seed;
         return ok;
     }},
};

// Lies above every letter and above the '?' and ':' that getopt returns, so the codes cannot
// collide. For instance --version is row 1 and gets 257, --pty is row 6 and gets 262.
constexpr int FirstLongOnly = 256; // getopt's code of a long-only option: this + its row

// The message for getopt's refusal of the argument it stopped at, worded as GNU tools word it.
std::string refusal(int code, int missingValueOf, const char *argument)
{
    const std::string text = argument ? argument : "";
    // A test for a leading "--": rfind with position 0 can match only at the start.
    const bool longForm = text.rfind("--", 0) == 0;
    // Cuts off an attached value, so "--foo=3" is reported as "--foo". Without an equals sign find
    // gives npos and substr keeps the whole text.
    const std::string name = text.substr(0, text.find('='));
    // getopt returns ':' rather than '?' for a missing value because the short option string
    // begins with a colon.
    if (code == ':') {
        if (longForm)
            return Text::tr("option '%1' requires an argument")
                .arg(QString::fromStdString(name))
                .toStdString();
        return Text::tr("option requires an argument -- '%1'")
            .arg(QLatin1Char(char(missingValueOf)))
            .toStdString();
    }
    // The GNU getopt_long leaves optopt at 0 for a long name it cannot resolve, and for a known
    // long option puts its code there. The two can be told apart only because no code in
    // GetoptTable is 0.
    if (missingValueOf == 0) {
        // An unknown long option, or an abbreviation of more than one.
        std::string candidates;
        int matches = 0;
        // getopt does not say which names an abbreviation fits, so the prefix is compared again
        // with each row: "--ref" collects "--ref-every --ref-mark". The substr(2) drops the
        // dashes, which the table's names lack.
        for (const OptionEntry &entry : optionTable) {
            if (std::string(entry.name).rfind(name.substr(2), 0) == 0) {
                candidates += std::string(matches++ ? " " : "") + "--" + entry.name;
            }
        }
        // A single match does not get here, as getopt_long accepts an abbreviation that fits only
        // one name. What is left is several names or none.
        if (matches > 1)
            return Text::tr("option '%1' is ambiguous; possibilities: %2")
                .arg(QString::fromStdString(name), QString::fromStdString(candidates))
                .toStdString();
        return Text::tr("unrecognized option '%1'").arg(QString::fromStdString(name)).toStdString();
    }
    // The name was known, so the trouble is a value attached to a flag, as in "--pace=1".
    if (longForm)
        return Text::tr("option '%1' doesn't allow an argument")
            .arg(QString::fromStdString(name))
            .toStdString();
    return Text::tr("invalid option -- '%1'").arg(QLatin1Char(char(missingValueOf))).toStdString();
}

// The arguments as getopt_long reads them: a C argument vector, whose order it changes
// (options first, then the port, so that options may follow it).
struct ArgumentVector
{
    // Owns the characters that argv points to, so it must not grow or change once the constructor
    // has taken the pointers.
    std::vector<std::string> storage;
    std::vector<char *> argv;

    // The program name fills argv[0], which getopt skips; the real arguments start at index 1.
    explicit ArgumentVector(const std::vector<std::string> &args) : storage{"zemra-sim"}
    {
        // All strings go in before the first pointer is taken, since a reallocation of the vector
        // would leave earlier pointers dangling.
        storage.insert(storage.end(), args.begin(), args.end());
        for (std::string &arg : storage)
            argv.push_back(arg.data());
        // A C argument vector ends with a null pointer; argc() leaves it out of the count.
        argv.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector &) = delete; // argv points into storage
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    int argc() const { return int(argv.size()) - 1; }
};

// The option table as getopt_long takes it: the long options and the short letters.
struct GetoptTable
{
    // The entries borrow their names from the string literals in optionTable, so nothing here has
    // to be freed.
    std::vector<option> longOptions;
    std::string shortOptions = ":"; // ':' reports a missing value apart from an unknown option

    GetoptTable()
    {
        for (std::size_t row = 0; row < std::size(optionTable); ++row) {
            const OptionEntry &entry = optionTable[row];
            // An option with a letter uses that letter as the code of its long form too, so -a and
            // --address both lead to the same row. The others get a code from their position,
            // which rowOf turns back into the row.
            const int code = entry.shortName ? entry.shortName : FirstLongOnly + int(row);
            longOptions.push_back(
                {entry.name, entry.takesValue ? required_argument : no_argument, nullptr, code});
            // A colon after the letter tells getopt that a value follows. With the present table
            // the string comes to ":ha:b:p:s:m:".
            if (entry.shortName)
                shortOptions += std::string(1, entry.shortName) + (entry.takesValue ? ":" : "");
        }
        // getopt_long is given no length and stops at this all-zero entry.
        longOptions.push_back({nullptr, 0, nullptr, 0});
    }
};

// The row of the option that getopt_long returned code for.
const OptionEntry &rowOf(int code)
{
    // Expects a code that GetoptTable handed out; readOptions deals with -1, '?' and ':' before
    // calling. That is why the search below can dereference its result without comparing it with
    // the end.
    if (code >= FirstLongOnly)
        return optionTable[code - FirstLongOnly];
    return *std::find_if(std::begin(optionTable), std::end(optionTable),
                         [code](const OptionEntry &entry) { return entry.shortName == code; });
}

// The refusal of a value that row does not take, the option named as it was given.
std::string valueRefusal(const OptionEntry &row, bool longForm, const std::string &value)
{
    // Uses the table's name, so an abbreviation is written out: "--bau 7" is refused as --baud.
    const std::string name =
        longForm ? std::string("--") + row.name : std::string("-") + row.shortName;
    // The three texts go into one arg() call, which replaces all the places at once. In chained
    // calls a value containing "%3" would itself be filled in by the next one.
    return Text::tr("bad value for %1: '%2' (%3)")
        .arg(QString::fromStdString(name), QString::fromStdString(value), Text::tr(row.accepted))
        .toStdString();
}

// Reads the options into p up to the end of the arguments, or to --help or --version, which
// end the reading at once. Returns the refusal, or "".
std::string readOptions(Parsing &p, ArgumentVector &arguments)
{
    const GetoptTable table;
    optind = 0; // a fresh scan: 0 also resets getopt's hidden state
    opterr = 0; // the messages are ours, in `error`
    for (;;) {
        // getopt_long sets this only for a long option, so it has to start at -1 in each round;
        // otherwise a short option after a long one would be reported in its long form.
        int longIndex = -1;
        const int code =
            getopt_long(arguments.argc(), arguments.argv.data(), table.shortOptions.c_str(),
                        table.longOptions.data(), &longIndex);
        // The GNU version has by now moved the options to the front, and optind is the index of
        // the first argument left over, which parseOptions hands to takePort.
        if (code == -1)
            return {};
        if (code == '?' || code == ':')
            return refusal(code, optopt, arguments.argv[optind - 1]);
        const OptionEntry &row = rowOf(code);
        // optarg is null for a flag, and a std::string must not be built from a null pointer.
        const std::string value = optarg ? optarg : "";
        if (!row.apply(p, value))
            return valueRefusal(row, longIndex >= 0, value);
        // Later arguments are not looked at: "--help --bogus" gives the help, while "--bogus
        // --help" is refused at the first one.
        if (p.help || p.version)
            return {};
    }
}

// The port among the arguments left from first on, into options; returns the refusal, or "".
std::string takePort(Options &options, const ArgumentVector &arguments, int first)
{
    for (int i = first; i < arguments.argc(); ++i) {
        // A port that is not empty means that one was already taken, so with "a b" the first is
        // stored and the second refused, both named in the message.
        if (!options.port.empty())
            return Text::tr("more than one port given: %1 and %2")
                .arg(QString::fromStdString(options.port),
                     QString::fromLocal8Bit(arguments.argv[std::size_t(i)]))
                .toStdString();
        options.port = arguments.argv[std::size_t(i)];
    }
    return {};
}

// The refusals that need the whole command line: where the bus comes from, and what the
// model and the motion allow. "" when the options hold together.
std::string crossCheck(const Parsing &p)
{
    // The smallest --poll accepted is 10, so 0 below means that it was not given; likewise an
    // empty pty, port or listen stands for an absent one. The order of the tests decides the
    // message: --listen alone is told that it needs a bus, not that the port is missing.
    const Options &options = p.options;
    // With its own master the simulator drives the whole bus; another master on it would
    // talk over that one.
    if (options.pollMs > 0 && (!options.pty.empty() || !options.port.empty()))
        return Text::tr("--poll makes the simulator the bus's master: leave out PORT and "
                        "--pty, and listen with --listen PATH")
            .toStdString();
    if (options.pollMs > 0 && options.listen.empty())
        return Text::tr("--poll needs --listen PATH, where its exchanges can be heard")
            .toStdString();
    if (!options.listen.empty() && options.pty.empty() && options.pollMs == 0)
        return Text::tr("--listen needs the simulator's own bus: --pty PATH or --poll MS")
            .toStdString();
    // A polling simulator with either of these was turned away by the first test, so here only the
    // plain conflict of PORT and --pty is left.
    if (!options.pty.empty() && !options.port.empty())
        return Text::tr("--pty makes the port: give either PORT or --pty PATH, not %1 as "
                        "well")
            .arg(QString::fromStdString(options.port))
            .toStdString();
    if (options.port.empty() && options.pty.empty() && options.pollMs == 0)
        return Text::tr("no serial port given (PORT, or --pty PATH to make one)").toStdString();
    // Checked here and not in the option's row, so that "--bits 12 --model B" is as good as the
    // other order.
    if (p.bitsGiven && options.model != ModelB)
        return Text::tr("--bits is the sensor width of model B (ЗЕМРА-Б)").toStdString();
    // "--fixed --speed 0" passes, as the two agree. The speed must still be the one typed, which
    // is why parseOptions applies --fixed only after this function.
    if (p.fixed && p.speedGiven && options.motion.speed != 0)
        return Text::tr("--fixed and a --speed other than 0 contradict each other").toStdString();
    return {};
}

// The sections of --help, in their order. The first: how to call the simulator and how its
// options are written.
QString usageHead()
{
    // Each tr() call is a separate text to translate, so a change in one leaves the translations
    // of the others valid. The blank line that closes a section separates it from the next when
    // usage() joins them.
    return Text::tr(R"(Usage: zemra-sim [options] PORT
  or:  zemra-sim [options] --pty PATH [--listen PATH]
  or:  zemra-sim [options] --poll MS --listen PATH

)") + Text::tr(R"(Plays one ZEMRA position-sensor interface device as a Modbus RTU slave on the serial
device PORT (a real port or a pseudo-terminal), 8 data bits, no flow control.

)") + Text::tr(R"(A value follows its option as -a 5, -a5, --address 5 or --address=5; a long option may be
shortened while it stays unambiguous. "--" ends the options (for a PORT beginning with -).

)") + Text::tr(R"(  -h, --help           print this text and exit
      --version        print the version and exit

)");
}

// The line's options: the device's address and framing, the port it makes, its timing.
QString lineHelp()
{
    // Ranges and defaults are typed into the text by hand, so a new bound in optionTable, such as
    // the 247 of --address, must be repeated here.
    return Text::tr(R"(Line:
  -a, --address N      device address, 1..247 (1)
  -b, --baud N         speed in baud (9600); 28800 and 76800 are set through termios2
  -p, --parity P       none, even or odd (none)
  -s, --stop-bits N    1 or 2 (2)
  -m, --model M        A or B, also А or Б (A): register order and settings of ЗЕМРА-А/Б
  --pty PATH           instead of PORT, make a pseudo-terminal for the master (zemra-cli,
                       mbpoll; the window through zemra-practice) to open as its serial port,
                       at PATH: a symbolic link that this simulator removes when it ends (no
                       root needed). As on a real line, every byte arrives garbled when the
                       master's speed or stop bits differ from the device's. Parity cannot
                       be practised there: a pseudo-terminal refuses it
  --listen PATH        with --pty or --poll, a listening end on that bus at PATH, as a
                       listener on RS-485 has: it hears the master's requests and the
                       device's answers, and what it sends reaches nobody (for zemra-cli
                       monitor). A link, removed at the end as --pty's is. Given again,
                       another end: one for each listener, as a terminal has one reader
  --poll MS            instead of PORT or --pty, the simulator's own master polls the device
                       for its coordinates every MS ms (10..10000), as a machine's CNC does;
                       needs --listen
  --pace               keep the line's timing, which a pseudo-terminal lacks: a request
                       counts as received only when its last byte would have arrived at the
                       baud rate and framing (start bit, 8 data bits, parity, stop bits), and
                       the answer goes out byte by byte at that rate
  --turnaround MS      the device starts its answer MS ms after the request's last byte (0)
  --adapter-latency MS
                       the master's end is a USB adapter whose latency timer fires every
                       MS ms (1..255; FTDI's default is 16): what has arrived toward the
                       master is handed over only then, or when 62 bytes are waiting.
                       Implies --pace
  --echo               the master's end echoes: every request that reaches this device
                       comes back to the master, as it crossed the line, ahead of the answer

)");
}

// The sensor's options: its motion and coordinates.
QString sensorHelp()
{
    return Text::tr(R"(Sensor:
  --speed C            counts per second, negative or 0 allowed (1000)
  --absolute V         absolute coordinate at start (0)
  --ref-every N        a reference mark at every multiple of N counts, 0 for none (10000)
  --ref-mark V         last reference mark before any capture (0)
  --relative V         report V as the relative coordinate instead of absolute - mark
  --bits N             ЗЕМРА-Б sensor width 1..32: the absolute coordinate wraps at 2^N (32)
  --fixed              no motion (speed 0); with --absolute/--relative/--ref-mark for tests
V is a signed 32-bit number or its bit pattern in hex (0xFFFFFFFE is -2).

)");
}

// What the master may read and write, as the device answers it.
QString registersHelp()
{
    // An example of the one-register settings write described here: speed code 2 (38400) and
    // address 5 make the register 0x0205.
    return Text::tr(R"(Registers:
  holding 0..5         absolute, relative, last reference mark: two registers each, each
                       register high byte first; ЗЕМРА-А low register first, ЗЕМРА-Б high first
  coil 0               reads 1 once the armed search has captured a reference mark
  fn 16 at 0, ЗЕМРА-А  1 register: speed code (high byte) and address (low byte),
                       or 2 zero registers: arm the reference-mark search
  fn 16 at 0, ЗЕМРА-Б  2 registers: speed code and address; sensor width
  speed codes          0..4 = 19200, 28800, 38400, 57600, 76800; 6 = 9600
A settings write is answered at the old address and speed, then the device moves to the
new ones. Other functions: exception 01; other addresses or quantities: exception 02; bad
values (speed code, address, width, a non-zero search write): exception 03. Broadcasts
(address 0) are neither answered nor carried out.

)");
}

// The faults the simulator can inject, and when.
QString faultsHelp()
{
    // Examples of the WHEN forms as this text defines them: 3@5 means requests 5, 6 and 7, and
    // 2/10 means 9, 10, 19, 20 and so on.
    return Text::tr(R"(Faults (WHEN: N = the first N requests, N@K = N requests from request K on,
N/M = the last N of every M requests (1/20: every 20th), P% or 0.P = each request with
that probability; options may repeat):
  --no-answer WHEN     no answer (the request is still carried out)
  --bad-crc WHEN       the CRC's last byte inverted
  --other-address WHEN
                       a valid answer from the next address (after 247: 1)
  --exception WHEN     exception answer instead, not carried out; --exception-code C (04)
  --split WHEN         answer in two writes; --split-gap MS between them (50)
  --delay WHEN         answer after --delay-ms MS (300)
  --garbage WHEN       random bytes before the answer, --garbage-bytes N of them (4)
  --trailing WHEN      one byte after the answer, as a transceiver releasing the line
                       leaves: --trailing-byte B (0x00)
  --burst WHEN         random bytes instead of the answer, --burst-bytes N of them (300)
  --seed S             seed for rates and random bytes (default: from the clock, printed)
Requests are numbered from 1 as they reach this device's address. Faults combine; no
answer and a burst replace the answer.

)");
}

// The event lines on stdout, the exit statuses, and --wall-clock, which changes their times.
QString outputHelp()
{
    // The section with --wall-clock is a text of its own. As the last part of the help it ends
    // without a blank line.
    return Text::tr(R"(Output (stdout, one line per event, flushed at once):
  ready port=P model=A|B address=N baud=N parity=none|even|odd stop-bits=N seed=S
                       the device listens (P: PORT, the --pty PATH, or with --poll the
                       --listen PATH)
  req n=N slave=S fn=HH [addr=A qty=Q] t=T -> [fault KIND [k=v]... | ]RESULT
                       a request and what became of it. T: when its first byte arrived, in
                       seconds since start (to the microsecond). RESULT: answer abs=V rel=V ref=V
                       (fn 03), answer coil=0|1 (fn 01), answer arm (search armed), answer
                       settings (a settings line follows) or exception HH. KIND: no-answer,
                       burst bytes=N, exception code=HH, other-address slave=S, bad-crc,
                       garbage bytes=N, trailing byte=HH, split gap=MS or delay ms=MS
  settings address=N baud=N [bits=N]
                       the device now listens there
  ignored slave=S      a frame for another slave
  ignored broadcast fn=HH
                       a broadcast, neither answered nor carried out
  bad-frame REASON     a damaged or incomplete request, dropped
  stop signal=INT|TERM
                       the end, after SIGINT or SIGTERM
Errors go to stderr. Exit status: 0 after SIGINT/SIGTERM, 2 on bad options or a port that
cannot be opened, 1 when the line fails later.
)") + Text::tr(R"(  --wall-clock         T in seconds since 1970-01-01 UTC by the system clock instead, to
                       set the log beside other programs' times (a master's CSV)
)");
}

} // namespace

// Anything other than ModelA gives "B", so a third model would need a case of its own here.
const char *modelLetter(int model)
{
    return model == ModelA ? "A" : "B";
}

// The way back from a stored letter: 'E' is found at index 1, which is cast to the Parity of that
// value and named by the global parityName. An unknown letter lands on the end of the array, whose
// index is no Parity, so it is replaced by None before the cast.
const char *parityName(char parity)
{
    const char *letter = std::find(std::begin(parityLetters), std::end(parityLetters), parity);
    return ::parityName(letter == std::end(parityLetters)
                            ? Parity::None
                            : static_cast<Parity>(letter - std::begin(parityLetters)));
}

// Gives the long names in table order, dashes included; the short letters are left out.
std::vector<std::string> optionNames()
{
    std::vector<std::string> names;
    for (const OptionEntry &entry : optionTable)
        names.push_back(std::string("--") + entry.name);
    return names;
}

// Returns one of three kinds of result: a request for help or version, a refusal with only its
// error set, or the finished options.
ParseResult parseOptions(const std::vector<std::string> &args)
{
    Parsing p;
    ArgumentVector arguments(args);
    std::string error = readOptions(p, arguments);
    // Comes before the port and the cross-checks, so --help works without a PORT. At most one of
    // the two flags is set, since the first of them ends the reading.
    if (error.empty() && (p.help || p.version)) {
        ParseResult asked;
        asked.help = p.help;
        asked.version = p.version;
        return asked;
    }
    // optind still holds where readOptions stopped; no other getopt call may come between the two.
    if (error.empty())
        error = takePort(p.options, arguments, optind);
    if (error.empty())
        error = crossCheck(p);
    if (!error.empty()) {
        // A refusal is a fresh result without options (a copy of one whose options were
        // reset made the optimiser warn of copying uninitialised Options).
        ParseResult refused;
        refused.error = std::move(error);
        return refused;
    }
    // Also replaces the default speed when --speed was not given.
    if (p.fixed)
        p.options.motion.speed = 0;
    ParseResult result;
    result.options = std::move(p.options);
    return result;
}

// The literals are joined at compile time, so ZEMRA_VERSION has to be a macro that expands to a
// string literal.
std::string versionText()
{
    return "zemra-sim (zemra-modbus) " ZEMRA_VERSION "\n";
}

// The sections are put together anew on each call, so the text follows the translation in force at
// that moment. toStdString gives UTF-8, which the Cyrillic model names need.
std::string usage()
{
    return (usageHead() + lineHelp() + sensorHelp() + registersHelp() + faultsHelp() + outputHelp())
        .toStdString();
}

} // namespace zsim
