/*
 * Turns the argument list into Options, or into one error text, and holds the usage text and the
 * display names of models and parities. parseCommandLine() works in stages: syntax, help and
 * version, command and port, which options the command takes, then the values. The first failure
 * returns at once, so a later stage can rely on the earlier ones. Speeds are checked and listed
 * through the device's own speed table, so the accepted values, the error messages and the help
 * agree.
 */
#include "options.h"

#include "device/frames.h"

#include <QCommandLineParser>

#include <algorithm>
#include <limits>

namespace cli {

namespace {

struct CommandName
{
    const char *name;
    Command command;
};
// Both the lookup in parseCommandLine() and the list in its error messages read this table, so a
// new command needs a row here. The usage text describes the commands separately and has to be
// extended by hand.
constexpr CommandName CommandNames[] = {{"scan", Command::Scan},
                                        {"read", Command::Read},
                                        {"watch", Command::Watch},
                                        {"set", Command::Set},
                                        {"arm", Command::Arm}};

constexpr int MinIntervalMs = 50; // the window's poll interval range
constexpr int MaxIntervalMs = 1000;
constexpr int MaxAllowanceMs = 5000;

// The whole text, apart from outer spaces, must be a decimal number within low..high, both ends
// included. Base 10 is fixed, so "010" is ten and "0x10" is refused. Empty text and a number too
// large for int fail as well; the caller can't tell these cases apart, so its message names the
// range.
std::optional<int> parseInt(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// "1,2,5", "1-4" or a mix of both, each number within low..high; kept in the given order.
std::optional<QVector<int>> parseList(const QString &text, int low, int high)
{
    QVector<int> values;
    // split() keeps empty parts, so "1,,2" or a trailing comma reaches parseInt() as empty text
    // and the whole list is refused.
    for (const QString &part : text.split(QLatin1Char(','))) {
        // A leading dash counts as a range too: "-5" has an empty first end and fails. In "1-2-3"
        // the last end is "2-3", which is no number, so that fails as well.
        const int dash = part.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const auto value = parseInt(part, low, high);
            if (!value)
                return std::nullopt;
            values << *value;
            continue;
        }
        const auto first = parseInt(part.left(dash), low, high);
        const auto last = parseInt(part.mid(dash + 1), low, high);
        // A range that runs backwards, such as "4-1", is refused rather than read as empty; "3-3"
        // is allowed and gives one number. Both ends are within low..high here, which bounds the
        // loop below.
        if (!first || !last || *last < *first)
            return std::nullopt;
        for (int v = *first; v <= *last; ++v)
            values << v;
    }
    // One device is polled or probed once per round.
    QVector<int> unique;
    // The first occurrence keeps its place: "1-3,2,5" expands to 1, 2, 3, 2, 5 and becomes 1, 2,
    // 3, 5.
    for (const int v : values)
        if (!unique.contains(v))
            unique << v;
    return unique;
}

// Entries that look alike in these lists are different characters, Latin and Cyrillic, so neither
// is a duplicate. The text is compared whole and with its case: the single letters are listed in
// both cases, the full names in capitals only.
std::optional<int> parseModel(const QString &text)
{
    // The device's own names are Cyrillic; Latin letters are accepted too.
    static const QStringList a = {QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("А"),
                                  QStringLiteral("а"), QStringLiteral("ЗЕМРА-А")};
    static const QStringList b = {QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("Б"),
                                  QStringLiteral("б"), QStringLiteral("ЗЕМРА-Б")};
    if (a.contains(text))
        return ModelA;
    if (b.contains(text))
        return ModelB;
    return std::nullopt;
}

// The result is the index that parityName() turns back into a word: 0 none, 1 even, 2 odd. The two
// must change together. Case is ignored, but surrounding spaces are not.
std::optional<int> parseParity(const QString &text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("none") || t == QLatin1String("n"))
        return 0;
    if (t == QLatin1String("even") || t == QLatin1String("e"))
        return 1;
    if (t == QLatin1String("odd") || t == QLatin1String("o"))
        return 2;
    return std::nullopt;
}

QString commandList()
{
    QStringList names;
    for (const CommandName &c : CommandNames)
        names << QLatin1String(c.name);
    return names.join(QStringLiteral(", "));
}

} // namespace

// Sorted for reading, so a position in this list is not the device's speed index; speedIndexOf()
// gives that. The dereference relies on speedBaud() having a value for every index below
// SpeedTableSize.
QVector<qint32> deviceSpeeds()
{
    QVector<qint32> speeds;
    for (int i = 0; i < SpeedTableSize; ++i)
        speeds << *speedBaud(i);
    std::sort(speeds.begin(), speeds.end());
    return speeds;
}

QString deviceSpeedsText()
{
    QStringList texts;
    for (const qint32 baud : deviceSpeeds())
        texts << QString::number(baud);
    return texts.join(QStringLiteral(", "));
}

// Searches the table in its own order, so the result is an index that speedBaud() takes back.
// Being empty for a speed outside the table, it also serves the parser as the test of whether a
// speed is allowed.
std::optional<int> speedIndexOf(qint32 baud)
{
    for (int i = 0; i < SpeedTableSize; ++i)
        if (speedBaud(i) == baud)
            return i;
    return std::nullopt;
}

// Any value other than ModelB is named as the first model, so a further model would need its own
// case here.
QString modelName(int model)
{
    return model == ModelB ? QStringLiteral("ЗЕМРА-Б") : QStringLiteral("ЗЕМРА-А");
}

// An index other than 1 or 2 reads as "none", including one out of range.
QString parityName(int parityIndex)
{
    return parityIndex == 1   ? QStringLiteral("even")
           : parityIndex == 2 ? QStringLiteral("odd")
                              : QStringLiteral("none");
}

// args must begin with the program's name, as QCoreApplication::arguments() does: the Qt parser
// skips the first element, and without the name the command would be lost.
ParseResult parseCommandLine(const QStringList &args)
{
    ParseResult result;
    QCommandLineParser parser;
    // Letters after a single dash are short options, with a value allowed to follow directly:
    // "-a5" is address 5. Long names therefore need two dashes; "-json" is taken apart into
    // letters and fails at the unknown j.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // The descriptions stay empty because the usage text comes from helpText(), not from the Qt
    // parser. A value name as the last argument is what makes an option take a value; without one,
    // as for --json, it is a plain switch.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption address({QStringLiteral("a"), QStringLiteral("address")}, {},
                                     QStringLiteral("N"));
    const QCommandLineOption baud({QStringLiteral("b"), QStringLiteral("baud")}, {},
                                  QStringLiteral("B"));
    const QCommandLineOption parity({QStringLiteral("p"), QStringLiteral("parity")}, {},
                                    QStringLiteral("P"));
    const QCommandLineOption stopBits({QStringLiteral("s"), QStringLiteral("stop-bits")}, {},
                                      QStringLiteral("N"));
    const QCommandLineOption model({QStringLiteral("m"), QStringLiteral("model")}, {},
                                   QStringLiteral("M"));
    const QCommandLineOption trace(QStringLiteral("trace"), {});
    const QCommandLineOption json(QStringLiteral("json"), {});
    const QCommandLineOption all(QStringLiteral("all"), {});
    const QCommandLineOption turnaround(QStringLiteral("turnaround"), {}, QStringLiteral("MS"));
    const QCommandLineOption latency(QStringLiteral("latency"), {}, QStringLiteral("MS"));
    const QCommandLineOption interval(QStringLiteral("interval"), {}, QStringLiteral("MS"));
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("N"));
    const QCommandLineOption csv(QStringLiteral("csv"), {}, QStringLiteral("FILE"));
    const QCommandLineOption newAddress(QStringLiteral("new-address"), {}, QStringLiteral("M"));
    const QCommandLineOption newBaud(QStringLiteral("new-baud"), {}, QStringLiteral("B"));
    const QCommandLineOption bits(QStringLiteral("bits"), {}, QStringLiteral("K"));
    parser.addOptions({help, version, address, baud, parity, stopBits, model, trace, json, all,
                       turnaround, latency, interval, count, csv, newAddress, newBaud, bits});

    // parse() only reports, where process() would print and exit, so the caller decides on output
    // and exit status. Unknown options and missing values end here, even when --help is also
    // given.
    if (!parser.parse(args)) {
        result.error = parser.errorText();
        return result;
    }
    // Tested before the command and the port, so --help works without them; when both are given,
    // help wins over --version.
    if (parser.isSet(help)) {
        result.help = true;
        return result;
    }
    if (parser.isSet(version)) {
        result.version = true;
        return result;
    }

    // Options may stand before, between or after these: "-a 5 read ttyUSB0" and "read ttyUSB0 -a
    // 5" give the same two positional arguments.
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        result.error = QStringLiteral("missing COMMAND (%1) and PORT").arg(commandList());
        return result;
    }
    Options o;
    // The name must match exactly, including case. It is checked before the port, so a mistyped
    // command given alone is reported as unknown and not as a missing port.
    const auto named =
        std::find_if(std::begin(CommandNames), std::end(CommandNames), [&](const CommandName &c) {
            return positional.first() == QLatin1String(c.name);
        });
    if (named == std::end(CommandNames)) {
        result.error = QStringLiteral("unknown command '%1'; the commands are %2")
                           .arg(positional.first(), commandList());
        return result;
    }
    o.command = named->command;
    if (positional.size() < 2) {
        result.error = QStringLiteral("missing PORT, the serial port (for example /dev/ttyUSB0)");
        return result;
    }
    if (positional.size() > 2) {
        result.error =
            QStringLiteral("one PORT only; '%1' is one argument too many").arg(positional.at(2));
        return result;
    }
    o.port = positional.at(1);

    const bool scan = o.command == Command::Scan;
    const bool watch = o.command == Command::Watch;
    // An option that the command does not use is refused: it would be silently ignored.
    const struct
    {
        // A reference to one of the option objects above, which live until the function returns.
        // Options without a row in this table, such as --turnaround or --model, are accepted with
        // every command.
        const QCommandLineOption &option;
        bool applies;
        const char *where;
    } scoped[] = {{json, o.command == Command::Read, "read"},
                  {all, scan, "scan"},
                  {interval, watch, "watch"},
                  {count, watch, "watch"},
                  {csv, watch, "watch"},
                  {newAddress, o.command == Command::Set, "set"},
                  {newBaud, o.command == Command::Set, "set"},
                  {bits, o.command == Command::Set, "set"}};
    for (const auto &s : scoped) {
        // For example "watch PORT --json" stops with "--json applies to read only". Only the first
        // misplaced option in table order is reported. From here on, a set option from the table
        // is known to belong to the command.
        if (!s.applies && parser.isSet(s.option)) {
            result.error = QStringLiteral("--%1 applies to %2 only")
                               .arg(s.option.names().constLast(), QLatin1String(s.where));
            return result;
        }
    }

    if (parser.isSet(address)) {
        const auto list = parseList(parser.value(address), MinDeviceAddress, MaxDeviceAddress);
        if (!list) {
            result.error = QStringLiteral("-a/--address: '%1' is not an address; addresses are "
                                          "%2..%3 (watch and scan: a list such as 1,2,5 or a "
                                          "range such as 1-4)")
                               .arg(parser.value(address))
                               .arg(MinDeviceAddress)
                               .arg(MaxDeviceAddress);
            return result;
        }
        // The list syntax is parsed for every command and the number of addresses judged
        // afterwards. Duplicates are gone by then, so "read" accepts "-a 1,1" and "-a 3-3" but
        // refuses "-a 1,2".
        if (list->size() > 1 && !scan && !watch) {
            result.error = QStringLiteral("-a/--address: one address for this command; "
                                          "watch and scan take several");
            return result;
        }
        o.addresses = *list;
        // Records that the user named the addresses, which the list alone can't show when it
        // equals the default.
        o.addressesGiven = true;
    }
    if (parser.isSet(baud)) {
        QVector<qint32> bauds;
        bool ok = true;
        for (const QString &part : parser.value(baud).split(QLatin1Char(','))) {
            // The range is only a first sieve; speedIndexOf() decides. A single bad entry refuses
            // the whole option, so "9600,abc" does not go on with 9600 alone.
            const auto value = parseInt(part, 1, 10000000);
            if (!value || !speedIndexOf(*value)) {
                ok = false;
                break;
            }
            if (!bauds.contains(*value))
                bauds << *value;
        }
        if (!ok) {
            result.error = QStringLiteral("-b/--baud: '%1' is not a speed of the device; "
                                          "the speeds are %2 (scan: a list such as 9600,19200)")
                               .arg(parser.value(baud), deviceSpeedsText());
            return result;
        }
        // Unlike addresses, several speeds are for scan alone: watch polls many addresses at one
        // speed. Repeats were dropped above, so "9600,9600" counts as one.
        if (bauds.size() > 1 && !scan) {
            result.error = QStringLiteral("-b/--baud: one speed for this command; scan takes "
                                          "several");
            return result;
        }
        o.bauds = bauds;
        o.baudsGiven = true;
    }
    if (parser.isSet(parity)) {
        const auto value = parseParity(parser.value(parity));
        if (!value) {
            result.error = QStringLiteral("-p/--parity: '%1' is not a parity; use none, even "
                                          "or odd")
                               .arg(parser.value(parity));
            return result;
        }
        o.parityIndex = *value;
    }
    if (parser.isSet(stopBits)) {
        const auto value = parseInt(parser.value(stopBits), 1, 2);
        if (!value) {
            result.error =
                QStringLiteral("-s/--stop-bits: '%1'; use 1 or 2").arg(parser.value(stopBits));
            return result;
        }
        // An index, not the count: 0 stands for one stop bit and 1 for two.
        o.stopBitsIndex = *value - 1;
    }
    if (parser.isSet(model)) {
        const auto value = parseModel(parser.value(model));
        if (!value) {
            result.error = QStringLiteral("-m/--model: '%1' is no model; use A or B (also "
                                          "А or Б)")
                               .arg(parser.value(model));
            return result;
        }
        o.model = *value;
    }
    o.trace = parser.isSet(trace);
    o.json = parser.isSet(json);
    o.all = parser.isSet(all);

    const struct
    {
        const QCommandLineOption &option;
        // Refers into o, so the assignment in the loop fills the field itself. The const of the
        // table covers the reference, not the int behind it. A further allowance with the same
        // 0..MaxAllowanceMs range needs only a row.
        int &target;
    } allowances[] = {{turnaround, o.allowances.turnaroundMs},
                      {latency, o.allowances.adapterLatencyMs}};
    for (const auto &a : allowances) {
        if (!parser.isSet(a.option))
            continue;
        const auto value = parseInt(parser.value(a.option), 0, MaxAllowanceMs);
        if (!value) {
            result.error = QStringLiteral("--%1: '%2'; give milliseconds, 0..%3")
                               .arg(a.option.names().constFirst(), parser.value(a.option))
                               .arg(MaxAllowanceMs);
            return result;
        }
        a.target = *value;
    }
    // Kept apart from the value because the default may follow the adapter's own timer, as the
    // usage text says. This tells an explicit "--latency 20" from a 20 that nobody asked for.
    o.allowances.adapterLatencyGiven = parser.isSet(latency);

    if (parser.isSet(interval)) {
        const auto value = parseInt(parser.value(interval), MinIntervalMs, MaxIntervalMs);
        if (!value) {
            result.error = QStringLiteral("--interval: '%1'; the poll interval is %2..%3 ms")
                               .arg(parser.value(interval))
                               .arg(MinIntervalMs)
                               .arg(MaxIntervalMs);
            return result;
        }
        o.intervalMs = *value;
    }
    if (parser.isSet(count)) {
        // In effect only the lower bound matters, as a number beyond int already fails to convert.
        // Zero is refused and doesn't mean endless; polling without a limit is asked for by
        // leaving --count out.
        const auto value = parseInt(parser.value(count), 1, std::numeric_limits<int>::max());
        if (!value) {
            result.error = QStringLiteral("--count: '%1'; give a number of polls, 1 or more")
                               .arg(parser.value(count));
            return result;
        }
        o.count = *value;
    }
    if (parser.isSet(csv)) {
        o.csvPath = parser.value(csv);
        // The Qt parser accepts an empty value, as in --csv "", so it has to be caught here.
        if (o.csvPath.isEmpty()) {
            result.error = QStringLiteral("--csv: give a file name");
            return result;
        }
    }

    if (o.command == Command::Set) {
        if (parser.isSet(newAddress)) {
            const auto value =
                parseInt(parser.value(newAddress), MinDeviceAddress, MaxDeviceAddress);
            if (!value) {
                result.error = QStringLiteral("--new-address: '%1'; addresses are %2..%3")
                                   .arg(parser.value(newAddress))
                                   .arg(MinDeviceAddress)
                                   .arg(MaxDeviceAddress);
                return result;
            }
            o.newAddress = *value;
        }
        if (parser.isSet(newBaud)) {
            const auto value = parseInt(parser.value(newBaud), 1, 10000000);
            // An unreadable number and a speed outside the table both leave index empty, so one
            // test covers them. The index is what the options keep, not the baud rate.
            const auto index = value ? speedIndexOf(*value) : std::nullopt;
            if (!index) {
                result.error = QStringLiteral("--new-baud: '%1' is not a speed of the device; "
                                              "the speeds are %2")
                                   .arg(parser.value(newBaud), deviceSpeedsText());
                return result;
            }
            o.newSpeedIndex = *index;
        }
        // Checked before --bits, so a sensor bit width alone is not enough for set: "-m B --bits
        // 16" without a new address or speed is refused here.
        if (!o.newAddress && !o.newSpeedIndex) {
            result.error = QStringLiteral("set needs --new-address M, --new-baud B or both");
            return result;
        }
        if (parser.isSet(bits)) {
            // -m was read further up, so o.model is settled whatever the order on the command
            // line. The width goes with the model both ways: refused for one that has none, and
            // demanded for ModelB in the else branch below.
            if (o.model != ModelB) {
                result.error = QStringLiteral("--bits: only ЗЕМРА-Б (-m B) has a sensor bit "
                                              "width to set");
                return result;
            }
            const auto value = parseInt(parser.value(bits), MinSensorBits, MaxSensorBits);
            if (!value) {
                result.error = QStringLiteral("--bits: '%1'; the sensor bit width is %2..%3")
                                   .arg(parser.value(bits))
                                   .arg(MinSensorBits)
                                   .arg(MaxSensorBits);
                return result;
            }
            o.sensorBits = *value;
        } else if (o.model == ModelB) {
            // The write of ЗЕМРА-Б always carries the width; a guessed one would change it.
            result.error = QStringLiteral("set for ЗЕМРА-Б needs --bits K (%1..%2): its "
                                          "settings write carries the sensor bit width")
                               .arg(MinSensorBits)
                               .arg(MaxSensorBits);
            return result;
        }
    }
    // Compared with ModelA rather than with ModelB, so a model added later is refused until it is
    // allowed here on purpose.
    if (o.command == Command::Arm && o.model != ModelA) {
        result.error = QStringLiteral("arm: ЗЕМРА-Б has no reference-mark capture (only "
                                      "ЗЕМРА-А can be armed); a search request would write "
                                      "its communication settings");
        return result;
    }

    // Assigned only here, once every check has passed; an early return with an error, help or
    // version leaves no half-filled options in the result.
    result.options = o;
    return result;
}

} // namespace cli

namespace cli {

QString helpText()
{
    // The one arg() call replaces all three %1 with the speed list. The other limits are plain
    // text, such as 50..1000 for --interval, so a change to MinIntervalMs or MaxIntervalMs must be
    // repeated here. Line breaks and indentation in the raw string are printed as they stand.
    return QStringLiteral(R"(Usage: zemra-cli COMMAND PORT [options]

Finds, reads, logs, configures and arms a ZEMRA position-sensor interface device (ЗЕМРА-А,
ЗЕМРА-Б) as the Modbus RTU master on the serial port PORT (ttyUSB0 or /dev/ttyUSB0), 8 data
bits, no flow control. Without a display, over ssh, from scripts.

Commands:
  scan                 find a device whose address and speed nobody knows: the factory
                       setting (address 1, 9600 baud) first, then every address 1..247 at
                       each speed of the device, %1 baud; the probe is the
                       coordinates read. Prints "found address=N baud=B" with the
                       coordinates and stops at the first device; --all goes on and lists
                       every device on the bus. -a and -b narrow the search (lists)
  read                 one coordinates read, and the reference-mark state for ЗЕМРА-А:
                       absolute=V relative=V ref=V captured=yes|no (or --json)
  watch                poll as the window's work mode does, one CSV line per answer, until
                       Ctrl+C or --count; a summary of packets and errors on stderr
  set                  write new settings (--new-address, --new-baud, --bits for ЗЕМРА-Б),
                       say whether the device confirmed them, then read it once at the new
                       address and speed and say where it is
  arm                  arm the reference-mark capture (ЗЕМРА-А only)

Line:
  -a, --address N      device address, 1..247 (1); watch: several, as 1,2,5 or 1-4,
                       polled in turn; scan: the addresses to try (all)
  -b, --baud B         speed, one of %1 (9600); scan: the speeds to try (all)
  -p, --parity P       none, even or odd (none)
  -s, --stop-bits N    1 or 2 (2)
  -m, --model M        A or B, also А or Б (A): register order and settings of ЗЕМРА-А/Б
      --turnaround MS  allowance for the device's turnaround, from the request's end to the
                       answer's start (10); widen it for a slow device
      --latency MS     allowance for the adapter's latency (20, or 2 more than the
                       adapter's latency timer when its driver reports one); a USB
                       adapter hands over what it received every 16 ms by default
      --trace          every frame sent and every read received, in hex with the time in
                       ms since start, on stderr

scan:
      --all            do not stop at the first device

read:
      --json           one JSON object instead of the key=value line

watch:
      --interval MS    poll interval, 50..1000 (100)
      --count N        stop after N polls
      --csv FILE       write the CSV to FILE instead of stdout
  CSV columns: time (ISO 8601 UTC, milliseconds), address (when -a names several),
  absolute, relative, ref, captured, status. A coordinates answer fills absolute, relative
  and ref; a reference-mark answer (ЗЕМРА-А) fills captured; status is ok, no answer, bad
  CRC, other address, exception N or wrong length. Every line is flushed at once.

set:
      --new-address M  the device's new address, 1..247 (unchanged)
      --new-baud B     the device's new speed, one of %1 (unchanged)
      --bits K         ЗЕМРА-Б: the sensor bit width, 1..32 (required for ЗЕМРА-Б)

  -h, --help           print this text and exit
      --version        print the version and exit

Messages go to stderr. scan shows its progress there (speed, address, time spent and
left) when stderr is a terminal.

Exit status:
  0                    done: found, read, confirmed, armed; watch: at least one answer
  1                    the device did not answer or was not found
  2                    usage: unknown command or option, or a value that is not allowed
  3                    the port could not be opened: missing, permission denied (join the
                       dialout group), or busy
)")
        .arg(deviceSpeedsText());
}

} // namespace cli
