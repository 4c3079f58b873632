// The observations' outputs without a port: the CSV rows watch and monitor have always
// written, the Prometheus text, a metrics file that a reader never catches half-written, and
// a CSV sink whose disk stalls without holding back the caller.

#include "cli/observe/observation_csv.h"
#include "cli/options/options.h"
#include "cli/report/report_csv.h"
#include "cli/report/report_html.h"
#include "cli/sinks/csv_sink.h"
#include "cli/sinks/metrics_sink.h"
#include "cli/sinks/metrics_text.h"
#include "cli/sinks/report_sink.h"
#include "device/frames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace cli;

// Test tables carry their columns through Qt's metatype system, so a type used in addColumn or
// QFETCH has to be declared, and that has to happen outside any namespace.
Q_DECLARE_METATYPE(cli::CsvLayout)
Q_DECLARE_METATYPE(cli::Observation)
Q_DECLARE_METATYPE(QVector<cli::Observation>)

namespace {

// 2026-03-01T12:00:00.125Z
constexpr qint64 When = 1772366400125;

// The base for the other builders: a coordinates request by function 03 with nothing but its
// status decided. The expected rows and series below spell out this time, this bus and address 1,
// so a change here has to be carried into them.
Observation seen(ObservedStatus status, int address = 1)
{
    Observation o;
    o.wallMs = When;
    o.bus = QStringLiteral("ttyUSB0");
    o.address = address;
    o.function = 0x03;
    o.request = ObservedRequest::Coordinates;
    o.status = status;
    return o;
}

Observation withCoordinates(qint32 absolute, qint32 relative, qint32 reference, int address = 1)
{
    Observation o = seen(ObservedStatus::Ok, address);
    o.coordinates = std::array<qint32, 3>{absolute, relative, reference};
    return o;
}

// Function and request change together because a monitor row prints both: 01 and reference mark.
Observation withCaptured(bool captured)
{
    Observation o = seen(ObservedStatus::Ok);
    o.function = 0x01;
    o.request = ObservedRequest::ReferenceMark;
    o.captured = captured;
    return o;
}

// Takes its observation by value, so the change is made to a copy; a table row can then be written
// as one expression.
Observation with(Observation o, const std::function<void(Observation &)> &change)
{
    change(o);
    return o;
}

// Feeds one state in the given order, which matters where a later observation replaces an earlier
// value. The text ends in a newline, so the last element of the list is empty.
QStringList metricLines(const QVector<Observation> &observations)
{
    MetricsState state;
    for (const Observation &o : observations)
        addObservation(state, o);
    return metricsText(state).split(QLatin1Char('\n'));
}

} // namespace

// QtTest runs each private slot as a test; a slot whose name ends in _data fills the table for the
// test it is named after, which then runs once for each row.
class TestObservations : public QObject
{
    Q_OBJECT

private slots:
    void csvHeaders();
    void csvRows_data();
    void csvRows();
    void statusKeys();
    void metrics_data();
    void metrics();
    void metricsFamiliesOnce();
    void metricsFileNeverHalfWritten();
    void csvSinkNeverHoldsTheCallerBack();
    void csvSinkCountsWhatAFullQueueDrops();
    void csvGaps_data();
    void csvGaps();
    void reportListsCsvGaps();
    void reportOfRunIsReportOfItsCsv();
};

// The headers scripts already read: they never change.
void TestObservations::csvHeaders()
{
    QCOMPARE(csvHeader(CsvLayout::Watch),
             QStringLiteral("time,absolute,relative,ref,captured,status"));
    QCOMPARE(csvHeader(CsvLayout::WatchSeveral),
             QStringLiteral("time,address,absolute,relative,ref,captured,status"));
    QCOMPARE(csvHeader(CsvLayout::Monitor),
             QStringLiteral("time,address,function,request,absolute,relative,ref,captured,"
                            "settings,status,turnaround_ms"));
}

void TestObservations::csvRows_data()
{
    QTest::addColumn<CsvLayout>("layout");
    QTest::addColumn<Observation>("observation");
    QTest::addColumn<QString>("row");

    // When, written in UTC with its milliseconds: each expected row starts with it.
    const QString t = QStringLiteral("2026-03-01T12:00:00.125Z");
    QTest::newRow("watch, coordinates")
        << CsvLayout::Watch << withCoordinates(11, -2, 3) << t + ",11,-2,3,,ok";
    // No coordinates were read, so three empty fields stand between the time and the yes; the
    // commas stay, to keep the columns in place.
    QTest::newRow("watch, reference mark captured")
        << CsvLayout::Watch << withCaptured(true) << t + ",,,,yes,ok";
    QTest::newRow("watch, exception with its code")
        << CsvLayout::Watch
        << with(seen(ObservedStatus::Exception), [](Observation &o) { o.exceptionCode = 6; })
        << t + ",,,,,exception 6";
    // watch never named who answered instead.
    QTest::newRow("watch, other address")
        << CsvLayout::Watch
        << with(seen(ObservedStatus::OtherAddress), [](Observation &o) { o.answerAddress = 9; })
        << t + ",,,,,other address";
    QTest::newRow("watch, wrong length")
        << CsvLayout::Watch << seen(ObservedStatus::WrongLength) << t + ",,,,,wrong length";
    QTest::newRow("watch, several addresses, no answer")
        << CsvLayout::WatchSeveral << seen(ObservedStatus::NoAnswer, 77) << t + ",77,,,,,no answer";
    QTest::newRow("watch, several addresses, captured no")
        << CsvLayout::WatchSeveral << withCaptured(false) << t + ",1,,,,no,ok";
    // The function is printed as two hexadecimal digits, 03. Captured and settings stay empty
    // between the reference and the status, and the turnaround closes the row.
    QTest::newRow("monitor, coordinates and turnaround")
        << CsvLayout::Monitor
        << with(withCoordinates(5, 6, -7, 12), [](Observation &o) { o.turnaroundMs = 2.5; })
        << t + ",12,03,coordinates,5,6,-7,,,ok,2.5";
    // A hidden turnaround leaves the last field empty, just as one that was never set does, so the
    // row ends in a comma.
    QTest::newRow("monitor, turnaround hidden")
        << CsvLayout::Monitor
        << with(withCaptured(true), [](Observation &o) { o.turnaroundHidden = true; })
        << t + ",1,01,reference mark,,,,yes,,ok,";
    // Function 0x10 appears as 10, not as decimal 16. The settings are separated by spaces, so
    // they fill a single CSV field.
    QTest::newRow("monitor, settings written")
        << CsvLayout::Monitor
        << with(seen(ObservedStatus::Ok),
                [](Observation &o) {
                    o.function = 0x10;
                    o.request = ObservedRequest::Settings;
                    o.settings = QStringLiteral("address=12 baud=38400 bits=24");
                })
        << t + ",1,10,settings,,,,,address=12 baud=38400 bits=24,ok,";
    // The same observation as in the watch case above, but this layout adds the 9 that answered to
    // the status.
    QTest::newRow("monitor, other address names who answered")
        << CsvLayout::Monitor
        << with(seen(ObservedStatus::OtherAddress), [](Observation &o) { o.answerAddress = 9; })
        << t + ",1,03,coordinates,,,,,,other address 9,";
    // A request of kind Other has no name to print: the request column stays empty while the
    // function still shows as 04.
    QTest::newRow("monitor, unasked answer") << CsvLayout::Monitor
                                             << with(seen(ObservedStatus::Unasked),
                                                     [](Observation &o) {
                                                         o.function = 0x04;
                                                         o.request = ObservedRequest::Other;
                                                     })
                                             << t + ",1,04,,,,,,,unasked answer,";
    QTest::newRow("monitor, broadcast") << CsvLayout::Monitor
                                        << with(seen(ObservedStatus::Broadcast, 0),
                                                [](Observation &o) {
                                                    o.function = 0x10;
                                                    o.request = ObservedRequest::ReferenceSearch;
                                                })
                                        << t + ",0,10,reference search,,,,,,broadcast,";
}

void TestObservations::csvRows()
{
    QFETCH(CsvLayout, layout);
    QFETCH(Observation, observation);
    QFETCH(QString, row);
    QCOMPARE(csvRow(layout, observation), row);
    // The expected row is known to equal the written one here, so this checks that a row has as
    // many columns as its header: five commas for watch's six. It holds as long as no field
    // contains a comma.
    QCOMPARE(row.count(QLatin1Char(',')), csvHeader(layout).count(QLatin1Char(',')));
}

void TestObservations::statusKeys()
{
    QStringList keys;
    // Walks the statuses by number from 0, so adding, removing or reordering one shows up as a
    // different list.
    for (int s = 0; s < ObservedStatusCount; ++s)
        keys << QLatin1String(statusKey(ObservedStatus(s)));
    QCOMPARE(keys, QStringList({"ok", "no_answer", "bad_crc", "exception", "other_address",
                                "wrong_length", "unasked", "broadcast"}));
}

void TestObservations::metrics_data()
{
    QTest::addColumn<QVector<Observation>>("observations");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // The brace is left open on purpose: a case either closes it or first appends one more label,
    // such as status or le.
    const QString a1 = QStringLiteral("{bus=\"ttyUSB0\",address=\"1\",model=\"A\"");
    // The second observation comes 100 ms later and fails, so the timestamp has to stay at
    // 1772366400.125 rather than move to .225. A status that was never met, here broadcast, still
    // has its line with 0.
    QTest::newRow("a failed read keeps the last position")
        << QVector<Observation>{withCoordinates(10, 20, 30),
                                with(seen(ObservedStatus::NoAnswer),
                                     [](Observation &o) { o.wallMs = When + 100; })}
        << QStringList{"zemra_position_absolute" + a1 + "} 10",
                       "zemra_position_relative" + a1 + "} 20",
                       "zemra_position_reference" + a1 + "} 30",
                       "zemra_requests_total" + a1 + ",status=\"ok\"} 1",
                       "zemra_requests_total" + a1 + ",status=\"no_answer\"} 1",
                       "zemra_requests_total" + a1 + ",status=\"broadcast\"} 0",
                       "zemra_last_good_answer_timestamp_seconds" + a1 + "} 1772366400.125"}
        << QStringList{"zemra_reference_mark_captured" + a1 + "}"};
    // Counters start at 0 and are shown from the beginning, but a position or a timestamp has no
    // sensible 0, so those series have to be missing until a good answer arrives.
    QTest::newRow("never answered: no position, no last good answer")
        << QVector<Observation>{seen(ObservedStatus::NoAnswer), seen(ObservedStatus::BadCrc)}
        << QStringList{"zemra_requests_total" + a1 + ",status=\"no_answer\"} 1",
                       "zemra_requests_total" + a1 + ",status=\"bad_crc\"} 1",
                       "zemra_requests_total" + a1 + ",status=\"ok\"} 0"}
        << QStringList{"zemra_position_absolute" + a1 + "}",
                       "zemra_last_good_answer_timestamp_seconds" + a1 + "}"};
    // An exception is an answer, but not the one asked for.
    QTest::newRow("an exception is no good answer")
        << QVector<Observation>{seen(ObservedStatus::Exception)}
        << QStringList{"zemra_requests_total" + a1 + ",status=\"exception\"} 1"}
        << QStringList{"zemra_last_good_answer_timestamp_seconds" + a1 + "}"};
    // Both observations carry the same time, so the latest is the one added last: no is replaced
    // by yes, written as 1.
    QTest::newRow("the reference mark's state, latest first")
        << QVector<Observation>{withCaptured(false), withCaptured(true)}
        << QStringList{"zemra_reference_mark_captured" + a1 + "} 1"} << QStringList{};
    // The model is part of a series' labels, so the case also checks that address 3 does not turn
    // up a second time under model A.
    QTest::newRow("ЗЕМРА-Б is model B, each device its own series")
        << QVector<Observation>{with(withCoordinates(1, 1, 0, 3),
                                     [](Observation &o) { o.model = ModelB; }),
                                withCoordinates(2, 2, 0, 4)}
        << QStringList{"zemra_position_absolute{bus=\"ttyUSB0\",address=\"3\",model=\"B\"} 1",
                       "zemra_position_absolute{bus=\"ttyUSB0\",address=\"4\",model=\"A\"} 2"}
        << QStringList{"zemra_position_absolute{bus=\"ttyUSB0\",address=\"3\",model=\"A\"}"};
    // 0.5 ms, 3 ms twice, 2 s: the buckets count cumulatively, +Inf holds all.
    QVector<Observation> turnarounds;
    for (const double ms : {0.5, 3.0, 3.0, 2000.0})
        turnarounds << with(seen(ObservedStatus::Ok),
                            [ms](Observation &o) { o.turnaroundMs = ms; });
    turnarounds << seen(ObservedStatus::Ok); // the adapter hid this one
    // The 0.5 ms answer falls in the first bucket, both 3 ms answers join it at 0.005, which makes
    // 3, and the 2 s one lies beyond 1, so it shows in +Inf alone. The sum is 2006.5 ms, or 2.0065
    // s. The fifth observation has no turnaround and leaves the count at 4.
    QTest::newRow("turnaround histogram in seconds")
        << turnarounds
        << QStringList{"zemra_turnaround_seconds_bucket" + a1 + ",le=\"0.001\"} 1",
                       "zemra_turnaround_seconds_bucket" + a1 + ",le=\"0.002\"} 1",
                       "zemra_turnaround_seconds_bucket" + a1 + ",le=\"0.005\"} 3",
                       "zemra_turnaround_seconds_bucket" + a1 + ",le=\"1\"} 3",
                       "zemra_turnaround_seconds_bucket" + a1 + ",le=\"+Inf\"} 4",
                       "zemra_turnaround_seconds_count" + a1 + "} 4",
                       "zemra_turnaround_seconds_sum" + a1 + "} 2.0065"}
        << QStringList{};
    // The bus is a\"b\\c as C++ source, so its characters are a, quote, b, backslash, c; in the
    // label the quote and the backslash each get a backslash in front. An unescaped quote would
    // end the label value early.
    QTest::newRow("a bus name is escaped")
        << QVector<Observation>{with(withCoordinates(5, 5, 5),
                                     [](Observation &o) { o.bus = QStringLiteral("a\"b\\c"); })}
        << QStringList{"zemra_position_absolute{bus=\"a\\\"b\\\\c\",address=\"1\",model=\"A\"} 5"}
        << QStringList{};
}

void TestObservations::metrics()
{
    QFETCH(QVector<Observation>, observations);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QStringList lines = metricLines(observations);
    // A present line has to match as a whole, value included; an absent one is only a prefix, so
    // that it is caught whatever value it has.
    for (const QString &line : present)
        QVERIFY2(lines.contains(line), qPrintable(line + "\n---\n" + lines.join('\n')));
    for (const QString &prefix : absent)
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(prefix), qPrintable(line));
}

// Each family once, HELP before TYPE before its samples, every line ended; the names in
// Prometheus' own words (a unit or _total at the end).
void TestObservations::metricsFamiliesOnce()
{
    // Together these observations give a value to each kind of family: positions and a turnaround,
    // a reference mark, and a request without an answer from a second address.
    MetricsState state;
    addObservation(state,
                   with(withCoordinates(1, 2, 3), [](Observation &o) { o.turnaroundMs = 1; }));
    addObservation(state, withCaptured(true));
    addObservation(state, seen(ObservedStatus::NoAnswer, 2));
    const QString text = metricsText(state, CsvRowsLost{{QStringLiteral("ttyUSB0"), 7}});
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // The newlines on both sides make this a match of one whole line; losses are counted for a
    // bus, so there is no address label.
    QVERIFY2(text.contains(QLatin1String("\nzemra_csv_rows_lost_total{bus=\"ttyUSB0\"} 7\n")),
             qPrintable(text));
    // Without a CSV, no such family.
    QVERIFY(!metricsText(state).contains(QLatin1String("zemra_csv_rows_lost_total")));
    // In the order in which the text has to present them, as the comparison at the end is one of
    // lists.
    const QStringList families = {"zemra_position_absolute",
                                  "zemra_position_relative",
                                  "zemra_position_reference",
                                  "zemra_reference_mark_captured",
                                  "zemra_requests_total",
                                  "zemra_turnaround_seconds",
                                  "zemra_last_good_answer_timestamp_seconds",
                                  "zemra_csv_rows_lost_total"};
    QStringList typed;
    // The family named by the last HELP line; the TYPE line and the samples that follow are held
    // against it.
    QString current;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("# HELP "))) {
            // Split at spaces, a HELP line has # as part 0, HELP as part 1 and the name as part 2.
            current = line.section(QLatin1Char(' '), 2, 2);
            continue;
        }
        if (line.startsWith(QLatin1String("# TYPE "))) {
            QCOMPARE(line.section(QLatin1Char(' '), 2, 2), current);
            typed << current;
            continue;
        }
        // A plain sample has its labels right after the family's name; the underscore admits the
        // histogram's _bucket, _count and _sum.
        QVERIFY2(line.startsWith(current + QLatin1Char('{')) ||
                     line.startsWith(current + QLatin1String("_")),
                 qPrintable(line));
        // A name, one set of labels, a space and a finite number, with nothing after it: NaN, an
        // infinite value or a trailing timestamp would not match.
        static const QRegularExpression sample(QStringLiteral(R"(^[a-z_]+\{[^}]*\} -?[0-9.e+]+$)"));
        QVERIFY2(sample.match(line).hasMatch(), qPrintable(line));
    }
    // A family announced twice would make this list longer and a missing one would make it
    // shorter.
    QCOMPARE(typed, families);
}

// A reader in a tight loop while the sink rewrites every few milliseconds: every read is
// a whole file with every series, never a piece of one.
void TestObservations::metricsFileNeverHalfWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("zemra.prom"));
    constexpr int Devices = 20;
    // An interval of 2 ms makes rewrites frequent enough for reads to collide with them.
    MetricsSink sink(path, std::chrono::milliseconds(2));
    // One observation for each device before the feeder starts, so that the file can soon hold all
    // of them.
    for (int a = 1; a <= Devices; ++a)
        sink.take(withCoordinates(a, a, a, a));

    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        // The values change with n, so successive rewrites differ and can be told apart by their
        // bytes. The addresses go round from 1 to 20.
        for (qint32 n = 0; feeding; ++n) {
            sink.take(withCoordinates(n, -n, n % 7, 1 + n % Devices));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Every device's every series: 3 positions, 8 statuses, 13 histogram lines, a timestamp.
    constexpr int ExpectedLines = 2 * 7 + Devices * (3 + 8 + 13 + 1);
    // A full file has 514 lines: 14 of HELP and TYPE for seven families, then 25 for each of 20
    // devices. The reference mark's family counts among the seven although it has no samples here.
    bool complete = false; // the first rewrites may come before every device was taken
    std::set<QByteArray> versions;
    int reads = 0;
    // Kept as text instead of checked inside the loop: a failing QVERIFY returns at once, and
    // destroying a std::thread that has not been joined ends the whole program.
    QString problem;
    QElapsedTimer clock;
    clock.start();
    // Until many rewrites were seen (a quiet machine needs well under a second).
    while (versions.size() < 50 && clock.elapsed() < 30000 && problem.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue; // not written yet
        const QByteArray bytes = file.readAll();
        ++reads;
        const int lines = bytes.count('\n');
        // Stays true once a full file was seen; from then on a shorter one counts as a fault, not
        // as an early rewrite.
        complete = complete || lines == ExpectedLines;
        // A cut inside a line shows as a missing final newline, a cut between two lines as a wrong
        // count.
        if (!bytes.endsWith('\n') || (complete && lines != ExpectedLines))
            problem = QStringLiteral("read %1: %2 lines of %3:\n%4")
                          .arg(reads)
                          .arg(lines)
                          .arg(ExpectedLines)
                          .arg(QString::fromUtf8(bytes.right(300)));
        // Partial early files are not counted, so 50 versions means 50 different full ones.
        if (complete)
            versions.insert(bytes);
    }
    // The feeder has to be stopped and joined before finish(), so that no take() runs beside it or
    // after it.
    feeding = false;
    feeder.join();
    QVERIFY(sink.finish());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(versions.size() >= 50,
             qPrintable(QStringLiteral("%1 versions in %2 reads").arg(versions.size()).arg(reads)));
    // Nothing but the file is left, and nothing the collector would read half-made.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zemra.prom"});
    QVERIFY(!MetricsSink::temporaryPath(path).endsWith(QLatin1String(".prom")));
}

// A reader that stops reading (a pipe nobody drains) stalls the sink's thread, never the
// caller's take(); once the reader drains, every row arrives, in order.
void TestObservations::csvSinkNeverHoldsTheCallerBack()
{
    // ends[0] is the reading end and ends[1] the writing end. The test closes the reading end
    // alone: its read loop sees the end of the data when the sink has closed the other.
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    constexpr int Rows = 5000; // about 200 KB: three times what a pipe holds
    CsvSink sink(ends[1], true, QStringLiteral("pipe"), CsvLayout::WatchSeveral, true);
    std::atomic<bool> allTaken{false};
    // On a thread of its own, so that a take() that blocks makes the wait below run out instead of
    // hanging the test before it reads anything.
    std::thread caller([&] {
        // The row's number travels as its absolute position, which lets the end of the test check
        // the order.
        for (int i = 0; i < Rows; ++i)
            sink.take(withCoordinates(i, 0, 0, 1 + i % 3));
        allTaken = true;
    });
    // All taken while nothing has been read: the pipe holds a fraction of it.
    QElapsedTimer clock;
    clock.start();
    while (!allTaken && clock.elapsed() < 30000)
        QTest::qWait(10);
    // Noted before the first read: once the pipe drains, a caller that had been blocked would get
    // through as well, and the flag would prove nothing.
    const bool takenWhileStalled = allTaken;
    // finish() needs the pipe drained, which this thread is about to do, so it has to run
    // elsewhere. Joining the caller first makes sure the last row was taken before the sink is
    // finished.
    std::thread finisher([&] {
        caller.join();
        sink.finish();
    });
    QByteArray got;
    char buffer[65536];
    // Reads until 0, when no writer is left, or until an error.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, int(n));
    finisher.join();
    ::close(ends[0]);
    // Checked after both threads were joined, since a failing check leaves the function.
    QVERIFY2(takenWhileStalled, "take() waited for the reader");
    QCOMPARE(sink.lost(), qint64(0));
    QVERIFY(sink.failure().isEmpty());
    const QStringList rows = QString::fromUtf8(got).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One more than the rows taken, for the header.
    QCOMPARE(rows.size(), Rows + 1);
    QCOMPARE(rows.first(), csvHeader(CsvLayout::WatchSeveral));
    // Behind time and address, the absolute position is field 2 in this layout; i + 1 steps over
    // the header.
    for (int i = 0; i < Rows; ++i)
        QCOMPARE(rows[i + 1].section(QLatin1Char(','), 2, 2), QString::number(i));
}

// A reader that stalls for longer than the queue holds: the rows beyond it are dropped, not
// waited for; each is counted as lost where the metrics and the summary read it, the run is
// told why, and every row that was queued still arrives, in order.
void TestObservations::csvSinkCountsWhatAFullQueueDrops()
{
    int ends[2];
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    CsvSink sink(ends[1], true, QStringLiteral("pipe"), CsvLayout::Watch, true);
    // The worker stalls on the full pipe with a batch in hand; the queue fills behind it.
    constexpr qint64 MostTaken = 3 * qint64(QueuedWorker::DefaultCapacity);
    qint64 given = 0;
    // Stops at 1000 lost rows; the bound of three queue capacities ends the loop even if nothing
    // is ever dropped. Each row carries its own number, and given ends up as the count of rows
    // handed over.
    while (sink.loss()->rows() < 1000 && given < MostTaken)
        sink.take(withCoordinates(qint32(given++), 0, 0));
    // Runs beside the read loop, because the queued rows can be written out only while somebody
    // drains the pipe.
    std::thread finisher([&] { sink.finish(); });
    QByteArray got;
    char buffer[65536];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, int(n));
    finisher.join();
    ::close(ends[0]);
    QVERIFY2(sink.loss()->rows() >= 1000, qPrintable(QString::number(given)));
    // The finisher's call discarded its result, so it is asked for again: a second finish() has to
    // report the loss too.
    QVERIFY(!sink.finish());
    QCOMPARE(sink.failure(),
             QStringLiteral("pipe: the disk fell behind the bus; rows were dropped"));
    const QStringList rows = QString::fromUtf8(got).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.first(), csvHeader(CsvLayout::Watch));
    // Each row handed over is either in the output or counted as lost; the 1 taken off is the
    // header.
    QCOMPARE(sink.lost(), given - (rows.size() - 1));
    QCOMPARE(sink.loss()->rows(), sink.lost());
    // Starts below 0 so that row 0 passes.
    qint64 previous = -1;
    for (int i = 1; i < rows.size(); ++i) {
        const qint64 absolute = rows[i].section(QLatin1Char(','), 1, 1).toLongLong();
        // Strictly rising rather than consecutive: dropped rows leave holes, but a repeated or
        // swapped row would fail.
        QVERIFY2(absolute > previous, qPrintable(rows[i]));
        previous = absolute;
    }
}

QTEST_GUILESS_MAIN(TestObservations)
#include "tst_observations.moc"

void TestObservations::csvGaps_data()
{
    // What the CSV's writer met, row by row: L a row lost for want of room (its time after
    // the letter's position), D a row lost otherwise, W a row written.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("gaps"); // first-last:rows, "+" when still open
    QTest::addColumn<int>("lost");

    QTest::newRow("nothing lost") << "WWW"
                                  << "" << 0;
    // Rows 1, 2 and 3 are lost and row 4 is written, which closes the gap: 1-3 with 3 rows.
    QTest::newRow("one gap, closed") << "WLLLW"
                                     << "1-3:3" << 3;
    // No row is written after position 3, so the gap ends the run open and is marked with a plus.
    QTest::newRow("open at the end") << "WWLL"
                                     << "2-3:2+" << 2;
    QTest::newRow("two gaps") << "LWLLWW"
                              << "0-0:1 2-3:2" << 3;
    // The two D and the last one count as lost but belong to no gap; with the L at position 3 that
    // makes 4 lost rows and a gap of one.
    QTest::newRow("rows lost otherwise make no gap") << "WDDLWD"
                                                     << "3-3:1" << 4;
}

// The gaps a run's summary and report name: a stretch of rows lost for want of room, from
// the first one's time to the last one's, closed by the next row written.
void TestObservations::csvGaps()
{
    QFETCH(QString, events);
    QFETCH(QString, gaps);
    QFETCH(int, lost);
    CsvLoss loss;
    // The position in the string doubles as the time in milliseconds, which is why a gap's ends
    // can be read off the events.
    for (int i = 0; i < events.size(); ++i) {
        if (events[i] == QLatin1Char('L'))
            loss.lostInGap(i);
        else if (events[i] == QLatin1Char('D'))
            loss.lost();
        else
            loss.written();
    }
    QStringList named;
    for (const CsvGap &gap : loss.gaps())
        named << QStringLiteral("%1-%2:%3%4")
                     .arg(gap.firstMs)
                     .arg(gap.lastMs)
                     .arg(gap.rows)
                     .arg(gap.open ? QStringLiteral("+") : QString());
    QCOMPARE(named.join(QLatin1Char(' ')), gaps);
    QCOMPARE(loss.rows(), qint64(lost));
}

// The run's report names the gaps of its CSV, which the CSV itself cannot show; without
// gaps it says nothing of them.
void TestObservations::reportListsCsvGaps()
{
    ReportData data(ReportKind::Watch);
    data.add(withCoordinates(1, 1, 0));
    // Taken from the same data before any gap is added, so the gaps are the one thing that differs
    // from the second report.
    const QByteArray none = reportHtml(data, ReportSource{});
    QVERIFY(!none.contains("csv-gaps"));
    // First time, last time, rows lost, and whether the gap was still open at the end.
    data.addCsvGap(CsvGap{When + 1000, When + 4000, 61, false});
    data.addCsvGap(CsvGap{When + 9000, When + 9500, 11, true});
    const QString html = QString::fromUtf8(reportHtml(data, ReportSource{}));
    // Two gaps with 61 + 11 = 72 rows between them.
    QVERIFY2(html.contains(QLatin1String("id=\"csv-gaps\" data-gaps=\"2\" data-rows=\"72\">")),
             qPrintable(html));
    // When ends in .125 s, so 1000 ms later is 12:00:01.125 and 9500 ms later 12:00:09.625. The
    // match stops after the row count, so what follows it is left free.
    for (const char *span : {"2026-03-01 12:00:01.125 UTC to 2026-03-01 12:00:04.125 UTC: 61",
                             "2026-03-01 12:00:09.125 UTC to 2026-03-01 12:00:09.625 UTC: 11"})
        QVERIFY2(html.contains(QLatin1String(span)), span);
}

// monitor's report written at the end of a run and the report made later from the run's CSV
// are the same file, also where a turnaround lies on the CSV's rounding to a tenth.
void TestObservations::reportOfRunIsReportOfItsCsv()
{
    QTemporaryDir dir;
    Options options;
    options.command = Command::Monitor;
    options.csvPath = dir.filePath(QStringLiteral("bus.csv"));
    options.reportPath = dir.filePath(QStringLiteral("live.html"));
    const QString line = QStringLiteral("9600 8N2");
    // The sink is given an open descriptor, not a path; O_EXCL makes the open fail if the file is
    // already there.
    const int fd = ::open(QFile::encodeName(options.csvPath).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    {
        // Both sinks get the same observations and the same line settings, and they are gone at
        // the end of this block, before either file is read back.
        CsvSink csv(fd, true, QStringLiteral("bus.csv"), CsvLayout::Monitor, true, line);
        ReportSink report(options, line);
        // Most of these lie halfway between two tenths, where a double may sit just above or below
        // the half; 2.349999 is just under one and 4.0 is well away from any.
        const double turnarounds[] = {3.25, 3.35, 0.05, 7.45, 12.65, 2.349999, 19.95, 4.0};
        for (int i = 0; i < 400; ++i) {
            Observation o = withCoordinates(1000 + i, -i, 77);
            o.wallMs = When + 50 * i;
            // i / 8 is a whole-number division: each round of eight adds another tenth, up to 4.9,
            // and so keeps the halves on the rounding edge. For i = 9 it gives 3.35 + 0.1.
            o.turnaroundMs = turnarounds[i % 8] + (i / 8) * 0.1;
            csv.take(o);
            report.take(o);
        }
        // The CSV is finished before the report, so that the file is complete by the time the
        // report is written.
        QVERIFY(csv.finish());
        QVERIFY(report.finish());
    }
    const ReportInput later = readReportCsv(options.csvPath);
    QVERIFY2(later.data, qPrintable(later.error));
    QFile live(options.reportPath);
    QVERIFY(live.open(QIODevice::ReadOnly));
    const QByteArray fromRun = live.readAll();
    // Built from what the CSV file alone yields, with its name and its hash as the source.
    const QByteArray fromCsv =
        reportHtml(*later.data, ReportSource{QStringLiteral("bus.csv"), later.sha256});
    // Without this, two reports that both leave out the turnarounds would pass as equal.
    QVERIFY(fromRun.contains("turnaround"));
    QCOMPARE(fromRun, fromCsv);
}
