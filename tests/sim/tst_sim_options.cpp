// The simulator's command line: what each option sets, and that bad ones are refused with
// a message naming them.

#include "sim/options.h"
#include "zemra_version.h"

#include <QtTest>

using zsim::Options;

namespace {

// Turns a QStringList into the std::string vector parseOptions takes, so the tests can write their
// arguments as Qt lists. No program name goes in front: the first element is already an argument,
// and parse({"/dev/ttyS0"}) gives a port.
zsim::ParseResult parse(const QStringList &args)
{
    std::vector<std::string> v;
    // toStdString() encodes as UTF-8, so a Cyrillic model name reaches the parser as the bytes a
    // UTF-8 terminal would pass: А becomes D0 90.
    for (const QString &a : args)
        v.push_back(a.toStdString());
    return zsim::parseOptions(v);
}

// Whether a parse went as a row of options says: refused, its error naming `refused`, or
// taken when `refused` is empty.
bool asTheRowSays(const zsim::ParseResult &r, const QString &refused)
{
    // The empty case has to come first: contains("") is true for any string, so an empty `refused`
    // would otherwise match every error.
    if (refused.isEmpty())
        return bool(r.options);
    // Both halves count: a parse that yields options fails a refusing row whatever its error says,
    // and so does a refusal for some other reason.
    return !r.options && QString::fromStdString(r.error).contains(refused);
}

} // namespace

// Checks the command-line parser one result at a time. QtTest pairs a slot with the slot of the
// same name ending in _data, which fills a table, and runs the test once for each row; QFETCH then
// picks the columns by name. Every run parses its own arguments, so rows share no state and can be
// added or moved freely. A parse ends in options, in a help or version request, or in an error,
// and the tests check that these outcomes stay apart.
class TestSimOptions : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void line_data();
    void line();
    void models_data();
    void models();
    void sensor_data();
    void sensor();
    void faults();
    void refused_data();
    void refused();
    void help_data();
    void help();
    void helpExplainsEverything();
    void lineTiming_data();
    void lineTiming();
    void ownPort_data();
    void ownPort();
    void practiceBus_data();
    void practiceBus();
};

// Only the port is given, so every other field shows its default. Rows further down lean on these
// values: one that gives no baud rate still expects 9600.
void TestSimOptions::defaults()
{
    const auto r = parse({"/dev/ttyS0"});
    QVERIFY(r.options);
    const Options &o = *r.options;
    QCOMPARE(QString::fromStdString(o.port), QString("/dev/ttyS0"));
    // A port and a pty are alternatives; ownPort() checks the reverse, an empty port when --pty is
    // given.
    QVERIFY(o.pty.empty());
    QCOMPARE(o.address, 1);
    QCOMPARE(o.baud, 9600);
    QCOMPARE(o.parity, 'N');
    QCOMPARE(o.stopBits, 2);
    QCOMPARE(o.model, ModelA);
    QVERIFY(o.faults.empty());
    // The seed is optional, so "none given" can be told from a seed of 0.
    QVERIFY(!o.seed);
}

// The values streamed into a row must match the columns in number, order and type. Parity is a
// char column, so a row writes 'E', not "E", which QtTest would reject at run time.
void TestSimOptions::line_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<QString>("port");

    // 247 is the highest address accepted; refused_data() has 248 as the first one refused. The
    // word "even" is stored as the letter 'E'.
    QTest::newRow("long options") << QStringList{"p",      "--address",   "247",
                                                 "--baud", "19200",       "--parity",
                                                 "even",   "--stop-bits", "1"}
                                  << 247 << 19200 << 'E' << 1 << "p";
    // No stop bits are given here, and the default of 2 stays even with odd parity.
    QTest::newRow("with =") << QStringList{"--address=5", "--baud=76800", "--parity=odd", "p"} << 5
                            << 76800 << 'O' << 2 << "p";
    QTest::newRow("short options")
        << QStringList{"-a", "3", "-b", "28800", "-p", "none", "-s", "2", "p"} << 3 << 28800 << 'N'
        << 2 << "p";
    // The value may follow the letter without a space: -a5 is address 5, and -pe is parity "e",
    // which also shows that one letter is enough for a parity.
    QTest::newRow("short options with the value attached")
        << QStringList{"-a5", "-b19200", "-pe", "-s1", "p"} << 5 << 19200 << 'E' << 1 << "p";
    // A prefix will do when it fits a single option. --s fits --speed, --split and --stop-bits
    // among others, and is refused as ambiguous in refused_data().
    QTest::newRow("unambiguous abbreviations")
        << QStringList{"--addr=9", "--stop", "1", "p", "--par", "o"} << 9 << 9600 << 'O' << 1
        << "p";
    // The same text is read in two ways: the first -a is an option with the value 4, the one after
    // -- is the port's name.
    QTest::newRow("options after -- are the port")
        << QStringList{"-a", "4", "--", "-a"} << 4 << 9600 << 'N' << 2 << "-a";
    // The lone dash doesn't end the options: -a2 after it still sets address 2.
    QTest::newRow("a lone - is a port") << QStringList{"-", "-a2"} << 2 << 9600 << 'N' << 2 << "-";
}

void TestSimOptions::line()
{
    QFETCH(QStringList, args);
    QFETCH(int, address);
    QFETCH(int, baud);
    QFETCH(char, parity);
    QFETCH(int, stopBits);
    QFETCH(QString, port);

    const auto r = parse(args);
    // QVERIFY2 leaves the test when it fails, so the lines below never dereference missing
    // options, and the parser's own message shows why.
    QVERIFY2(r.options, r.error.c_str());
    QCOMPARE(r.options->address, address);
    QCOMPARE(r.options->baud, baud);
    QCOMPARE(r.options->parity, parity);
    QCOMPARE(r.options->stopBits, stopBits);
    QCOMPARE(QString::fromStdString(r.options->port), port);
}

// Each model goes by a Latin or a Cyrillic letter, in upper or lower case, and ModelA also by its
// full Cyrillic name.
void TestSimOptions::models_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("model");

    QTest::newRow("A") << "A" << ModelA;
    QTest::newRow("a") << "a" << ModelA;
    // This А is Cyrillic. It looks like the Latin A of the first row but is another character, so
    // the parser has to know both.
    QTest::newRow("Cyrillic А") << QString::fromUtf8("А") << ModelA;
    QTest::newRow("ЗЕМРА-А") << QString::fromUtf8("ЗЕМРА-А") << ModelA;
    QTest::newRow("B") << "B" << ModelB;
    // ModelB's Cyrillic name is Б, the second letter of that alphabet, not В, which only looks
    // like the Latin B.
    QTest::newRow("Cyrillic Б") << QString::fromUtf8("Б") << ModelB;
    QTest::newRow("Cyrillic б") << QString::fromUtf8("б") << ModelB;
}

void TestSimOptions::models()
{
    QFETCH(QString, name);
    QFETCH(int, model);

    // The trailing "p" is the port, without which the parse would be refused whatever the model.
    const auto r = parse({"--model", name, "p"});
    QVERIFY2(r.options, r.error.c_str());
    QCOMPARE(r.options->model, model);
}

// A row gives only the options it is about, and its other columns hold the defaults: speed 1000,
// start 0, a mark every 10000, mark value 0 and 32 bits. Changing a default in the parser
// therefore means changing several rows.
void TestSimOptions::sensor_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("refEvery");
    QTest::addColumn<qint32>("refMark");
    QTest::addColumn<int>("bits");

    // The value starts with a dash, yet must be taken as the argument of --speed and not as a
    // short option.
    QTest::newRow("negative speed")
        << QStringList{"--speed", "-250.5"} << -250.5 << qint64(0) << qint64(10000) << 0 << 32;
    // --fixed sets the speed to 0 in place of the default 1000, while the start coordinate can
    // still be chosen.
    QTest::newRow("fixed") << QStringList{"--fixed", "--absolute", "-7"} << 0.0 << qint64(-7)
                           << qint64(10000) << 0 << 32;
    // Hex is read as a 32-bit pattern, so 0xFFFFFFFE is 4294967294 - 4294967296 = -2. 0x12345678
    // has its top bit clear and stays positive.
    QTest::newRow("hex bit pattern")
        << QStringList{"--absolute", "0xFFFFFFFE", "--ref-mark", "0x12345678"} << 1000.0
        << qint64(-2) << qint64(10000) << 0x12345678 << 32;
    // 010 must give ten. Number parsing that follows C's prefixes would read it as octal and give
    // eight.
    QTest::newRow("leading zero is decimal")
        << QStringList{"--ref-every", "010"} << 1000.0 << qint64(0) << qint64(10) << 0 << 32;
    // --bits is accepted here because the model is B; the same width without --model is refused in
    // refused_data().
    QTest::newRow("Б width") << QStringList{"--model", "B", "--bits", "12"} << 1000.0 << qint64(0)
                             << qint64(10000) << 0 << 12;
}

void TestSimOptions::sensor()
{
    QFETCH(QStringList, args);
    QFETCH(double, speed);
    QFETCH(qint64, start);
    QFETCH(qint64, refEvery);
    QFETCH(qint32, refMark);
    QFETCH(int, bits);

    // The port is added here, to the test's own copy of the row's list, so the rows can leave it
    // out.
    const auto r = parse(args << "p");
    QVERIFY2(r.options, r.error.c_str());
    const zsim::Motion &m = r.options->motion;
    QCOMPARE(m.speed, speed);
    // The casts give both sides the column's type, as QCOMPARE compares values of one type.
    QCOMPARE(qint64(m.start), start);
    QCOMPARE(qint64(m.refEvery), refEvery);
    QCOMPARE(m.refMark, refMark);
    QCOMPARE(m.sensorBits, bits);
}

// Mixes faults with the settings that tune them. The faults must form a list in command-line
// order, while --delay-ms, --exception-code, --burst-bytes and --seed set single values and add no
// entry, hence four faults.
void TestSimOptions::faults()
{
    const auto r = parse({"p", "--no-answer", "2@3", "--bad-crc", "10%", "--delay", "1",
                          "--delay-ms", "700", "--no-answer", "1@9", "--seed", "5",
                          "--exception-code", "6", "--burst-bytes", "1000"});
    QVERIFY2(r.options, r.error.c_str());
    const Options &o = *r.options;
    QCOMPARE(int(o.faults.size()), 4);
    QCOMPARE(o.faults[0].kind, zsim::FaultKind::NoAnswer);
    // "2@3" is count@first: two times, beginning with number 3.
    QCOMPARE(qulonglong(o.faults[0].trigger.first), 3ull);
    QCOMPARE(qulonglong(o.faults[0].trigger.count), 2ull);
    QCOMPARE(o.faults[1].kind, zsim::FaultKind::BadCrc);
    // "10%" becomes the rate 0.1. Should the trigger hold no rate, value_or(-1) makes the
    // comparison fail instead of reading an empty optional.
    QCOMPARE(o.faults[1].trigger.rate.value_or(-1), 0.1);
    QCOMPARE(o.faults[2].kind, zsim::FaultKind::Delay);
    // The second --no-answer is an entry of its own, not merged with the first, so one kind of
    // fault can have several triggers.
    QCOMPARE(o.faults[3].kind, zsim::FaultKind::NoAnswer);
    QCOMPARE(qulonglong(o.faults[3].trigger.first), 9ull);
    QCOMPARE(o.faultParams.delayMs, 700);
    // The code is kept although no --exception is given: a parameter does not need its fault on
    // the same command line.
    QCOMPARE(o.faultParams.exceptionCode, 6);
    QCOMPARE(o.faultParams.burstBytes, 1000);
    QCOMPARE(o.seed.value_or(0), 5ull);
}

// `mentions` is a part of the error, not the whole of it. Some rows hold the exact wording; others
// only the option's name, which leaves the rest of the message free to change.
void TestSimOptions::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("no port") << QStringList{"--address", "2"} << "port";
    QTest::newRow("two ports") << QStringList{"p", "q"} << "q";
    // "red" could pass for a second port after "p", but the complaint has to be about the option
    // nobody knows.
    QTest::newRow("unknown option, not a missing value")
        << QStringList{"p", "--colour", "red"} << "unrecognized option '--colour'";
    QTest::newRow("unknown option with a value")
        << QStringList{"p", "--colour=red"} << "unrecognized option '--colour'";
    QTest::newRow("unknown short option") << QStringList{"p", "-x"} << "invalid option -- 'x'";
    QTest::newRow("ambiguous abbreviation")
        << QStringList{"p", "--s", "1"} << "option '--s' is ambiguous";
    QTest::newRow("missing value")
        << QStringList{"p", "--baud"} << "option '--baud' requires an argument";
    QTest::newRow("missing short value")
        << QStringList{"p", "-a"} << "option requires an argument -- 'a'";
    // The message repeats the spelling that was used, -a and not --address, together with the
    // value refused.
    QTest::newRow("attached value out of range") << QStringList{"p", "-a248"} << "-a: '248'";
    QTest::newRow("= value out of range")
        << QStringList{"p", "--address=0"} << "--address: '0' (1 to 247)";
    // An abbreviation is the exception: --addr is reported under its full name, so the user learns
    // which option it was taken for.
    QTest::newRow("abbreviation named in full")
        << QStringList{"p", "--addr", "0"} << "bad value for --address";
    // After -- even a known option name is an ordinary argument, so this one is a port too many.
    QTest::newRow("option after -- is a second port")
        << QStringList{"p", "--", "--address"} << "--address";
    QTest::newRow("address 0") << QStringList{"p", "--address", "0"} << "--address";
    QTest::newRow("address 248") << QStringList{"p", "-a", "248"} << "-a";
    QTest::newRow("address not a number") << QStringList{"p", "--address", "one"} << "--address";
    QTest::newRow("baud 0") << QStringList{"p", "--baud", "0"} << "--baud";
    QTest::newRow("parity mark") << QStringList{"p", "--parity", "mark"} << "--parity";
    QTest::newRow("3 stop bits") << QStringList{"p", "--stop-bits", "3"} << "--stop-bits";
    QTest::newRow("model C") << QStringList{"p", "--model", "C"} << "--model";
    // No model is given, so the default ModelA applies, and that model takes no --bits at all.
    QTest::newRow("width for А") << QStringList{"p", "--bits", "12"} << "--bits";
    // Model B does accept --bits, so here it is the value 33 that is refused.
    QTest::newRow("width 33") << QStringList{"p", "-m", "B", "--bits", "33"} << "--bits";
    QTest::newRow("speed not a number") << QStringList{"p", "--speed", "fast"} << "--speed";
    // Each of the two is accepted alone in sensor_data(); together they contradict each other.
    QTest::newRow("fixed and moving") << QStringList{"p", "--fixed", "--speed", "5"} << "--fixed";
    // 0x100000000 is 2^32, one more than the largest 32-bit pattern, 0xFFFFFFFF.
    QTest::newRow("coordinate beyond 32 bits")
        << QStringList{"p", "--absolute", "0x100000000"} << "--absolute";
    // As with a negative speed, -1 is read as the value, so the error is about --ref-every and not
    // about an unknown option -1.
    QTest::newRow("negative mark spacing")
        << QStringList{"p", "--ref-every", "-1"} << "--ref-every";
    QTest::newRow("bad trigger") << QStringList{"p", "--bad-crc", "often"} << "--bad-crc";
    QTest::newRow("rate over 1") << QStringList{"p", "--split", "1.5"} << "--split";
    QTest::newRow("exception code 0")
        << QStringList{"p", "--exception-code", "0"} << "--exception-code";
    QTest::newRow("no garbage") << QStringList{"p", "--garbage-bytes", "0"} << "--garbage-bytes";
    QTest::newRow("value on a flag")
        << QStringList{"p", "--fixed=yes"} << "option '--fixed' doesn't allow an argument";
}

void TestSimOptions::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);

    const auto r = parse(args);
    QVERIFY(!r.options);
    // A help request leaves the options empty as well, so the check above can't tell it from a
    // refusal.
    QVERIFY(!r.help);
    const QString error = QString::fromStdString(r.error);
    QVERIFY2(error.contains(mentions), qPrintable(error));
}

void TestSimOptions::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");

    QTest::newRow("--help") << QStringList{"--help"} << true << false;
    QTest::newRow("-h after the port") << QStringList{"p", "-h"} << true << false;
    // Help is asked for before the unknown option comes up, so the result is help with no error.
    QTest::newRow("--help before a bad option")
        << QStringList{"--help", "--colour"} << true << false;
    QTest::newRow("--version") << QStringList{"--version"} << false << true;
    // No port is given, and that is no error when only the version is wanted; the option may be
    // abbreviated here too.
    QTest::newRow("--version without a port") << QStringList{"-a", "3", "--vers"} << false << true;
}

void TestSimOptions::help()
{
    QFETCH(QStringList, args);
    QFETCH(bool, help);
    QFETCH(bool, version);

    const auto r = parse(args);
    QCOMPARE(r.help, help);
    QCOMPARE(r.version, version);
    // A help or version request gives neither options nor an error, so a caller must look at these
    // flags before it takes missing options for a failure.
    QVERIFY(!r.options);
    QVERIFY2(r.error.empty(), r.error.c_str());
}

void TestSimOptions::helpExplainsEverything()
{
    // Every option the parser knows is explained, and so is every output line; the man page
    // is made from this text.
    const QString text = QString::fromStdString(zsim::usage());
    // The names come from the parser itself, so a new option without a help text fails here with
    // no change to this test.
    for (const std::string &name : zsim::optionNames())
        QVERIFY2(text.contains(QString::fromStdString(name)), name.c_str());
    // The output lines are listed by hand, unlike the options: a new kind of line has to be added
    // here to be checked.
    for (const char *line : {"req n=", "settings address=", "stop signal=", "ready port="})
        QVERIFY2(text.contains(QLatin1String(line)), line);
    // ZEMRA_VERSION is a string literal which the compiler joins to its neighbours, so the text is
    // compared whole, down to the final newline.
    QCOMPARE(QString::fromStdString(zsim::versionText()),
             QString("zemra-sim (zemra-modbus) " ZEMRA_VERSION "\n"));
}

void TestSimOptions::lineTiming_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("pace");
    QTest::addColumn<int>("turnaroundMs");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("refused"); // what the error names, or "" when accepted

    QTest::newRow("not paced by default") << QStringList{"p"} << false << 0 << 0 << false << "";
    QTest::newRow("paced") << QStringList{"p", "--pace"} << true << 0 << 0 << false << "";
    QTest::newRow("paced, turnaround")
        << QStringList{"--turnaround=40", "--pace", "p"} << true << 40 << 0 << false << "";
    // A turnaround time is stored but doesn't turn pacing on; of the timing options here only
    // --adapter-latency does that by itself.
    QTest::newRow("turnaround alone")
        << QStringList{"p", "--turnaround", "7"} << false << 7 << 0 << false << "";
    QTest::newRow("negative turnaround")
        << QStringList{"p", "--turnaround", "-1"} << false << 0 << 0 << false << "--turnaround";
    // 60001 ms is one past a minute.
    QTest::newRow("turnaround over a minute")
        << QStringList{"p", "--turnaround", "60001"} << false << 0 << 0 << false << "--turnaround";
    QTest::newRow("value on --pace")
        << QStringList{"p", "--pace=yes"} << false << 0 << 0 << false << "--pace";
    // The adapter's chunks only make sense if the bytes take their time.
    QTest::newRow("adapter latency paces")
        << QStringList{"p", "--adapter-latency", "16"} << true << 0 << 16 << false << "";
    // Echo is independent of pacing, so it leaves `pace` off.
    QTest::newRow("echo alone, unpaced")
        << QStringList{"--echo", "p"} << false << 0 << 0 << true << "";
    QTest::newRow("echo and 1 ms latency")
        << QStringList{"--adapter-latency=1", "--echo", "p"} << true << 0 << 1 << true << "";
    // Leaving the option out gives a latency of 0, but writing 0 is refused; 1, two rows up, is
    // accepted.
    QTest::newRow("adapter latency 0") << QStringList{"p", "--adapter-latency", "0"} << false << 0
                                       << 0 << false << "--adapter-latency";
    QTest::newRow("adapter latency 256") << QStringList{"p", "--adapter-latency", "256"} << false
                                         << 0 << 0 << false << "--adapter-latency";
}

void TestSimOptions::lineTiming()
{
    QFETCH(QStringList, args);
    QFETCH(bool, pace);
    QFETCH(int, turnaroundMs);
    QFETCH(int, latencyMs);
    QFETCH(bool, echo);
    QFETCH(QString, refused);

    const auto r = parse(args);
    QVERIFY2(asTheRowSays(r, refused), r.error.c_str());
    // A refused row has no options to look at, so the test must stop before the lines below
    // dereference them. The other columns of such a row are only fillers.
    if (!refused.isEmpty())
        return;
    QCOMPARE(r.options->pace, pace);
    QCOMPARE(r.options->turnaroundMs, turnaroundMs);
    QCOMPARE(r.options->adapterLatencyMs, latencyMs);
    QCOMPARE(r.options->echo, echo);
    const QString text = QString::fromStdString(zsim::usage());
    // The spaces make t=T match as a field of its own, not as the tail of a longer one.
    QVERIFY(text.contains("--pace") && text.contains("--turnaround") && text.contains(" t=T "));
}

// With --pty no port argument is needed, and the line options work as they do with a real port.
void TestSimOptions::ownPort_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("pty");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<QString>("refused"); // what the error names, or "" when accepted

    QTest::newRow("--pty PATH") << QStringList{"--pty", "/tmp/zemra-port"} << "/tmp/zemra-port"
                                << 9600 << 0 << "";
    QTest::newRow("--pty=PATH among line options")
        << QStringList{"-b", "38400", "--pty=/tmp/p", "-a", "77"} << "/tmp/p" << 38400 << 0 << "";
    // Here "p" is the path that belongs to --pt, short for --pty, and not a port as in the other
    // tables.
    QTest::newRow("abbreviated, with the adapter")
        << QStringList{"--pt", "p", "--adapter-latency", "16", "--echo"} << "p" << 9600 << 16 << "";
    QTest::newRow("a port as well") << QStringList{"--pty", "/tmp/p", "/dev/ttyUSB0"} << "" << 9600
                                    << 0 << "not /dev/ttyUSB0 as well";
    // An empty value is still a value, so this is reported as a bad one; the next row has no value
    // at all and gets a different message.
    QTest::newRow("an empty path")
        << QStringList{"--pty="} << "" << 9600 << 0 << "bad value for --pty: ''";
    QTest::newRow("no path") << QStringList{"--pty"} << "" << 9600 << 0
                             << "option '--pty' requires an argument";
    QTest::newRow("neither port nor --pty")
        << QStringList{"-a", "2"} << "" << 9600 << 0 << "no serial port given (PORT, or --pty PATH";
}

void TestSimOptions::ownPort()
{
    QFETCH(QStringList, args);
    QFETCH(QString, pty);
    QFETCH(int, baud);
    QFETCH(int, latencyMs);
    QFETCH(QString, refused);

    const auto r = parse(args);
    QVERIFY2(asTheRowSays(r, refused), r.error.c_str());
    if (!refused.isEmpty())
        return;
    QCOMPARE(QString::fromStdString(r.options->pty), pty);
    // The path must end up in `pty` alone.
    QVERIFY(r.options->port.empty());
    QCOMPARE(r.options->baud, baud);
    QCOMPARE(r.options->adapterLatencyMs, latencyMs);
}

// --listen needs a bus of the simulator's own, which comes from --pty or from --poll; the two
// can't be combined, and neither goes with a real port.
void TestSimOptions::practiceBus_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("listen");
    QTest::addColumn<int>("pollMs");
    QTest::addColumn<QString>("refused"); // what the error names, or "" when accepted

    QTest::newRow("a listener beside --pty")
        << QStringList{"--pty", "/tmp/p", "--listen", "/tmp/bus"} << "/tmp/bus" << 0 << "";
    QTest::newRow("the simulator's own master")
        << QStringList{"--poll=100", "--listen=/tmp/bus"} << "/tmp/bus" << 100 << "";
    // One end for each listener: a terminal has one reader.
    QTest::newRow("two listeners")
        << QStringList{"--poll", "100", "--listen", "a", "--listen=b"} << "a b" << 100 << "";
    // 10 ms is the lower limit and is accepted; the next row has 9, the first value below it.
    QTest::newRow("fastest poll") << QStringList{"--poll", "10", "--listen", "b"} << "b" << 10
                                  << "";
    QTest::newRow("poll too fast")
        << QStringList{"--poll", "9", "--listen", "b"} << "" << 0 << "--poll: '9' (10 to 10000 ms)";
    QTest::newRow("poll without a listener")
        << QStringList{"--poll", "100"} << "" << 0 << "--poll needs --listen PATH";
    QTest::newRow("poll beside another master's port")
        << QStringList{"--poll", "100", "--listen", "b", "--pty", "p"} << "" << 0
        << "leave out PORT and --pty";
    QTest::newRow("poll on a real port")
        << QStringList{"--poll", "100", "--listen", "b", "/dev/ttyUSB0"} << "" << 0
        << "leave out PORT and --pty";
    QTest::newRow("a listener on a real port") << QStringList{"/dev/ttyUSB0", "--listen", "b"} << ""
                                               << 0 << "--listen needs the simulator's own bus";
    QTest::newRow("an empty listener path")
        << QStringList{"--pty", "p", "--listen="} << "" << 0 << "bad value for --listen: ''";
}

void TestSimOptions::practiceBus()
{
    QFETCH(QStringList, args);
    QFETCH(QString, listen);
    QFETCH(int, pollMs);
    QFETCH(QString, refused);

    const auto r = parse(args);
    QVERIFY2(asTheRowSays(r, refused), r.error.c_str());
    if (!refused.isEmpty())
        return;
    // The paths are joined with spaces so that one text column can hold them all: "a" and "b"
    // become "a b". This checks their order too, and works as long as no path in the table
    // contains a space.
    QStringList ends;
    for (const std::string &end : r.options->listen)
        ends << QString::fromStdString(end);
    QCOMPARE(ends.join(QLatin1Char(' ')), listen);
    QCOMPARE(r.options->pollMs, pollMs);
    QVERIFY(r.options->port.empty());
}

// Parsing needs no event loop, so this main() creates no application object. The moc file is
// included below because the Q_OBJECT class is defined in this .cpp file.
QTEST_APPLESS_MAIN(TestSimOptions)
#include "tst_sim_options.moc"
