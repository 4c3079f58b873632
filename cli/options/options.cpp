/*
 * Turns the argument list into a ParseResult: filled options, a request for help or the version,
 * or a translated refusal. readCommandLine builds a Parser from the option table, settles help and
 * version, and hands a named command to readCommand. That checks the arguments and which options
 * the command takes, then walks valueRules, whose functions each write a value into Options, and
 * ends in finish for the checks between options. An empty string means success throughout, and the
 * first refusal ends the parse. The public functions at the end also word speeds and line settings
 * for messages.
 */
#include "cli/options/options.h"

#include "cli/common/line_words.h"
#include "cli/common/text.h"
#include "cli/options/command_table.h"
#include "cli/profiles/profile_file.h"
#include "device/frames.h"
#include "device/integer_range.h"
#include "device/line_values.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace cli {

namespace {

constexpr int MinIntervalMs = 50; // the window's poll interval range
constexpr int MaxIntervalMs = 1000;
// The upper limit of both --turnaround and --latency.
constexpr int MaxAllowanceMs = 5000;
// Only keeps the number within bounds; speedIndexOf decides whether it is a speed of the device.
constexpr int MaxBaud = 10000000;

// A decimal number as Qt reads it, spaces around it allowed, within range.
std::optional<int> parseInt(const QString &text, IntegerRange range)
{
    bool ok = false;
    // Base 10 is fixed, so 010 is ten and 0x10 is refused. Empty text, trailing letters and a
    // number too large for an int leave ok false, and no value is then passed on to the range
    // check.
    const int value = text.trimmed().toInt(&ok, 10);
    const auto taken = withinRange(ok ? std::optional<long long>(value) : std::nullopt, range);
    return taken ? std::optional<int>(int(*taken)) : std::nullopt;
}

// "1,2,5", "1-4" or a mix of both, each number within range; kept in the given order.
std::optional<QVector<int>> parseList(const QString &text, IntegerRange range)
{
    QVector<int> values;
    for (const QString &part : text.split(QLatin1Char(','))) {
        // The first dash divides a range, so -3 has an empty lower end and is refused rather than
        // read as a negative number. An empty part, as in 1,,2, has no dash and fails in parseInt.
        const int dash = part.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            const auto value = parseInt(part, range);
            if (!value)
                return std::nullopt;
            values << *value;
            continue;
        }
        const auto first = parseInt(part.left(dash), range);
        const auto last = parseInt(part.mid(dash + 1), range);
        // A range must not run backwards: 4-1 is refused, while 3-3 gives the single value 3.
        if (!first || !last || *last < *first)
            return std::nullopt;
        // The range is written out in full, so the caller's limits also bound the size of the
        // list.
        for (int v = *first; v <= *last; ++v)
            values << v;
    }
    // One device is polled or probed once per round.
    QVector<int> unique;
    // The first occurrence keeps its place: 3,1-4 expands to 3, 1, 2, 3, 4 and comes out as 3, 1,
    // 2, 4.
    for (const int v : values)
        if (!unique.contains(v))
            unique << v;
    return unique;
}

// "9600,19200": speeds of the device, without repeats.
std::optional<QVector<qint32>> parseBauds(const QString &text)
{
    QVector<qint32> bauds;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const auto value = parseInt(part, {1, MaxBaud});
        // One wrong part refuses the whole list; no shorter list is returned in its place.
        if (!value || !speedIndexOf(*value))
            return std::nullopt;
        if (!bauds.contains(*value))
            bauds << *value;
    }
    return bauds;
}

// Takes an option's value into the options; returns the refusal, or "" when it is taken.
using Take = QString (*)(Options &o, const QString &value);

// Ties an option to the function that takes its value. Take is a plain function pointer, so the
// lambdas in valueRules cannot capture anything.
struct ValueRule
{
    OptionId option;
    Take take;
};

QString takeAddress(Options &o, const QString &value)
{
    const auto list = parseList(value, {MinDeviceAddress, MaxDeviceAddress});
    if (!list)
        return Text::tr("-a/--address: '%1' is not an address; addresses are %2..%3 (watch and "
                        "scan: a list such as 1,2,5 or a range such as 1-4)")
            .arg(value, QString::number(MinDeviceAddress), QString::number(MaxDeviceAddress));
    // Counted after parseList has dropped repeats, so 1,1 passes as one address. o.command must be
    // set by now, which readCommand does before it calls any rule.
    if (list->size() > 1 && o.command != Command::Scan && o.command != Command::Watch &&
        o.command != Command::Monitor)
        return Text::tr("-a/--address: one address for this command; watch, scan and monitor "
                        "take several");
    o.addresses = *list;
    o.addressesGiven = true;
    return {};
}

QString takeBaud(Options &o, const QString &value)
{
    // The word is matched exactly, and for monitor only; with another command it goes on to
    // parseBauds and is refused as no speed. bauds and baudsGiven stay as they were.
    if (o.command == Command::Monitor && value == QLatin1String("auto")) {
        o.baudAuto = true;
        return {};
    }
    const auto bauds = parseBauds(value);
    // The same failure in two wordings, because monitor can be offered auto and the other commands
    // cannot.
    if (!bauds && o.command == Command::Monitor)
        return Text::tr("-b/--baud: '%1' is not a speed of the device; the speeds are %2, or "
                        "auto to find the bus's speed by listening")
            .arg(value, deviceSpeedsText());
    if (!bauds)
        return Text::tr("-b/--baud: '%1' is not a speed of the device; the speeds are %2 (scan: "
                        "a list such as 9600,19200)")
            .arg(value, deviceSpeedsText());
    // Repeats are gone by now, so 9600,9600 counts as one speed for any command.
    if (bauds->size() > 1 && o.command != Command::Scan)
        return Text::tr("-b/--baud: one speed for this command; scan takes several");
    o.bauds = *bauds;
    o.baudsGiven = true;
    return {};
}

// ADDRESS=PROFILE: the profile file loaded for the address, once per address.
QString takeDevice(Options &o, const QString &value)
{
    // Split at the first equals sign, so the file's path may hold others.
    const int equals = value.indexOf(QLatin1Char('='));
    // A missing equals sign and a bad address both end as no address, and share one refusal.
    const auto address = equals < 0
                             ? std::nullopt
                             : parseInt(value.left(equals), {MinDeviceAddress, MaxDeviceAddress});
    if (!address)
        return Text::tr("--device: '%1' is not ADDRESS=PROFILE with an address of %2..%3")
            .arg(value, QString::number(MinDeviceAddress), QString::number(MaxDeviceAddress));
    const QString path = value.mid(equals + 1);
    if (path.isEmpty())
        return Text::tr("--device: give the profile file after %1=").arg(*address);
    // Looked up before the file is read, so a second profile for an address is refused without
    // loading it, and the message can name the first.
    if (const auto known = o.profiles.find(*address); known != o.profiles.end())
        return Text::tr("--device: address %1 has a profile already, %2")
            .arg(QString::number(*address), known->second.file);
    ProfileLoad load = loadProfile(path);
    // Without a profile the loader's own error becomes the refusal.
    if (!load.profile)
        return load.error;
    o.profiles.emplace(*address, std::move(*load.profile));
    return {};
}

QString takeNewBaud(Options &o, const QString &value)
{
    const auto baud = parseInt(value, {1, MaxBaud});
    // The options keep the index of the speed, not the speed itself. A list is refused too,
    // because parseInt takes one number only.
    const auto index = baud ? speedIndexOf(*baud) : std::nullopt;
    if (!index)
        return Text::tr("--new-baud: '%1' is not a speed of the device; the speeds are %2")
            .arg(value, deviceSpeedsText());
    o.newSpeedIndex = *index;
    return {};
}

// An integer option: its range, its refusal (%1 the value as given, %2..%3 the range where
// the text names it) and where a number within the range goes.
struct IntegerRule
{
    OptionId option;
    IntegerRange range;
    // Kept as source text: QT_TRANSLATE_NOOP only marks it for the translators, and takeInteger
    // translates it when a refusal is needed.
    const char *refusal;
    // Called only with a number that has passed the range, so the functions in the table do not
    // check it again.
    void (*store)(Options &o, int value);
};

// Searched by option, so the order of the rows is free. Each id that valueRules gives to
// takeInteger needs a row here, because the search result is used without a test for the end.
const IntegerRule integerRules[] = {
    {OptionId::StopBits,
     {1, 2},
     QT_TRANSLATE_NOOP("zemra_cli", "-s/--stop-bits: '%1'; use 1 or 2"),
     [](Options &o, int bits) {
         // The range leaves only 1 and 2, so whatever is not 2 is 1.
         o.stopBits = bits == 2 ? serial::StopBits::Two : serial::StopBits::One;
     }},
    {OptionId::Turnaround,
     {0, MaxAllowanceMs},
     QT_TRANSLATE_NOOP("zemra_cli", "--turnaround: '%1'; give milliseconds, %2..%3"),
     [](Options &o, int ms) { o.allowances.turnaroundMs = ms; }},
    {OptionId::Latency,
     {0, MaxAllowanceMs},
     QT_TRANSLATE_NOOP("zemra_cli", "--latency: '%1'; give milliseconds, %2..%3"),
     [](Options &o, int ms) {
         o.allowances.adapterLatencyMs = ms;
         // Records that the user named a latency, so that a value equal to the default still
         // counts as given.
         o.allowances.adapterLatencyGiven = true;
     }},
    {OptionId::Interval,
     {MinIntervalMs, MaxIntervalMs},
     QT_TRANSLATE_NOOP("zemra_cli", "--interval: '%1'; the poll interval is %2..%3 ms"),
     [](Options &o, int ms) { o.intervalMs = ms; }},
    {OptionId::Count,
     {1, std::numeric_limits<int>::max()},
     QT_TRANSLATE_NOOP("zemra_cli", "--count: '%1'; give a number of polls, 1 or more"),
     [](Options &o, int n) { o.count = n; }},
    {OptionId::NewAddress,
     {MinDeviceAddress, MaxDeviceAddress},
     QT_TRANSLATE_NOOP("zemra_cli", "--new-address: '%1'; addresses are %2..%3"),
     [](Options &o, int address) { o.newAddress = address; }},
    {OptionId::Bits,
     {MinSensorBits, MaxSensorBits},
     QT_TRANSLATE_NOOP("zemra_cli", "--bits: '%1'; the sensor bit width is %2..%3"),
     [](Options &o, int bits) { o.sensorBits = bits; }},
    {OptionId::MqttEvery,
     {MinMqttEveryMs, MaxMqttEveryMs},
     QT_TRANSLATE_NOOP("zemra_cli", "--mqtt-every: '%1'; give milliseconds, %2..%3"),
     [](Options &o, int ms) { o.mqtt.everyMs = ms; }},
};

// The value of the integer option id into the options; returns the refusal, or "".
template <OptionId Id> QString takeInteger(Options &o, const QString &value)
{
    const IntegerRule &rule = *std::find_if(std::begin(integerRules), std::end(integerRules),
                                            [](const IntegerRule &r) { return r.option == Id; });
    // On a refusal nothing is stored, and the member keeps the value it had.
    if (const auto number = parseInt(value, rule.range)) {
        rule.store(o, *number);
        return {};
    }
    // The test for %2 reads the translated text, so a translation has to keep the placeholders of
    // its source.
    const QString refusal = Text::tr(rule.refusal);
    // The value alone where the text names no range: Qt warns of arguments left over.
    if (!refusal.contains(QLatin1String("%2")))
        return refusal.arg(value);
    // One call with all three texts, so a %2 typed as the value is not filled in. For --interval
    // 20 the end reads '20'; the poll interval is 50..1000 ms.
    return refusal.arg(value, QString::number(rule.range.low), QString::number(rule.range.high));
}

// A value that the device's own reading takes (parseParity, parseModel): into target, or the
// refusal when the reading found none.
template <typename T>
QString takeParsed(T &target, const std::optional<T> &parsed, const QString &refusal)
{
    // The caller has already built the refusal, needed or not; target is left alone when there is
    // nothing to take.
    if (!parsed)
        return refusal;
    target = *parsed;
    return {};
}

// A flag: it only sets its member.
template <bool Options::*Flag> QString takeFlag(Options &o, const QString &)
{
    // The value is ignored. readCommand calls this only for an option that is set, so the call
    // itself is the answer.
    o.*Flag = true;
    return {};
}

// Every option's value, in the order of the option table. The checks between options come
// after, in finish().
const ValueRule valueRules[] = {
    {OptionId::Address, takeAddress},
    {OptionId::Baud, takeBaud},
    {OptionId::Parity,
     [](Options &o, const QString &value) {
         return takeParsed(
             o.parity, parseParity(value.toStdString()),
             Text::tr("-p/--parity: '%1' is not a parity; use none, even or odd").arg(value));
     }},
    {OptionId::StopBits, takeInteger<OptionId::StopBits>},
    {OptionId::Model,
     [](Options &o, const QString &value) {
         // May be set before the value is read, because a refusal discards the options as a whole.
         o.modelGiven = true;
         return takeParsed(
             o.model, parseModel(value.toStdString()),
             Text::tr("-m/--model: '%1' is no model; use A or B (also А or Б)").arg(value));
     }},
    {OptionId::Turnaround, takeInteger<OptionId::Turnaround>},
    {OptionId::Latency, takeInteger<OptionId::Latency>},
    {OptionId::Trace, takeFlag<&Options::trace>},
    {OptionId::All, takeFlag<&Options::all>},
    {OptionId::Thorough, takeFlag<&Options::thorough>},
    {OptionId::Json, takeFlag<&Options::json>},
    {OptionId::Interval, takeInteger<OptionId::Interval>},
    {OptionId::Count, takeInteger<OptionId::Count>},
    {OptionId::Csv,
     [](Options &o, const QString &value) {
         // finish reads an empty csvPath as no --csv at all, so an empty name given on purpose has
         // to be refused here.
         o.csvPath = value;
         return value.isEmpty() ? Text::tr("--csv: give a file name") : QString();
     }},
    {OptionId::Append, takeFlag<&Options::csvAppend>},
    {OptionId::Force, takeFlag<&Options::csvForce>},
    {OptionId::Report,
     [](Options &o, const QString &value) {
         o.reportPath = value;
         return value.isEmpty() ? Text::tr("--report: give a file name") : QString();
     }},
    {OptionId::Output,
     [](Options &o, const QString &value) {
         // The same member as --report. finish looks there for the file that the report command
         // must have.
         o.reportPath = value;
         return value.isEmpty() ? Text::tr("-o: give a file name") : QString();
     }},
    {OptionId::Metrics,
     [](Options &o, const QString &value) {
         o.metricsPath = value;
         return value.isEmpty() ? Text::tr("--metrics: give a file name") : QString();
     }},
    {OptionId::NewAddress, takeInteger<OptionId::NewAddress>},
    {OptionId::NewBaud, takeNewBaud},
    {OptionId::Bits, takeInteger<OptionId::Bits>},
    {OptionId::Mqtt,
     [](Options &o, const QString &value) {
         // parseBrokerUrl writes to it only when it refuses; after a good URL it is still empty,
         // which means taken.
         QString refusal;
         o.mqtt.broker = parseBrokerUrl(value, &refusal);
         return refusal;
     }},
    {OptionId::MqttId,
     [](Options &o, const QString &value) {
         // Stored before it is tested: when mqttIdRefusal objects, the options never reach the
         // caller.
         o.mqtt.id = value;
         return mqttIdRefusal(value);
     }},
    {OptionId::MqttEvery, takeInteger<OptionId::MqttEvery>},
    {OptionId::MqttUser,
     [](Options &o, const QString &value) {
         o.mqtt.user = value;
         return value.isEmpty() ? Text::tr("--mqtt-user: give a user name") : QString();
     }},
    {OptionId::MqttPasswordFile,
     [](Options &o, const QString &value) {
         o.mqtt.passwordFile = value;
         return value.isEmpty() ? Text::tr("--mqtt-password-file: give a file name") : QString();
     }},
    {OptionId::MqttCaFile,
     [](Options &o, const QString &value) {
         o.mqtt.caFile = value;
         return value.isEmpty() ? Text::tr("--mqtt-cafile: give a file name") : QString();
     }},
    {OptionId::Device, takeDevice},
};

// The options that only say how to reach the broker of --mqtt.
constexpr OptionId brokerDetails[] = {OptionId::MqttId, OptionId::MqttEvery, OptionId::MqttUser,
                                      OptionId::MqttPasswordFile, OptionId::MqttCaFile};

// The refusals that need the whole command line: what set and arm need of the model.
QString finish(const Options &o)
{
    // Comes before the check that the two exclude each other, so --append --force without a file
    // is told of the missing --csv first, under the name of --append.
    if ((o.csvAppend || o.csvForce) && o.csvPath.isEmpty())
        return Text::tr("--%1 needs --csv FILE")
            .arg(QLatin1String(o.csvAppend ? "append" : "force"));
    if (o.csvAppend && o.csvForce)
        return Text::tr("--append and --force exclude each other: add to the file, or replace it");
    // Either one is enough: a set that changes neither the address nor the speed is refused, even
    // with --bits.
    if (o.command == Command::Set && !o.newAddress && !o.newSpeedIndex)
        return Text::tr("set needs --new-address M, --new-baud B or both");
    if (o.command == Command::Set && o.sensorBits && o.model != ModelB)
        return Text::tr("--bits: only ЗЕМРА-Б (-m B) has a sensor bit width to set");
    // The write of ЗЕМРА-Б always carries the width; a guessed one would change it.
    if (o.command == Command::Set && !o.sensorBits && o.model == ModelB)
        return Text::tr("set for ЗЕМРА-Б needs --bits K (%1..%2): its settings write carries "
                        "the sensor bit width")
            .arg(MinSensorBits)
            .arg(MaxSensorBits);
    if (!o.mqtt.passwordFile.isEmpty() && o.mqtt.user.isEmpty())
        return Text::tr("--mqtt-password-file needs --mqtt-user NAME: a password goes with a "
                        "user name");
    // readCommand has already refused --mqtt-cafile without --mqtt; the test of broker guards the
    // dereference after it.
    if (!o.mqtt.caFile.isEmpty() && o.mqtt.broker && !o.mqtt.broker->tls)
        return Text::tr("--mqtt-cafile is for a TLS broker: give --mqtt mqtts://HOST[:PORT]");
    if (o.command == Command::Report && o.reportPath.isEmpty())
        return Text::tr("report needs -o REPORT.html, the file to write");
    // Refused before a port is opened, because the same request means something else to the other
    // model: there it would write settings.
    if (o.command == Command::Arm && o.model != ModelA)
        return Text::tr("arm: ЗЕМРА-Б has no reference-mark capture (only ЗЕМРА-А can be "
                        "armed); a search request would write its communication settings");
    return {};
}

// QCommandLineParser's refusal in zemra-cli's words.
QString parserRefusal(const QCommandLineParser &parser)
{
    // The names come without dashes, so they are put back by length: x is shown as -x and colour
    // as --colour. Only the first unknown name is reported.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString &name = unknown.first();
        return Text::tr("unknown option '%1'")
            .arg((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    }
    // Qt names the argument in quotes; its wording is English whatever the locale.
    const QString error = parser.errorText();
    // Takes the text between the first pair of quotes. When there is none, the captured argument
    // is empty.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QString argument = quoted.match(error).captured(1);
    // Told apart by the start of Qt's English text: Missing value after '--count' becomes option
    // '--count' needs a value. An error that matches neither start is passed on as Qt words it.
    if (error.startsWith(QLatin1String("Missing value")))
        return Text::tr("option '%1' needs a value").arg(argument);
    if (error.startsWith(QLatin1String("Unexpected value")))
        return Text::tr("option '%1' takes no value").arg(argument);
    return error;
}

// Qt's parser together with a table from OptionId to its option, so the rest of the code asks by
// id and not by name. The constructor fills both from options(), and the table does not change
// afterwards.
struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineOption helpAll{QStringLiteral("help-all")};
    QCommandLineOption version{QStringLiteral("version")};
    std::vector<std::pair<OptionId, QCommandLineOption>> table;

    Parser()
    {
        // Letters after a single dash are separate short options, up to one that takes a value:
        // the rest of the word is then its value, as in -b9600.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
        // Added as ordinary options instead of through Qt's own help and version calls, so
        // readCommandLine decides what they do and in which order.
        parser.addOptions({help, helpAll, version});
        for (const OptionEntry &entry : options()) {
            QStringList names;
            if (entry.shortName)
                names << QString(QLatin1Char(entry.shortName));
            names << QLatin1String(entry.longName);
            // An empty value name makes the option a flag, for which Qt refuses a value.
            table.push_back(
                {entry.id,
                 QCommandLineOption(names, QString(),
                                    entry.valueName ? QLatin1String(entry.valueName) : QString())});
            parser.addOption(table.back().second);
        }
    }

    const QCommandLineOption &option(OptionId id) const
    {
        // The id must come from the option table: the search result is used without a test for the
        // end. The reference stays valid as long as the Parser.
        return std::find_if(table.cbegin(), table.cend(),
                            [id](const auto &o) { return o.first == id; })
            ->second;
    }
};

// The values given for an option: each of a repeatable one's in turn, a single one's last.
QStringList valuesOf(const Parser &p, OptionId id)
{
    const QCommandLineOption &option = p.option(id);
    // For a flag, value() is an empty string, so the list still has one entry and takeFlag is
    // called once. --device gives one entry for each time it was used.
    return id == OptionId::Device ? p.parser.values(option) : QStringList{p.parser.value(option)};
}

// What the options of the command line say for the command, into o; positional is COMMAND
// PORT. Returns the refusal, or "".
QString readCommand(const Parser &p, Command command, const QStringList &positional, Options &o)
{
    const bool report = command == Command::Report;
    // The command itself is the first argument, so two are expected.
    if (positional.size() < 2)
        return report ? Text::tr("missing LOG.csv, the CSV of watch or monitor to report on")
                      : Text::tr("missing PORT, the serial port (for example /dev/ttyUSB0)");
    if (positional.size() > 2)
        return report
                   ? Text::tr("one LOG.csv only; '%1' is one argument too many")
                         .arg(positional.at(2))
                   : Text::tr("one PORT only; '%1' is one argument too many").arg(positional.at(2));
    if (!report && positional.at(1).isEmpty())
        return Text::tr("the port's name is empty; give the serial port (for example "
                        "/dev/ttyUSB0)");
    // Set before the rules run: takeAddress, takeBaud and finish all depend on it.
    o.command = command;
    (report ? o.reportCsv : o.port) = positional.at(1);
    // An option that the command does not use is refused: it would be silently ignored.
    for (const OptionEntry &entry : options()) {
        // Passes over options that are absent and those the command takes; what remains is refused
        // below.
        if (!p.parser.isSet(p.option(entry.id)) || commandOption(command, entry.id))
            continue;
        // Collects the commands that do take the option, so the message can say where it belongs.
        QStringList takers;
        for (const CommandOption &row : commandOptions())
            if (row.option == entry.id)
                takers << QLatin1String(commandEntry(row.command).name);
        return Text::tr("--%1 applies to %2 only")
            .arg(QLatin1String(entry.longName), takers.join(QStringLiteral(", ")));
    }
    // The rules run in the order of the table, not of the command line. With two bad values, the
    // one whose row comes first is reported.
    for (const ValueRule &rule : valueRules) {
        if (!p.parser.isSet(p.option(rule.option)))
            continue;
        for (const QString &value : valuesOf(p, rule.option))
            if (const QString error = rule.take(o, value); !error.isEmpty())
                return error;
    }
    // Only after the rules, since --mqtt may stand anywhere on the command line. isSet is asked,
    // not the members, because everyMs holds a default that looks like a given value.
    if (!o.mqtt.broker)
        for (const OptionId id : brokerDetails)
            if (p.parser.isSet(p.option(id)))
                return Text::tr("--%1 needs --mqtt URL, the broker to publish to")
                    .arg(QLatin1String(optionSpec(id).longName));
    return finish(o);
}

// The command line into result (help or version) or o; returns the refusal, or "".
QString readCommandLine(const QStringList &args, ParseResult &result, Options &o)
{
    Parser p;
    // parse() skips the first entry as the program's name, and returns false where process() would
    // end the program. An unknown option is refused here even beside --help.
    if (!p.parser.parse(args))
        return parserRefusal(p.parser);
    QStringList positional = p.parser.positionalArguments();
    // Stands before everything else, so --help-all needs no command and wins over --help and
    // --version.
    if (p.parser.isSet(p.helpAll)) {
        result.help = Help::All;
        return {};
    }
    // zemra-cli help [COMMAND] is zemra-cli [COMMAND] --help.
    const bool helpCommand = !positional.isEmpty() && positional.first() == QLatin1String("help");
    // Leaves the list as if --help had been used: help set becomes set with help on, and help
    // alone leaves it empty and lists the commands.
    if (helpCommand)
        positional.removeFirst();
    const bool help = helpCommand || p.parser.isSet(p.help);
    // Help wins when both are given.
    if (!help && p.parser.isSet(p.version)) {
        result.version = true;
        return {};
    }
    if (positional.isEmpty()) {
        if (!help)
            return Text::tr("missing COMMAND (%1) and PORT").arg(commandNames());
        result.help = Help::Commands;
        return {};
    }
    // Looked up before help is answered, so help for a command that does not exist is refused too.
    const auto command = commandNamed(positional.first());
    if (!command)
        return Text::tr("unknown command '%1'; the commands are %2")
            .arg(positional.first(), commandNames());
    // Returns before readCommand, so help on a command needs no port and its other options are not
    // checked.
    if (help) {
        result.help = Help::Command;
        result.helpCommand = *command;
        return {};
    }
    return readCommand(p, *command, positional, o);
}

} // namespace

QVector<qint32> deviceSpeeds()
{
    // The leading :: names the device's global function; without it this function would call
    // itself.
    const std::vector<std::int32_t> speeds = ::deviceSpeeds();
    return QVector<qint32>(speeds.begin(), speeds.end());
}

QString deviceSpeedsText()
{
    QStringList texts;
    for (const qint32 baud : deviceSpeeds())
        texts << QString::number(baud);
    return texts.join(QStringLiteral(", "));
}

QString settingText(const serial::LineSetting &setting)
{
    return Text::tr("%1 baud, parity %2, %3 stop bits")
        .arg(setting.baud)
        .arg(parityWords(setting.parity))
        .arg(serial::stopBitCount(setting.stopBits));
}

QString refusalText(const QString &port, const serial::LineSetting &setting)
{
    // Both texts go into one arg call, so a %2 in the port's name stays as it is.
    return Text::tr("%1: the port refuses %2").arg(port, settingText(setting));
}

ParseResult parseCommandLine(const QStringList &args)
{
    // One result for every return: moving a result whose options were never set made the
    // optimiser warn of copying uninitialised members.
    ParseResult result;
    Options options;
    result.error = readCommandLine(args, result, options);
    // Options may be half filled after a refusal and untouched after help or version, so they are
    // handed over only when none of these happened. The caller thus gets one outcome: error, help,
    // version or options.
    if (result.error.isEmpty() && result.help == Help::None && !result.version)
        result.options = options;
    return result;
}

} // namespace cli
