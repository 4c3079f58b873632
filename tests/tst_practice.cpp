// The practice a technician does without a device, as the README and the man pages show it:
// zemra-sim makes its own port (--pty), and zemra-cli finds and reads the device through it
// only at the device's speed, as on a real line.

#include "prerequisite.h"
#include "simprocess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

QString describe(const Run &run)
{
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(run.exitCode)
        .arg(run.out, run.err);
}

Run runCli(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(ZEMRA_CLI), args);
    Run run;
    if (!process.waitForFinished(120000)) {
        endProcess(process);
        run.err = QStringLiteral("zemra-cli did not end: ") + process.errorString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestPractice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readmePractice();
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

QTEST_GUILESS_MAIN(TestPractice)
#include "tst_practice.moc"
