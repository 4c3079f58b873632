// The practice a technician does without a device, as the README and the man pages show it:
// zemra-sim makes its own port (--pty), and zemra-cli finds and reads the device through it
// only at the device's speed, as on a real line; zemra-cli monitor listens beside the
// simulator's own master; zemra-practice refuses clearly what it cannot do and leaves nothing.
// The window's practice session itself is driven in tst_window_x11.

#include "childprogram.h"
#include "prerequisite.h"
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <unistd.h>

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

// zemra-practice beside this build's programs.
QString practiceScript()
{
    return QFileInfo(QStringLiteral(ZEMRA_CLI)).dir().filePath(QStringLiteral("zemra-practice"));
}

// An unprivileged user and a folder of that user's: nobody when the test runs as root, as CI
// does; the user itself otherwise.
struct Caller
{
    QStringList prefix; // what runs a program as that user
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();

    Caller()
    {
        if (::geteuid() != 0)
            return;
        if (const struct passwd *nobody = ::getpwnam("nobody")) {
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            prefix = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid),
                                 QStringLiteral("--regid=%1").arg(gid),
                                 QStringLiteral("--clear-groups"), QStringLiteral("--")};
        }
    }
    bool give(const QString &path) const
    {
        return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
    }
    void start(QProcess &process, const QString &program, const QStringList &args) const
    {
        const QStringList all = prefix + QStringList{program} + args;
        process.start(all.first(), all.mid(1));
    }
};

bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden |
                              QDir::NoDotAndDotDot);
}

// Writes an executable script.
bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                               QFileDevice::ExeOther | QFileDevice::ReadGroup |
                               QFileDevice::ExeGroup);
}

// Runs zemra-practice as the caller with TMPDIR in `tmp` and the environment given.
Run runPractice(const Caller &caller, const QProcessEnvironment &env, const QStringList &args)
{
    // The window must find the display as a user's would, not the tests' offscreen one.
    QProcessEnvironment session = env;
    session.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(session);
    caller.start(process, practiceScript(), args);
    Run run;
    if (!process.waitForFinished(120000)) {
        endProcess(process);
        run.err = QStringLiteral("zemra-practice did not end");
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
    void adapterOnOwnPort_data();
    void adapterOnOwnPort();
    void manPageExamples_data();
    void manPageExamples();
    void practiceRefuses_data();
    void practiceRefuses();
    void plantedLogLink_data();
    void plantedLogLink();
    void monitorOnPracticeBus_data();
    void monitorOnPracticeBus();
    void practiceMonitor_data();
    void practiceMonitor();
    void monitorOnSharedTerminal_data();
    void monitorOnSharedTerminal();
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

void TestPractice::practiceRefuses_data()
{
    QTest::addColumn<QString>("display");        // DISPLAY; empty: none
    QTest::addColumn<QByteArray>("fakeUnshare"); // a stand-in for unshare; empty: the real one
    QTest::addColumn<QStringList>("said");       // each of them

    QTest::newRow("no display") << QString() << QByteArray() << QStringList{"no display"};
    // An X display is named but not running: said before Qt could only abort.
    QTest::newRow("display not running")
        << ":9999" << QByteArray() << QStringList{"the display :9999 is not running"};
    // A display that cannot be reached: Qt aborts the window, which is said in words.
    QTest::newRow("display unreachable")
        << "localhost:9999" << QByteArray()
        << QStringList{"the window could not be shown on the display localhost:9999"};
    // Where the kernel refuses user namespaces, unshare fails as this stand-in does. The
    // display is a remote one, which is not checked beforehand. Each common switch is named.
    QTest::newRow("no user namespaces")
        << "localhost:9999"
        << QByteArray("#!/bin/sh\necho 'unshare: Operation not permitted' >&2\nexit 1\n")
        << QStringList{"sysctl -w kernel.unprivileged_userns_clone=1",
                       "sysctl -w user.max_user_namespaces=15000",
                       "sysctl -w kernel.apparmor_restrict_unprivileged_userns=0"};
}

void TestPractice::practiceRefuses()
{
    // What the session cannot have is said before anything starts, and nothing is left.
    QFETCH(QString, display);
    QFETCH(QByteArray, fakeUnshare);
    QFETCH(QStringList, said);

    const Caller caller;
    QTemporaryDir tmp;
    QTemporaryDir bin;
    QVERIFY(tmp.isValid() && bin.isValid());
    QVERIFY(caller.give(tmp.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    else
        env.remove(QStringLiteral("DISPLAY"));
    if (!fakeUnshare.isEmpty()) {
        QVERIFY(writeScript(bin.filePath(QStringLiteral("unshare")), fakeUnshare));
        QVERIFY(caller.give(bin.path()));
        env.insert(QStringLiteral("PATH"), bin.path() + ':' + env.value(QStringLiteral("PATH")));
    }
    const Run run = runPractice(caller, env, {});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    for (const QString &words : said)
        QVERIFY2(run.err.contains(words), qPrintable(describe(run)));
    QVERIFY2(!run.err.contains(QLatin1String("Aborted")), qPrintable(describe(run)));
    QVERIFY2(isEmptyFolder(tmp.path()), qPrintable(describe(run)));
}

void TestPractice::plantedLogLink_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("to a file of the user's") << true;
    QTest::newRow("to a file not yet made") << false;
}

void TestPractice::plantedLogLink()
{
    // A link planted where the simulator's log goes is refused, not followed: the file it
    // points at stays as it was, or is never made. The session's folder comes from a
    // stand-in for mktemp that plants the link first, as a race would.
    QFETCH(bool, targetExists);

    const Caller caller;
    QTemporaryDir tmp;
    QTemporaryDir outside;
    QTemporaryDir bin;
    QVERIFY(tmp.isValid() && outside.isValid() && bin.isValid());
    QVERIFY(caller.give(tmp.path()) && caller.give(outside.path()));
    const QString target = outside.filePath(QStringLiteral("precious"));
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5);
        file.close();
        QVERIFY(caller.give(target));
    }
    QVERIFY(caller.give(bin.path()));
    QVERIFY(writeScript(bin.filePath(QStringLiteral("mktemp")),
                        QByteArray("#!/bin/sh\nd=\"$TMPDIR/zemra-practice-planted\"\n"
                                   "mkdir -m 700 \"$d\" && ln -s '") +
                            QFile::encodeName(target) + "' \"$d/zemra-sim.log\" && echo \"$d\"\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    // A remote display, not checked beforehand: the session gets as far as the log.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral("localhost:9999"));
    env.insert(QStringLiteral("PATH"), bin.path() + ':' + env.value(QStringLiteral("PATH")));
    const Run run = runPractice(caller, env, {});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept\n"));
    } else {
        QVERIFY2(!QFileInfo::exists(target), qPrintable(describe(run)));
    }
    QVERIFY2(run.err.contains(QLatin1String("cannot make the simulator's log")),
             qPrintable(describe(run)));
    QVERIFY2(isEmptyFolder(tmp.path()), qPrintable(describe(run)));
}

void TestPractice::monitorOnPracticeBus_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("baud");
    QTest::newRow("ЗЕМРА-А at 9600") << "A"
                                     << "9600";
    QTest::newRow("ЗЕМРА-Б at 38400") << "B"
                                      << "38400";
}

void TestPractice::monitorOnPracticeBus()
{
    // The simulator's own master polls the device; zemra-cli monitor on the listening end
    // decodes those exchanges with the device's values, in the model's register order.
    QFETCH(QString, model);
    QFETCH(QString, baud);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bus = dir.filePath(QStringLiteral("bus"));
    SimProcess sim;
    QVERIFY2(sim.start(QStringLiteral("--listen=") + bus,
                       {"--poll", "50", "-m", model, "-b", baud, "-a", "9", "--fixed", "--absolute",
                        "-70000", "--relative", "517", "--ref-mark", "3"}),
             qPrintable(sim.errorString()));
    ChildProgram monitor;
    QVERIFY2(startCli(monitor, {"monitor", bus, "-b", baud, "-m", model}),
             qPrintable(monitor.errText()));
    const QByteArray expected = "absolute=-70000 relative=517 ref=3 ok";
    QVERIFY2(monitor.waitFor([&] { return monitor.out.contains(expected); }, 30000),
             qPrintable(QString::fromUtf8(monitor.out) + monitor.errText()));
    const Run run = monitor.interrupt(30000);
    QVERIFY2(run.exitCode == 130, qPrintable(describe(run)));
    // The master's own requests, to the device's address: function 3, the coordinates.
    const QStringList requests = sim.requests();
    QVERIFY(!requests.isEmpty());
    QVERIFY2(requests.first().contains(QLatin1String("slave=9 fn=03")),
             qPrintable(requests.first()));
    sim.stop();
    QVERIFY2(!QFileInfo(bus).isSymLink(), "the simulator left its listening end behind");
}

void TestPractice::practiceMonitor_data()
{
    QTest::addColumn<QString>("model");
    // How it ends: a signal to zemra-practice, "terminal" Ctrl+C in its terminal (SIGINT to
    // its whole process group), "simulator killed" the device gone under the monitor.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("exitCode"); // -1: killed

    QTest::newRow("ЗЕМРА-Б, Ctrl+C") << "B"
                                     << "SIGINT" << 130;
    QTest::newRow("ЗЕМРА-А, Ctrl+C in its terminal") << "A"
                                                     << "terminal" << 130;
    QTest::newRow("ЗЕМРА-Б, SIGTERM") << "B"
                                      << "SIGTERM" << 143;
    QTest::newRow("ЗЕМРА-А, its terminal closed (SIGHUP)") << "A"
                                                           << "SIGHUP" << 129;
    QTest::newRow("ЗЕМРА-Б, SIGKILL") << "B"
                                      << "SIGKILL" << -1;
    // The monitor ends on the port's end, and the session with it.
    QTest::newRow("ЗЕМРА-А, simulator killed") << "A"
                                               << "simulator killed" << 3;
}

void TestPractice::practiceMonitor()
{
    // zemra-practice --monitor: no window and no display, the monitor at once on a running
    // machine's bus. However it ends, nothing is left: no program, no folder, no log.
    QFETCH(QString, model);
    QFETCH(QString, ending);
    QFETCH(int, exitCode);

    const Caller caller;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(caller.give(tmp.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Its output goes to a file, which, as a terminal does, stays open when the launcher is
    // killed: a pipe closed with it would end the monitor on its next line.
    QTemporaryDir outDir;
    QVERIFY(outDir.isValid());
    QFile out(outDir.filePath(QStringLiteral("out")));
    QProcess practice;
    practice.setProcessEnvironment(env);
    practice.setProcessChannelMode(QProcess::MergedChannels);
    practice.setStandardOutputFile(out.fileName());
    const QStringList args{"--monitor",  "-m",     model,        "--fixed",
                           "--absolute", "123456", "--relative", "-5"};
    // A process group of its own, as a terminal gives it, that a signal to the group reaches
    // whole; setsid runs it in its own place, with its pid.
    if (ending == QLatin1String("terminal"))
        caller.start(practice, QStringLiteral("setsid"), QStringList{practiceScript()} + args);
    else
        caller.start(practice, practiceScript(), args);
    const std::unique_ptr<QProcess, void (*)(QProcess *)> guard(
        &practice, [](QProcess *p) { endProcess(*p); });
    QVERIFY(practice.waitForStarted(5000));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QString said;
    QElapsedTimer clock;
    clock.start();
    const QString expected = QStringLiteral("absolute=123456 relative=-5 ");
    while (!said.contains(expected) && clock.elapsed() < 30000 &&
           practice.state() == QProcess::Running) {
        QTest::qWait(100);
        said += QString::fromUtf8(out.readAll());
    }
    QVERIFY2(said.contains(expected), qPrintable(said));
    static const QRegularExpression busNamed(QStringLiteral("the bus: (\\S+)"));
    const QString bus = busNamed.match(said).captured(1);
    QVERIFY2(said.contains(QLatin1String(" -m ") + model), qPrintable(said));

    // The hint for a monitor of one's own names a listening end of its own: the session's
    // monitor holds the bus's, which a second reader would find busy (or split its bytes).
    static const QRegularExpression hint(
        QStringLiteral("^Another monitor in another terminal: \\S*zemra-cli (monitor .*)$"),
        QRegularExpression::MultilineOption);
    const QStringList hinted = hint.match(said).captured(1).split(' ', Qt::SkipEmptyParts);
    QVERIFY2(hinted.size() >= 2 && hinted.at(1) != bus, qPrintable(said));
    {
        QProcess own;
        own.setProcessChannelMode(QProcess::MergedChannels);
        caller.start(own, QStringLiteral(ZEMRA_CLI), hinted);
        const std::unique_ptr<QProcess, void (*)(QProcess *)> ownGuard(
            &own, [](QProcess *p) { endProcess(*p); });
        QVERIFY(own.waitForStarted(5000));
        QString heard;
        const QDeadlineTimer limit(30000);
        while (!heard.contains(expected) && !limit.hasExpired() &&
               own.state() == QProcess::Running) {
            own.waitForReadyRead(100);
            heard += QString::fromUtf8(own.readAll());
        }
        QVERIFY2(heard.contains(expected), qPrintable(hinted.join(' ') + ": " + heard));
        ::kill(pid_t(own.processId()), SIGINT);
        QVERIFY(own.waitForFinished(30000));
        QCOMPARE(own.exitCode(), 130);
    }

    // The launcher runs the session as its child, which starts the simulator and the monitor.
    const pid_t launcher = pid_t(practice.processId());
    const QList<qint64> inner = childrenOf(launcher, QStringLiteral("zemra-practice"));
    QCOMPARE(inner.size(), 1);
    const QList<qint64> sims = childrenOf(inner.first(), QStringLiteral("zemra-sim"));
    const QList<qint64> monitors = childrenOf(inner.first(), QStringLiteral("zemra-cli"));
    QCOMPARE(sims.size(), 1);
    QCOMPARE(monitors.size(), 1);
    // What a failed row leaves running is ended here, not left to the machine.
    const auto stray = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            for (const qint64 pid : inner + sims + monitors)
                ::kill(pid_t(pid), SIGKILL);
    });

    if (ending == QLatin1String("terminal"))
        ::kill(-launcher, SIGINT);
    else if (ending == QLatin1String("simulator killed"))
        ::kill(pid_t(sims.first()), SIGKILL);
    else
        ::kill(launcher, ending == QLatin1String("SIGINT")    ? SIGINT
                         : ending == QLatin1String("SIGTERM") ? SIGTERM
                         : ending == QLatin1String("SIGHUP")  ? SIGHUP
                                                              : SIGKILL);
    QVERIFY(practice.waitForFinished(30000));
    if (exitCode < 0) {
        QCOMPARE(practice.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(practice.exitStatus(), QProcess::NormalExit);
        QVERIFY2(practice.exitCode() == exitCode,
                 qPrintable(QStringLiteral("exit %1: ").arg(practice.exitCode()) + said +
                            QString::fromUtf8(out.readAll())));
    }

    // A killed launcher leaves the rest to the parent-death signal, which takes its time.
    const auto left = [&] {
        QStringList running;
        for (const qint64 pid : inner + sims + monitors)
            if (QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
                running << QString::number(pid);
        return running;
    };
    clock.restart();
    while ((!left().isEmpty() || !isEmptyFolder(tmp.path())) && clock.elapsed() < 30000)
        QTest::qWait(100);
    said += QString::fromUtf8(out.readAll());
    QVERIFY2(left().isEmpty(), qPrintable(QStringLiteral("still running: ") + left().join(' ')));
    QVERIFY2(isEmptyFolder(tmp.path()),
             qPrintable(QStringLiteral("left in TMPDIR: ") +
                        QDir(tmp.path())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                            .join(' ') +
                        '\n' + said));
}

void TestPractice::monitorOnSharedTerminal_data()
{
    QTest::addColumn<QString>("otherReader"); // "", "same", or "namesake"
    QTest::addColumn<QString>("said");
    const QString closed = "the port has gone: the pseudo-terminal was closed at its other end";
    QTest::newRow("alone") << "" << closed;
    QTest::newRow("beside another reader")
        << "same"
        << "a pseudo-terminal that sleep reads too, which cannot be shared as a bus can";
    // Another devpts instance (a container's, a practice session's) has a /dev/pts/N of its
    // own: a program that holds it reads another terminal.
    QTest::newRow("beside a namesake in another devpts instance") << "namesake" << closed;
}

void TestPractice::monitorOnSharedTerminal()
{
    // A monitor on the simulator's own port, which ends: not an unplugged adapter, but a
    // pseudo-terminal, which another program may be reading too.
    QFETCH(QString, otherReader);
    QFETCH(QString, said);
    if (otherReader == QLatin1String("namesake"))
        ZEMRA_REQUIRE(::geteuid() == 0,
                      QStringLiteral("a devpts instance of its own is mounted as root"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("zemra-port"));
    SimProcess sim;
    QVERIFY2(sim.start(QStringLiteral("--pty=") + port, {"--fixed"}),
             qPrintable(sim.errorString()));
    const QString terminal = QFileInfo(port).canonicalFilePath();
    QVERIFY2(terminal.startsWith(QLatin1String("/dev/pts/")), qPrintable(terminal));
    QProcess reader;
    const std::unique_ptr<QProcess, void (*)(QProcess *)> readerGuard(
        &reader, [](QProcess *p) { endProcess(*p); });
    const QString holdIt = QStringLiteral("exec 3<\"$0\"; echo held; exec sleep 600");
    if (otherReader == QLatin1String("same")) {
        reader.start(QStringLiteral("sh"), {QStringLiteral("-c"), holdIt, port});
    } else if (otherReader == QLatin1String("namesake")) {
        // In a mount namespace with a new devpts instance, pairs of terminals are made until
        // one has the simulator's number; the namespace's processes end with the reader.
        reader.start(QStringLiteral("unshare"),
                     {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                      QStringLiteral("private"), QStringLiteral("--fork"), QStringLiteral("--pid"),
                      QStringLiteral("--kill-child"), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("mount -t devpts -o newinstance devpts /dev/pts || exit 1; "
                                     "while [ ! -e \"$0\" ]; do socat PTY PTY & sleep 0.05; "
                                     "done; ") +
                          holdIt,
                      terminal});
    }
    if (!otherReader.isEmpty()) {
        QVERIFY(reader.waitForReadyRead(30000));
        QCOMPARE(reader.readAllStandardOutput(), QByteArray("held\n"));
    }
    ChildProgram monitor;
    QVERIFY2(startCli(monitor, {"monitor", port, "-b", "9600"}), qPrintable(monitor.errText()));
    QVERIFY2(monitor.waitForErr("listening on", 30000), qPrintable(monitor.errText()));

    sim.stop();
    const Run run = monitor.finish(30000);
    const QString err = run.err;
    QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
    QVERIFY2(err.contains(said), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("adapter unplugged")), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestPractice)
#include "tst_practice.moc"
