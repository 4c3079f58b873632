// zemra-cli's command line without running it: what each command accepts, what it refuses,
// and that its help and examples say the same as its parser.

#include "cli/options/command_table.h"
#include "cli/options/options.h"
#include "device/frames.h"

#include <QTemporaryDir>
#include <QtTest>

using cli::Command;

namespace {

// Splits at spaces only and knows no quotes, so a row cannot give an argument that holds a space.
// Empty pieces are dropped, which makes an empty command line just the program name. That name
// goes in front because parseCommandLine takes the whole argument list, as examplesParse shows
// with the words of its examples.
cli::ParseResult parse(const QString &commandLine)
{
    return cli::parseCommandLine(QStringList{QStringLiteral("zemra-cli")} +
                                 commandLine.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once for every row
// there; examplesParse and devicesLoaded have no table and run once. The slots call the parser and
// the help texts directly, so no port is opened and the ttyUSB0 in the rows need not exist.
class TestCliOptions : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void helpAsked_data();
    void helpAsked();
    void helpShowsWhatParserTakes_data();
    void helpShowsWhatParserTakes();
    void examplesParse();
    void devicesLoaded();
};

// The columns are fetched by name in accepted(), so a column added here needs a QFETCH there, and
// every row has to fill the columns in this order.
void TestCliOptions::accepted_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("command");
    QTest::addColumn<QVector<int>>("addresses");
    QTest::addColumn<QVector<qint32>>("bauds");
    QTest::addColumn<int>("model");
    // Words in the order in which accepted() appends them, since the whole string is compared.
    // Parity, stop and json stand in every row; the others only where they differ from what the
    // options start with.
    QTest::addColumn<QString>("settings"); // what else was set, as key=value

    // No option at all: this row pins the defaults, address 1 at 9600 baud, model A, no parity and
    // two stop bits.
    QTest::newRow("read, the factory setting")
        << "read ttyUSB0" << int(Command::Read) << QVector<int>{1} << QVector<qint32>{9600}
        << int(ModelA) << "parity=none stop=2 json=0";
    // The model is given by the Cyrillic letter here and by the Latin one in the set row below;
    // both have to yield ModelB. Options may stand on either side of the command and the port.
    QTest::newRow("read, options before the command")
        << "-a 7 -b 19200 -m Б -p even -s 1 read /dev/ttyUSB0 --json" << int(Command::Read)
        << QVector<int>{7} << QVector<qint32>{19200} << int(ModelB) << "parity=even stop=1 json=1";
    // The range 1-3 is expanded in place and the later 2 is dropped as a duplicate, so 5,1-3,2
    // becomes 5, 1, 2, 3. Neither list is sorted: the order given is kept, and 19200 stays ahead
    // of 9600. The --all is not in the settings column; accepted() checks it from the command
    // line.
    QTest::newRow("scan, lists") << "scan ttyUSB0 -a 5,1-3,2 -b 19200,9600 --all"
                                 << int(Command::Scan) << QVector<int>{5, 1, 2, 3}
                                 << QVector<qint32>{19200, 9600} << int(ModelA)
                                 << "parity=none stop=2 json=0";
    QTest::newRow("watch, several devices")
        << "watch ttyUSB0 -a 1-3 --interval 200 --count 5 --csv log.csv" << int(Command::Watch)
        << QVector<int>{1, 2, 3} << QVector<qint32>{9600} << int(ModelA)
        << "parity=none stop=2 json=0 interval=200 count=5 csv=log.csv";
    // The speed in the bauds column stays at the default 9600: --new-baud is a setting of its own
    // and must not change the speed used to talk to the device.
    QTest::newRow("set, ЗЕМРА-Б")
        << "set ttyUSB0 -m B --new-address 12 --new-baud 38400 --bits 24" << int(Command::Set)
        << QVector<int>{1} << QVector<qint32>{9600} << int(ModelB)
        << "parity=none stop=2 json=0 new-address=12 new-baud=38400 bits=24";
    // The scheme mqtts appears as the leading 1 in mqtt=1,broker.plant,8884, and the port given
    // replaces the default one.
    QTest::newRow("watch, to a broker")
        << "watch ttyUSB0 -a 1,2 --mqtt mqtts://broker.plant:8884 --mqtt-id press-3 "
           "--mqtt-every 50 --mqtt-user line4 --mqtt-password-file pw --mqtt-cafile ca.pem"
        << int(Command::Watch) << QVector<int>{1, 2} << QVector<qint32>{9600} << int(ModelA)
        << "parity=none stop=2 json=0 mqtt=1,broker.plant,8884 id=press-3 every=50 user=line4 "
           "password-file=pw cafile=ca.pem";
    // The URL names no port, so the parser fills in 1883. The id is not given and so has to be
    // missing from the settings.
    QTest::newRow("monitor, to a broker on its default port")
        << "monitor ttyUSB0 --mqtt mqtt://localhost" << int(Command::Monitor) << QVector<int>{1}
        << QVector<qint32>{9600} << int(ModelA)
        << "parity=none stop=2 json=0 mqtt=0,localhost,1883";
    // The %1 and %2 must come through untouched: an id passed through QString::arg as a format
    // would lose them.
    QTest::newRow("monitor, an id with placeholders")
        << "monitor ttyUSB0 --mqtt mqtt://localhost --mqtt-id line%1x%2" << int(Command::Monitor)
        << QVector<int>{1} << QVector<qint32>{9600} << int(ModelA)
        << "parity=none stop=2 json=0 mqtt=0,localhost,1883 id=line%1x%2";
    // The value is joined to its short option, -a5. A latency of 0 is a valid value and must not
    // be taken for one not given.
    QTest::newRow("arm, compacted short option")
        << "arm ttyUSB0 -a5 --turnaround 40 --latency 0" << int(Command::Arm) << QVector<int>{5}
        << QVector<qint32>{9600} << int(ModelA)
        << "parity=none stop=2 json=0 turnaround=40 latency=0";
    // The switches --append and --force carry no value, so they stand in the settings as bare
    // words.
    QTest::newRow("watch, appended CSV and metrics")
        << "watch ttyUSB0 --csv log.csv --append --metrics /var/lib/prometheus/zemra.prom"
        << int(Command::Watch) << QVector<int>{1} << QVector<qint32>{9600} << int(ModelA)
        << "parity=none stop=2 json=0 csv=log.csv append metrics=/var/lib/prometheus/zemra.prom";
    QTest::newRow("monitor, replaced CSV")
        << "monitor ttyUSB0 --csv bus.csv --force" << int(Command::Monitor) << QVector<int>{1}
        << QVector<qint32>{9600} << int(ModelA) << "parity=none stop=2 json=0 csv=bus.csv force";
}

// Turns the parsed options back into words and compares them all at once. That way a row also
// fails when the parser sets something that the command line did not ask for, not only when it
// misses something.
void TestCliOptions::accepted()
{
    QFETCH(QString, commandLine);
    QFETCH(int, command);
    QFETCH(QVector<int>, addresses);
    QFETCH(QVector<qint32>, bauds);
    QFETCH(int, model);
    QFETCH(QString, settings);

    const cli::ParseResult r = parse(commandLine);
    // Has to come before the dereference below: on a refusal there are no options, and QVERIFY2
    // leaves the function here with the parser's message.
    QVERIFY2(r.options, qPrintable(r.error));
    const cli::Options &o = *r.options;
    QCOMPARE(int(o.command), command);
    QCOMPARE(o.addresses, addresses);
    QCOMPARE(o.bauds, bauds);
    QCOMPARE(o.model, model);
    // These three are written for every row. The ifs below append in a fixed order, so moving one
    // of them means reordering the settings strings as well.
    QStringList said = {QStringLiteral("parity=") + cli::parityName(o.parity),
                        QStringLiteral("stop=%1").arg(o.stopBitCount()),
                        QStringLiteral("json=%1").arg(int(o.json))};
    // 100 is the interval when none is given, so it is left out. A row with --interval 100 would
    // look the same as one without the option.
    if (o.intervalMs != 100)
        said << QStringLiteral("interval=%1").arg(o.intervalMs);
    if (o.count)
        said << QStringLiteral("count=%1").arg(*o.count);
    if (!o.csvPath.isEmpty())
        said << QStringLiteral("csv=") + o.csvPath;
    if (o.csvAppend)
        said << QStringLiteral("append");
    if (o.csvForce)
        said << QStringLiteral("force");
    if (!o.metricsPath.isEmpty())
        said << QStringLiteral("metrics=") + o.metricsPath;
    // Both allowances are written when either differs from a default-constructed Allowances, so a
    // row that changes only one has to name the other too.
    if (o.allowances.turnaroundMs != cli::Allowances().turnaroundMs ||
        o.allowances.adapterLatencyMs != cli::Allowances().adapterLatencyMs)
        said << QStringLiteral("turnaround=%1").arg(o.allowances.turnaroundMs)
             << QStringLiteral("latency=%1").arg(o.allowances.adapterLatencyMs);
    if (o.newAddress)
        said << QStringLiteral("new-address=%1").arg(*o.newAddress);
    // The options hold an index into the speeds, not the speed itself; speedBaud turns it back, so
    // that the row can say 38400.
    if (o.newSpeedIndex)
        said << QStringLiteral("new-baud=%1").arg(*speedBaud(*o.newSpeedIndex));
    if (o.sensorBits)
        said << QStringLiteral("bits=%1").arg(*o.sensorBits);
    if (const auto &broker = o.mqtt.broker)
        said << QStringLiteral("mqtt=%1,%2,%3")
                    .arg(int(broker->tls))
                    .arg(broker->host)
                    .arg(broker->port);
    // A default-constructed set to compare with, so that the default id and publishing period are
    // not repeated in the test.
    const cli::MqttOptions none;
    // Joined with + and not with arg, so that an id such as line%1x%2 is compared as it stands.
    if (o.mqtt.id != none.id)
        said << QStringLiteral("id=") + o.mqtt.id;
    if (o.mqtt.everyMs != none.everyMs)
        said << QStringLiteral("every=%1").arg(o.mqtt.everyMs);
    if (o.mqtt.user != none.user)
        said << QStringLiteral("user=") + o.mqtt.user;
    if (o.mqtt.passwordFile != none.passwordFile)
        said << QStringLiteral("password-file=") + o.mqtt.passwordFile;
    if (o.mqtt.caFile != none.caFile)
        said << QStringLiteral("cafile=") + o.mqtt.caFile;
    QCOMPARE(said.join(QLatin1Char(' ')), settings);
    // Checked both ways: true in the row that contains --all, false in all the others.
    QCOMPARE(o.all, commandLine.contains(QLatin1String("--all")));
}

// The error column holds a part of the message, as refused() looks for it with contains. It should
// be long enough to tell one refusal from another, and never empty: an empty one would match
// whatever the parser says.
void TestCliOptions::refused_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("error");

    QTest::newRow("nothing")
        << ""
        << "missing COMMAND (scan, read, watch, set, arm, monitor, report) and PORT";
    // The quoted list stops at arm although the full message names more commands; a part of the
    // message is enough.
    QTest::newRow("unknown command") << "poll ttyUSB0"
                                     << "unknown command 'poll'; the commands "
                                        "are scan, read, watch, set, arm";
    QTest::newRow("two ports") << "read ttyUSB0 ttyUSB1"
                               << "one PORT only; 'ttyUSB1' is one argument too many";
    QTest::newRow("unknown short option") << "read ttyUSB0 -x"
                                          << "unknown option '-x'";
    QTest::newRow("unknown long option") << "read ttyUSB0 --speed 5"
                                         << "unknown option '--speed'";
    QTest::newRow("missing value") << "read ttyUSB0 -a"
                                   << "option '-a' needs a value";
    QTest::newRow("value on a switch") << "read ttyUSB0 --json=yes"
                                       << "option '--json' takes no value";
    // Another command's option is refused rather than silently ignored.
    QTest::newRow("--all on read") << "read ttyUSB0 --all"
                                   << "--all applies to scan only";
    QTest::newRow("--csv on scan") << "scan ttyUSB0 --csv x"
                                   << "--csv applies to watch, monitor only";
    QTest::newRow("--new-baud on arm") << "arm ttyUSB0 --new-baud 9600"
                                       << "--new-baud applies to set only";
    QTest::newRow("address list on set") << "set ttyUSB0 -a 1,2 --new-address 3"
                                         << "one address for this command";
    QTest::newRow("baud list on watch") << "watch ttyUSB0 -b 9600,19200"
                                        << "one speed for this command; scan takes several";
    // The message offers auto beside the six speeds, so 4800 fails because it is not in the list,
    // not because monitor takes no speed.
    QTest::newRow("monitor's bad speed") << "monitor ttyUSB0 -b 4800"
                                         << "the speeds are 9600, 19200, 28800, 38400, 57600, "
                                            "76800, or auto";
    QTest::newRow("--thorough on read") << "read ttyUSB0 --thorough"
                                        << "--thorough applies to scan only";
    // A range running backwards is refused; it is neither swapped round nor treated as empty.
    QTest::newRow("reversed range") << "scan ttyUSB0 -a 5-1"
                                    << "'5-1' is not an address";
    // One more than the limit: the allowance runs from 0 to 5000 ms.
    QTest::newRow("latency") << "read ttyUSB0 --latency 5001"
                             << "--latency: '5001'";
    // The equals sign gives a value, an empty one, so the message differs from that for a missing
    // value, as with -a above.
    QTest::newRow("empty csv") << "watch ttyUSB0 --csv="
                               << "--csv: give a file name";
    QTest::newRow("--append without --csv") << "watch ttyUSB0 --append"
                                            << "--append needs --csv FILE";
    QTest::newRow("--force without --csv") << "monitor ttyUSB0 --force"
                                           << "--force needs --csv FILE";
    QTest::newRow("--append and --force") << "watch ttyUSB0 --csv x --append --force"
                                          << "--append and --force exclude each other";
    QTest::newRow("--metrics on read") << "read ttyUSB0 --metrics x.prom"
                                       << "--metrics applies to watch, monitor only";
    QTest::newRow("empty metrics") << "monitor ttyUSB0 --metrics="
                                   << "--metrics: give a file name";
    // The lowest address is 1, so 0 lies just outside the range.
    QTest::newRow("new address 0") << "set ttyUSB0 --new-address 0"
                                   << "addresses are 1..247";
    // No -m is given, so the model is the default one and the width is refused for the model,
    // although 8 itself lies within 1..32.
    QTest::newRow("bits on ЗЕМРА-А") << "set ttyUSB0 --new-address 2 --bits 8"
                                     << "only ЗЕМРА-Б (-m B) has a sensor bit width";
    QTest::newRow("arm ЗЕМРА-Б") << "arm ttyUSB0 -m B"
                                 << "ЗЕМРА-Б has no reference-mark capture";
    QTest::newRow("--mqtt on read") << "read ttyUSB0 --mqtt mqtt://localhost"
                                    << "--mqtt applies to watch, monitor only";
    QTest::newRow("broker of another scheme") << "watch ttyUSB0 --mqtt http://localhost"
                                              << "--mqtt: 'http://localhost' is not a broker";
    QTest::newRow("broker id without a broker") << "monitor ttyUSB0 --mqtt-id press-3"
                                                << "--mqtt-id needs --mqtt URL";
    QTest::newRow("broker user without a broker") << "watch ttyUSB0 --mqtt-user u"
                                                  << "--mqtt-user needs --mqtt URL";
    QTest::newRow("wildcard in the id") << "watch ttyUSB0 --mqtt mqtt://h --mqtt-id a+b"
                                        << "--mqtt-id: 'a+b' holds '+'";
    // The period starts at 10 ms, so 5 is too short.
    QTest::newRow("publishing too often") << "watch ttyUSB0 --mqtt mqtt://h --mqtt-every 5"
                                          << "--mqtt-every: '5'";
    // What was given is quoted as it stands: a placeholder in it takes none of the limits.
    QTest::newRow("placeholder in an address") << "scan ttyUSB0 -a 1%1"
                                               << "-a/--address: '1%1' is not an address; "
                                                  "addresses are 1..247";
    QTest::newRow("placeholder in the interval")
        << "watch ttyUSB0 --interval 5%1x"
        << "--interval: '5%1x'; the poll interval is 50..1000 ms";
    QTest::newRow("placeholder in an allowance") << "read ttyUSB0 --latency %1%2"
                                                 << "--latency: '%1%2'; give milliseconds, 0..5000";
    QTest::newRow("placeholder in a new address") << "set ttyUSB0 --new-address %1"
                                                  << "--new-address: '%1'; addresses are 1..247";
    QTest::newRow("placeholder in the bits") << "set ttyUSB0 -m B --new-address 2 --bits %2"
                                             << "--bits: '%2'; the sensor bit width is 1..32";
    QTest::newRow("placeholder in the broker")
        << "watch ttyUSB0 --mqtt mqtt%1"
        << "--mqtt: 'mqtt%1' is not a broker; give mqtt://HOST[:PORT] (port 1883 unless given) "
           "or mqtts://HOST[:PORT] for TLS (port 8883)";
    QTest::newRow("placeholder in the publishing period")
        << "watch ttyUSB0 --mqtt mqtt://h --mqtt-every %3"
        << "--mqtt-every: '%3'; give milliseconds, 10..60000";
    // MQTT topics hold 65,535 bytes; the longest adds 52 to the id.
    QTest::newRow("id too long for a topic")
        << "watch ttyUSB0 --mqtt mqtt://h --mqtt-id " + QString(65600, QLatin1Char('a'))
        << "--mqtt-id: the name takes 65600 bytes of UTF-8, and MQTT topics of at most 65535 "
           "bytes leave room for 65483";
    // The byte 0xff never occurs in valid UTF-8. QString::fromUtf8 puts the replacement character
    // U+FFFD in its place, so that is what reaches the parser, and the id has to be refused for
    // it.
    QTest::newRow("id not UTF-8") << "monitor ttyUSB0 --mqtt mqtt://h --mqtt-id " +
                                         QString::fromUtf8("line\xff")
                                  << "--mqtt-id: the name is not valid UTF-8";
    // The broker is there, so this shows that the password file depends on the user name as well
    // as on the URL.
    QTest::newRow("password without a user")
        << "watch ttyUSB0 --mqtt mqtt://h --mqtt-password-file pw"
        << "--mqtt-password-file needs --mqtt-user";
    QTest::newRow("CA for a broker without TLS")
        << "watch ttyUSB0 --mqtt mqtt://h --mqtt-cafile ca.pem"
        << "--mqtt-cafile is for a TLS broker";
    // A password on the command line would show in the process list.
    QTest::newRow("no password option") << "watch ttyUSB0 --mqtt mqtt://h --mqtt-password x"
                                        << "unknown option '--mqtt-password'";
}

// A refusal gives a message and nothing else: no options that a caller might run with, and no
// request for help that would hide the error.
void TestCliOptions::refused()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, error);
    const cli::ParseResult r = parse(commandLine);
    QVERIFY(!r.options);
    QCOMPARE(r.help, cli::Help::None);
    // Also guards the next check: as every row expects some text, passing here means that the
    // message is not empty and at(0) is valid. A start such as a dash or a quote is not upper case
    // and passes there.
    QVERIFY2(r.error.contains(error), qPrintable(r.error));
    // One style: a lower-case start after "zemra-cli: ", one line.
    QVERIFY2(!r.error.at(0).isUpper(), qPrintable(r.error));
    QVERIFY(!r.error.contains(QLatin1Char('\n')));
}

// A command of -1 means that the help asked for belongs to no single command, and helpAsked() then
// leaves helpCommand unchecked.
void TestCliOptions::helpAsked_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<int>("help");
    QTest::addColumn<int>("command");

    QTest::newRow("--help") << "--help" << int(cli::Help::Commands) << -1;
    QTest::newRow("help") << "help" << int(cli::Help::Commands) << -1;
    // Help wins over --version even when it comes second on the command line.
    QTest::newRow("-h before --version") << "--version -h" << int(cli::Help::Commands) << -1;
    QTest::newRow("COMMAND --help")
        << "watch --help" << int(cli::Help::Command) << int(Command::Watch);
    QTest::newRow("help COMMAND") << "help set" << int(cli::Help::Command) << int(Command::Set);
    // The rest of the line would be a valid scan, yet -h turns it into a request for help and
    // nothing is to be run.
    QTest::newRow("in a whole command line")
        << "scan ttyUSB0 -a 1-5 -h" << int(cli::Help::Command) << int(Command::Scan);
    // The command in front does not narrow it: the help for everything is shown, not that of read.
    QTest::newRow("--help-all") << "read --help-all" << int(cli::Help::All) << -1;
}

void TestCliOptions::helpAsked()
{
    QFETCH(QString, commandLine);
    QFETCH(int, help);
    QFETCH(int, command);
    const cli::ParseResult r = parse(commandLine);
    // Asking for help is no mistake, so there must be no error, and with no options either the
    // caller has nothing to run.
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY(!r.options);
    QCOMPARE(int(r.help), help);
    if (command >= 0)
        QCOMPARE(int(r.helpCommand), command);
}

// The rows come from the parser's own command table, so a command added there is tested without a
// change here.
void TestCliOptions::helpShowsWhatParserTakes_data()
{
    QTest::addColumn<int>("command");
    for (const cli::CommandEntry &c : cli::commands())
        QTest::newRow(c.name) << int(c.command);
}

// A command's help lists exactly the options its parser takes.
void TestCliOptions::helpShowsWhatParserTakes()
{
    QFETCH(int, command);
    const auto cmd = Command(command);
    const QString name = QLatin1String(cli::commandEntry(cmd).name);
    const QString help = cli::commandHelpText(cmd);
    // Goes through the options of all commands, not just this one's, because those of other
    // commands have to be refused and missing from the help.
    for (const cli::OptionEntry &option : cli::options()) {
        const QString longName = QStringLiteral("--") + QLatin1String(option.longName);
        QString commandLine = name + QStringLiteral(" ttyUSB0 ") + longName;
        if (option.valueName)
            commandLine += QStringLiteral(" x");
        const cli::ParseResult r = parse(commandLine);
        // Only a refusal for belonging to another command counts. The value x is often wrong, and
        // --append alone lacks its --csv, but such errors still show that the command knows the
        // option. The parser therefore has to check whose option it is before it checks the value:
        // otherwise a foreign option with a bad value would look accepted here and the test would
        // fail.
        const bool refusedAsForeign = r.error.contains(QLatin1String("applies to"));
        // An option's line: "  -a, --address N" or "      --trace".
        const QRegularExpression line(QStringLiteral("^  (-\\w, |    )%1( |$)").arg(longName),
                                      QRegularExpression::MultilineOption);
        // The expression matches line by line. The space or line end after the name is needed so
        // that --mqtt is not found in the line of --mqtt-id, and the start of the line so that a
        // mention within a description does not count.
        const bool listed = help.contains(line);
        // Exactly one of the two has to hold. For --all, scan lists it and does not refuse it as
        // foreign, while read refuses it and must not list it; equal values mean that help and
        // parser disagree.
        QVERIFY2(listed != refusedAsForeign,
                 qPrintable(QStringLiteral("%1: listed %2, refused %3: %4")
                                .arg(commandLine)
                                .arg(listed)
                                .arg(refusedAsForeign)
                                .arg(r.error)));
    }
}

// Every example in the help is a command line that the parser takes as it is.
void TestCliOptions::examplesParse()
{
    // Counts command lines, not examples: one that joins two with && adds two.
    int count = 0;
    for (const cli::Example &example : cli::examples()) {
        // An example may go on to another command ("arm ... && zemra-cli watch ...").
        const QStringList parts =
            QString::fromUtf8(example.commandLine).split(QStringLiteral("&&"));
        for (const QString &part : parts) {
            // Split at spaces without a shell's quoting, so an example with a quoted argument
            // would reach the parser in pieces.
            const QStringList words = part.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The program's name is checked and left in place, since parseCommandLine expects it
            // first; parse() would add a second one.
            QCOMPARE(words.first(), QStringLiteral("zemra-cli"));
            const cli::ParseResult r = cli::parseCommandLine(words);
            QVERIFY2(r.options, qPrintable(part + QStringLiteral(": ") + r.error));
            // Only the part before the first && has to be the command that the example is listed
            // under; what follows may be another.
            if (part == parts.first())
                QCOMPARE(int(r.options->command), int(example.command));
            ++count;
        }
    }
    // Without this the test would pass on an empty table, having checked nothing.
    QVERIFY(count >= 10);
}

void TestCliOptions::devicesLoaded()
{
    // Each --device is taken, not only the last; each address keeps its own profile.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Writes a small profile and returns its path, or an empty string if the file could not be
    // opened or written in full. The QFile is closed as the lambda returns, which flushes it, so
    // the parser finds the whole text.
    const auto profile = [&](const QString &name, int fields) {
        QByteArray text = "name = \"" + name.toUtf8() + "\"\n";
        // The fields are numbered from 0 in both name and address: two of them give v0 at address
        // 0 and v1 at address 1.
        for (int i = 0; i < fields; ++i)
            text += QByteArrayLiteral("[[fields]]\nname = \"v") + QByteArray::number(i) +
                    "\"\naddress = " + QByteArray::number(i) + "\ntype = \"UINT16\"\n";
        QFile file(folder.filePath(name + ".toml"));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() ? file.fileName()
                                                                                  : QString();
    };
    // One field here and two in the other, so that the profiles differ in content as well as in
    // name.
    const QString first = profile(QStringLiteral("first"), 1);
    const QString second = profile(QStringLiteral("second"), 2);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    // The first path goes in twice, for addresses 3 and 5. Both paths are passed to a single arg
    // call, which fills them in together, so a percent sign in the folder's name is not taken for
    // a placeholder. The -a stands between the --device options to show that they need not be side
    // by side.
    const cli::ParseResult r =
        parse(QStringLiteral("monitor ttyUSB0 --device 3=%1 -a 3,5 --device 247=%2 --device 5=%1")
                  .arg(first, second));
    QVERIFY2(r.options, qPrintable(r.error));
    const std::map<int, cli::Profile> &profiles = r.options->profiles;
    // Three, although -a names only 3 and 5: the profile for 247 is kept without its address being
    // in the list.
    QCOMPARE(int(profiles.size()), 3);
    QCOMPARE(profiles.at(3).name, QStringLiteral("first"));
    QCOMPARE(profiles.at(5).name, QStringLiteral("first"));
    QCOMPARE(profiles.at(247).name, QStringLiteral("second"));
    // Two fields show that the second file itself was read for 247, not just a name carried over.
    QCOMPARE(profiles.at(247).fields.size(), 2);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
