// The practice a technician does without a device, as the README and the man pages show it:
// zemra-sim makes its own port (--pty), and zemra-cli finds and reads the device through it
// only at the device's speed, as on a real line.

#include "childprogram.h"
#include "prerequisite.h"
#include "simprocess.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The examples of a help2man include file: each block between .nf and .fi, as the page shows
// it (troff's \- and \e made - and \ again).
QStringList examplesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList examples;
    QString current;
    bool inExample = false;
    for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line == QLatin1String(".nf")) {
            inExample = true;
            current.clear();
        } else if (line == QLatin1String(".fi")) {
            inExample = false;
            examples << current;
        } else if (inExample) {
            line.replace(QLatin1String("\\-"), QLatin1String("-"));
            line.replace(QLatin1String("\\e"), QLatin1String("\\"));
            current += line + '\n';
        }
    }
    return examples;
}

} // namespace

class TestPractice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readmePractice();
    void adapterOnOwnPort_data();
    void adapterOnOwnPort();
    void manPageExamples_data();
    void manPageExamples();
};

void TestPractice::initTestCase()
{
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no zemra-sim (ZEMRA_SIM)"));
}

void TestPractice::readmePractice()
{
    // The README's steps: the simulator makes the port, with the device moved away from the
    // factory setting; zemra-cli finds it at its own speed only, and reads it only there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("zemra-port"));
    SimProcess sim;
    // "--pty=PATH" stands where the simulator's PORT would.
    QVERIFY2(sim.start(QStringLiteral("--pty=") + port, {"--address", "77", "--baud", "38400"}),
             qPrintable(sim.errorString()));

    // Narrowed to the device's address, both speeds kept: 9600 comes first and must stay
    // silent, though a pseudo-terminal alone would pass it on.
    const Run scan = runCli({"scan", port, "-a", "77", "-b", "9600,38400"});
    QCOMPARE(scan.exitCode, 0);
    QVERIFY2(scan.out.startsWith(QLatin1String("found address=77 baud=38400 ")),
             qPrintable(describe(scan)));
    QVERIFY2(!scan.out.contains(QLatin1String("baud=9600")), qPrintable(describe(scan)));

    const Run wrongSpeed = runCli({"read", port, "-a", "77", "-b", "9600"});
    QVERIFY2(wrongSpeed.exitCode == 1, qPrintable(describe(wrongSpeed)));
    QVERIFY2(wrongSpeed.out.isEmpty(), qPrintable(describe(wrongSpeed)));

    const Run rightSpeed = runCli({"read", port, "-a", "77", "-b", "38400"});
    QVERIFY2(rightSpeed.exitCode == 0, qPrintable(describe(rightSpeed)));
    QVERIFY2(rightSpeed.out.startsWith(QLatin1String("absolute=")),
             qPrintable(describe(rightSpeed)));

    sim.stop();
    QVERIFY2(!QFileInfo(port).isSymLink(), "the simulator left its port behind");
}

void TestPractice::adapterOnOwnPort_data()
{
    QTest::addColumn<QStringList>("adapter");
    QTest::addColumn<bool>("echo");

    QTest::newRow("16 ms latency") << QStringList{"--adapter-latency", "16"} << false;
    QTest::newRow("echo") << QStringList{"--echo"} << true;
    QTest::newRow("echo through 16 ms chunks")
        << QStringList{"--adapter-latency", "16", "--echo"} << true;
}

void TestPractice::adapterOnOwnPort()
{
    // The simulator's adapter options act on its own port as on any other: zemra-cli reads
    // through them, and its trace shows the request handed back ahead of the answer.
    QFETCH(QStringList, adapter);
    QFETCH(bool, echo);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("zemra-port"));
    SimProcess sim;
    QVERIFY2(sim.start(QStringLiteral("--pty=") + port,
                       QStringList{"-b", "19200", "--fixed", "--absolute", "517"} + adapter),
             qPrintable(sim.errorString()));
    const Run read = runCli({"read", port, "-b", "19200", "--trace"});
    QVERIFY2(read.exitCode == 0, qPrintable(describe(read)));
    QVERIFY2(read.out.startsWith(QLatin1String("absolute=517 ")), qPrintable(describe(read)));
    // What came back, read by read as the trace shows it: the echoed request first, or the
    // coordinates answer at once.
    static const QRegularExpression receivedLine(QStringLiteral("< ([0-9A-F ]+)$"),
                                                 QRegularExpression::MultilineOption);
    QStringList received;
    for (auto it = receivedLine.globalMatch(read.err); it.hasNext();)
        received << it.next().captured(1).trimmed();
    const QString answer = QStringLiteral("01 03 0C");
    const QString expected = echo ? QStringLiteral("01 03 00 00 00 06 C5 C8 ") + answer : answer;
    QVERIFY2(received.join(' ').startsWith(expected), qPrintable(describe(read)));
}

void TestPractice::manPageExamples_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("zemra-sim(1)") << "zemra-sim";
    QTest::newRow("zemra-cli(1)") << "zemra-cli";
}

void TestPractice::manPageExamples()
{
    // Each example that needs no hardware (no /dev/tty* port) and no root runs as written,
    // with this build's programs first on PATH and its /tmp files in a folder of its own.
    QFETCH(QString, page);
    ZEMRA_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty(),
                  QStringLiteral("mbpoll is not installed (scripts/test installs it)"));
    const QStringList examples =
        examplesOf(QStringLiteral(ZEMRA_SOURCE_DIR "/packaging/") + page + ".h2m");
    QVERIFY2(!examples.isEmpty(), qPrintable(page + ".h2m has no examples"));
    const QString programs = QFileInfo(QStringLiteral(ZEMRA_CLI)).path();
    QVERIFY(QFileInfo(programs + "/zemra-sim").isExecutable());
    int ran = 0;
    for (QString example : examples) {
        if (example.contains(QLatin1String("/dev/tty")) || example.contains(QLatin1String("sudo")))
            continue;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        example.replace(QLatin1String("/tmp/"), dir.path() + '/');
        QProcess shell;
        QProcessEnvironment env = programEnvironment();
        env.insert(QStringLiteral("PATH"), programs + ':' + env.value(QStringLiteral("PATH")));
        shell.setProcessEnvironment(env);
        shell.setWorkingDirectory(dir.path());
        // A failing step ends the example; whatever it started in the background goes too.
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("set -e\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n") +
                         example});
        QVERIFY(shell.waitForStarted(5000));
        const bool ended = shell.waitForFinished(120000);
        if (!ended)
            endProcess(shell);
        const QString output = QString::fromUtf8(shell.readAllStandardOutput()) +
                               QString::fromUtf8(shell.readAllStandardError());
        QVERIFY2(
            ended && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
            qPrintable(example + "\n-> exit " + QString::number(shell.exitCode()) + "\n" + output));
        ++ran;
    }
    QVERIFY2(ran > 0, qPrintable(page + "(1) has no example to try without a device"));
}

QTEST_GUILESS_MAIN(TestPractice)
#include "tst_practice.moc"
