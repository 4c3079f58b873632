// The paths zemra-cli writes, as root and as the unprivileged user nobody: a device node, a
// FIFO, a folder or a socket is never replaced by the report or the metrics file; a link that
// someone else planted in a folder that everyone may write is not followed; one file named
// twice, once as an output, is refused before anything is opened; and a link planted where
// the metrics file's temporary used to be is never written through. The real program, in a
// folder of the test's own, against zemra-sim where a run needs a port.

#include "childprogram.h"
#include "portmain.h"
#include "prerequisite.h"
#include "simbus.h"
#include "simprocess.h"
#include "speedline.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <map>
#include <optional>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class User
{
    Root,
    Nobody,
};

// What the test makes at a row's target before the run.
enum class Made
{
    Nothing,
    CharDevice,  // /dev/null's numbers, made here
    BlockDevice, // 240:0, a number for local use that no driver takes
    Fifo,
    Folder,
    Socket,
    ForeignLink,  // to the victim, owned by a third user
    DanglingLink, // to work/x.csv, which does not exist, owned by the runner
};

// A user that is neither root nor nobody: the one who plants links.
constexpr uid_t Stranger = 12345;

const QByteArray Precious = "time,absolute,relative,ref,captured,status\nprecious\n";

// What lstat and the bytes say of a path, to tell that nothing touched it.
struct Snapshot
{
    bool exists = false;
    struct stat st
    {
    };
    QByteArray content; // a regular file's; a link's target

    bool operator==(const Snapshot &o) const
    {
        if (exists != o.exists)
            return false;
        return !exists || (st.st_dev == o.st.st_dev && st.st_ino == o.st.st_ino &&
                           st.st_mode == o.st.st_mode && st.st_uid == o.st.st_uid &&
                           st.st_rdev == o.st.st_rdev && st.st_size == o.st.st_size &&
                           st.st_mtim.tv_sec == o.st.st_mtim.tv_sec &&
                           st.st_mtim.tv_nsec == o.st.st_mtim.tv_nsec && content == o.content);
    }
};

Snapshot snapshotOf(const QString &path)
{
    Snapshot s;
    const QByteArray name = QFile::encodeName(path);
    s.exists = ::lstat(name.constData(), &s.st) == 0;
    if (s.exists && S_ISREG(s.st.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            s.content = file.readAll();
    } else if (s.exists && S_ISLNK(s.st.st_mode)) {
        s.content = QFile::encodeName(QFile::symLinkTarget(path));
    }
    return s;
}

// Everything in the test's folders, as it was.
std::map<QString, Snapshot> snapshotTree(const QString &base)
{
    std::map<QString, Snapshot> tree;
    for (const char *folder : {"work", "shared", "victim"}) {
        const QDir dir(QDir(base).filePath(QLatin1String(folder)));
        for (const QString &entry :
             dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            tree[dir.filePath(entry)] = snapshotOf(dir.filePath(entry));
    }
    return tree;
}

QString differences(const std::map<QString, Snapshot> &before,
                    const std::map<QString, Snapshot> &after)
{
    QStringList changed;
    for (const auto &[path, snapshot] : before)
        if (!after.count(path) || !(after.at(path) == snapshot))
            changed << path;
    for (const auto &entry : after)
        if (!before.count(entry.first))
            changed << entry.first + QStringLiteral(" (new)");
    return changed.join(QLatin1String(", "));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A CSV that the report command takes.
QByteArray goodCsv()
{
    QByteArray csv = "time,absolute,relative,ref,captured,status,line\n";
    for (int i = 0; i < 20; ++i)
        csv += QStringLiteral("2026-03-01T12:00:%1.000Z,%2,%2,0,,ok,\n")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(i * 10)
                   .toUtf8();
    return csv;
}

QString makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
        return QStringLiteral("socket %1").arg(path);
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound ? QString() : QStringLiteral("bind %1: %2").arg(path, qt_error_string(errno));
}

// The test's folders under one that everyone may enter:
//   work/    writable by all (not sticky): the runner's own outputs and the run's log.csv;
//   shared/  sticky and writable by all, as /tmp: where a stranger plants links;
//   victim/  writable by all: data.csv, the runner's, which a followed link would destroy;
// and a copy of zemra-cli that nobody may run.
struct Place
{
    QTemporaryDir dir;
    uid_t uid = 0;
    gid_t gid = 0;
    QString problem;

    explicit Place(User user)
    {
        if (user == User::Nobody) {
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody) {
                problem = QStringLiteral("no user nobody");
                return;
            }
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
        }
        check(::chmod(QFile::encodeName(dir.path()).constData(), 0755), "chmod");
        folder("work", 0777);
        folder("shared", 01777);
        folder("victim", 0777);
        own(path("work/log.csv"), goodCsv());
        own(path("victim/data.csv"), Precious);
        check(::symlink("log.csv", QFile::encodeName(path("work/loglink.csv")).constData()),
              "symlink");
        const QString cli = path("zemra-cli");
        if (!QFile::copy(QStringLiteral(ZEMRA_CLI), cli) ||
            !QFile::setPermissions(cli, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther))
            problem = QStringLiteral("cannot copy zemra-cli");
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }

    void check(int result, const char *what)
    {
        if (result != 0 && problem.isEmpty())
            problem = QStringLiteral("%1: %2").arg(QLatin1String(what), qt_error_string(errno));
    }
    void folder(const char *name, mode_t mode)
    {
        const QByteArray p = QFile::encodeName(path(QLatin1String(name)));
        check(::mkdir(p.constData(), mode), "mkdir");
        check(::chmod(p.constData(), mode), "chmod"); // past the umask
    }
    // A regular file of the runner's.
    void own(const QString &file, const QByteArray &bytes)
    {
        if (!writeFile(file, bytes))
            problem = QStringLiteral("cannot write %1").arg(file);
        check(::chown(QFile::encodeName(file).constData(), uid, gid), "chown");
    }
    void link(const QString &at, const QString &to, uid_t owner)
    {
        const QByteArray name = QFile::encodeName(at);
        check(::symlink(QFile::encodeName(to).constData(), name.constData()), "symlink");
        check(::lchown(name.constData(), owner, owner), "lchown");
    }

    QString make(Made made, const QString &target)
    {
        const QByteArray name = QFile::encodeName(target);
        struct stat null
        {
        };
        switch (made) {
        case Made::Nothing:
            break;
        case Made::CharDevice:
            check(::stat("/dev/null", &null), "stat /dev/null");
            check(::mknod(name.constData(), S_IFCHR | 0666, null.st_rdev), "mknod");
            break;
        case Made::BlockDevice:
            check(::mknod(name.constData(), S_IFBLK | 0666, makedev(240, 0)), "mknod");
            break;
        case Made::Fifo:
            check(::mkfifo(name.constData(), 0666), "mkfifo");
            break;
        case Made::Folder:
            check(::mkdir(name.constData(), 0777), "mkdir");
            break;
        case Made::Socket:
            if (const QString failed = makeSocket(target); !failed.isEmpty())
                problem = failed;
            break;
        case Made::ForeignLink:
            link(target, path("victim/data.csv"), Stranger);
            break;
        case Made::DanglingLink:
            link(target, QStringLiteral("x.csv"), uid);
            break;
        }
        return problem;
    }

    // zemra-cli as the row's user; the copy here is the one nobody may run.
    Run run(User user, const QStringList &args, const QString &shell = {}) const
    {
        QStringList command;
        if (user == User::Nobody)
            command << "setpriv" << QStringLiteral("--reuid=%1").arg(uid)
                    << QStringLiteral("--regid=%1").arg(gid) << "--clear-groups";
        if (!shell.isEmpty())
            command << "sh"
                    << "-c" << shell << "sh";
        const QString emulator = qEnvironmentVariable("ZEMRA_EMULATED");
        if (!emulator.isEmpty())
            command << emulator;
        command << path("zemra-cli");
        const QString program = command.takeFirst();
        return runNative(program, command + args);
    }
};

// @base/ becomes the test's folder, @port the simulator's port.
QStringList expanded(QStringList args, const QString &base, const QString &port)
{
    for (QString &arg : args)
        arg.replace(QLatin1String("@base"), base).replace(QLatin1String("@port"), port);
    return args;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

const QString RootOnly = QStringLiteral("root: mknod, chown and a second user");

} // namespace

Q_DECLARE_METATYPE(User)
Q_DECLARE_METATYPE(Made)

class TestCliPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refused_data();
    void refused();
    void csvToADevice();
    void plantedTemporaryNotFollowed();
    void ownLinkFollowed_data();
    void ownLinkFollowed();
    void modeFollowsTheUmask_data();
    void modeFollowsTheUmask();
};

void TestCliPaths::initTestCase()
{
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no zemra-sim (ZEMRA_SIM)"));
}

void TestCliPaths::refused_data()
{
    QTest::addColumn<User>("user");
    QTest::addColumn<Made>("made");
    QTest::addColumn<QString>("target"); // under the test's folder
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    const QStringList watch{"watch", "@port", "--count", "3", "--interval", "50"};
    const QString report = QStringLiteral("report");
    const QString log = QStringLiteral("@base/work/log.csv");
    const QString t = QStringLiteral("@base/work/t");
    const QString s = QStringLiteral("@base/shared/t");
    const QString device = QStringLiteral("it is a device; only a regular file is replaced");
    const QString fifo = QStringLiteral("it is a FIFO; only a regular file is replaced");
    const QString link = QStringLiteral("it is a link that someone else made in ");
    const QString same = QStringLiteral(" are the same file; give each its own");

    for (const User user : {User::Root, User::Nobody}) {
        const char *who = user == User::Root ? "root" : "nobody";
        const auto row = [who](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(who, name)));
        };
        row("report -o a device") << user << Made::CharDevice << "work/t"
                                  << QStringList{report, log, "-o", t}
                                  << "-o: cannot write " + t + ": " + device;
        row("report -o a FIFO") << user << Made::Fifo << "work/t"
                                << QStringList{report, log, "-o", t} << fifo;
        row("report -o a folder") << user << Made::Folder << "work/t"
                                  << QStringList{report, log, "-o", t} << "it is a folder";
        row("report -o a socket") << user << Made::Socket << "work/t"
                                  << QStringList{report, log, "-o", t}
                                  << "it is a socket; only a regular file is replaced";
        row("report -o a stranger's link in a sticky folder")
            << user << Made::ForeignLink << "shared/t" << QStringList{report, log, "-o", s}
            << link + "@base/shared, a folder that everyone may write; it is not followed";
        row("report with its CSV as -o")
            << user << Made::Nothing << "work/log.csv" << QStringList{report, log, "-o", log}
            << "the CSV " + log + " and -o " + log + same;
        row("report with a link to its CSV as -o")
            << user << Made::Nothing << "work/log.csv"
            << QStringList{report, "@base/work/loglink.csv", "-o", log} << same;
        row("--metrics a stranger's link") << user << Made::ForeignLink << "shared/t"
                                           << watch + QStringList{"--metrics", s} << link;
        row("--csv a stranger's link, --force")
            << user << Made::ForeignLink << "shared/t" << watch + QStringList{"--csv", s, "--force"}
            << "--csv: cannot write " + s + ": " + link;
    }
    // A run on a port: root's, whose pseudo-terminal nobody may open.
    const User root = User::Root;
    QTest::newRow("--report a device")
        << root << Made::CharDevice << "work/t" << watch + QStringList{"--report", t}
        << "--report: cannot write " + t + ": " + device;
    QTest::newRow("--report a FIFO")
        << root << Made::Fifo << "work/t" << watch + QStringList{"--report", t} << fifo;
    QTest::newRow("--report a stranger's link")
        << root << Made::ForeignLink << "shared/t" << watch + QStringList{"--report", s} << link;
    QTest::newRow("--metrics a device")
        << root << Made::CharDevice << "work/t" << watch + QStringList{"--metrics", t}
        << "--metrics: cannot write " + t + ": " + device;
    QTest::newRow("--metrics a FIFO")
        << root << Made::Fifo << "work/t" << watch + QStringList{"--metrics", t} << fifo;
    QTest::newRow("--metrics a folder") << root << Made::Folder << "work/t"
                                        << watch + QStringList{"--metrics", t} << "it is a folder";
    QTest::newRow("--csv a disk") << root << Made::BlockDevice << "work/t"
                                  << watch + QStringList{"--csv", t, "--force"}
                                  << "it is a disk; a CSV goes to a file, a terminal or a pipe";
    QTest::newRow("--csv a socket")
        << root << Made::Socket << "work/t" << watch + QStringList{"--csv", t, "--force"}
        << "it is a socket; a CSV goes to a file, a terminal or a pipe";
    // One file twice: the CSV and the report or metrics made over it, new or existing.
    const QString x = QStringLiteral("@base/work/x.csv");
    QTest::newRow("--csv and --report, new")
        << root << Made::Nothing << "work/x.csv" << watch + QStringList{"--csv", x, "--report", x}
        << "--csv " + x + " and --report " + x + same;
    QTest::newRow("--csv --append and --report, existing")
        << root << Made::Nothing << "work/log.csv"
        << watch + QStringList{"--csv", log, "--append", "--report", log} << same;
    QTest::newRow("--csv and --metrics, new")
        << root << Made::Nothing << "work/x.csv" << watch + QStringList{"--csv", x, "--metrics", x}
        << "--csv " + x + " and --metrics " + x + same;
    QTest::newRow("--csv --append and --metrics, existing")
        << root << Made::Nothing << "work/log.csv"
        << watch + QStringList{"--csv", log, "--append", "--metrics", log} << same;
    QTest::newRow("--metrics and --report, one by a longer path")
        << root << Made::Nothing << "work/x.csv"
        << watch + QStringList{"--metrics", x, "--report", "@base/work/../work/./x.csv"}
        << "--metrics " + x + " and --report @base/work/../work/./x.csv" + same;
    QTest::newRow("--csv and --report through a link to a file not yet made")
        << root << Made::DanglingLink << "work/t" << watch + QStringList{"--csv", x, "--report", t}
        << same;
    QTest::newRow("--csv on the port itself")
        << root << Made::Nothing << "work/t" << watch + QStringList{"--csv", "@port", "--force"}
        << "the port @port and --csv @port" + same;
    QTest::newRow("--report over the broker's password")
        << root << Made::Nothing << "work/log.csv" << watch + QStringList{"--mqtt",
                                                                          "mqtt://127.0.0.1:1",
                                                                          "--mqtt-user",
                                                                          "line4",
                                                                          "--mqtt-password-file",
                                                                          log,
                                                                          "--report",
                                                                          log}
        << "--mqtt-password-file " + log + " and --report " + log + same;
}

// Refused with exit 2 and one sentence, before the port or any file is opened: the target,
// and everything else in the test's folders, as it was.
void TestCliPaths::refused()
{
    QFETCH(User, user);
    QFETCH(Made, made);
    QFETCH(QString, target);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    ZEMRA_REQUIRE(isRoot(), RootOnly);

    Place place(user);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    QVERIFY2(place.make(made, place.path(target)).isEmpty(), qPrintable(place.problem));
    std::optional<SimBus> bus;
    QString port;
    if (args.contains(QLatin1String("@port"))) {
        bus.emplace(1);
        QVERIFY2(bus->line.isValid(), qPrintable(bus->line.errorString()));
        QVERIFY2(bus->start(0, {"--fixed"}), qPrintable(bus->sims[0].errorString()));
        port = bus->line.masterPath();
    }
    const Snapshot portBefore = snapshotOf(port);
    const auto before = snapshotTree(place.dir.path());
    QVERIFY(before.count(place.path(target)) || made == Made::Nothing);

    const Run run = place.run(user, expanded(args, place.dir.path(), port));
    QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
    const QString said = expanded({message}, place.dir.path(), port).first();
    QVERIFY2(run.err.contains(said), qPrintable(said + "\n" + describe(run)));
    QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
    const QString changed = differences(before, snapshotTree(place.dir.path()));
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
    if (!port.isEmpty())
        QVERIFY(snapshotOf(port) == portBefore);
}

// A CSV goes to a device, a terminal or a pipe on purpose: opened, written, never replaced.
void TestCliPaths::csvToADevice()
{
    ZEMRA_REQUIRE(isRoot(), RootOnly);
    Place place(User::Root);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    const QString null = place.path("work/null");
    QVERIFY2(place.make(Made::CharDevice, null).isEmpty(), qPrintable(place.problem));
    SimBus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed"}), qPrintable(bus.sims[0].errorString()));
    const Snapshot before = snapshotOf(null);
    const Run run =
        place.run(User::Root, {"watch", bus.line.masterPath(), "--count", "3", "--interval", "50",
                               "--turnaround", "2000", "--csv", null, "--force"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const Snapshot after = snapshotOf(null);
    QVERIFY(S_ISCHR(after.st.st_mode) && after.st.st_ino == before.st.st_ino &&
            after.st.st_rdev == before.st.st_rdev);
}

// The metrics file's temporary once had a name anyone could foresee (.NAME.PID.tmp): a link
// that a stranger plants there is never written through, and stays as it was.
void TestCliPaths::plantedTemporaryNotFollowed()
{
    ZEMRA_REQUIRE(isRoot(), RootOnly);
    Place place(User::Root);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    SimBus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "1234"}),
             qPrintable(bus.sims[0].errorString()));
    const QString metrics = place.path("shared/zemra.prom");
    const QString victim = place.path("victim/data.csv");
    const auto before = snapshotOf(victim);
    // The shell's pid is zemra-cli's after the exec: the link is at the name it would take.
    const QString plant =
        QStringLiteral("p=\"%1/.zemra.prom.$$.tmp\"; ln -s \"%2\" \"$p\" && chown -h %3 \"$p\" "
                       "&& exec \"$@\"")
            .arg(place.path("shared"), victim)
            .arg(Stranger);
    const Run run = place.run(User::Root,
                              {"watch", bus.line.masterPath(), "--count", "3", "--interval", "50",
                               "--turnaround", "2000", "--metrics", metrics},
                              plant);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(snapshotOf(victim) == before, qPrintable(QFile::symLinkTarget(victim)));
    const Snapshot written = snapshotOf(metrics);
    QVERIFY(S_ISREG(written.st.st_mode));
    QVERIFY2(written.content.contains("zemra_position_absolute{"), written.content.constData());
    // The planted link is still there, a link to the victim; nothing else was left.
    const QStringList left =
        QDir(place.path("shared"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), 2);
    QVERIFY2(left.contains(QStringLiteral("zemra.prom")), qPrintable(left.join(' ')));
    const QString planted =
        place.path(QStringLiteral("shared/") + left.at(left.at(0) == "zemra.prom"));
    QVERIFY2(planted.endsWith(QLatin1String(".tmp")), qPrintable(planted));
    QCOMPARE(QFile::symLinkTarget(planted), victim);
}

void TestCliPaths::ownLinkFollowed_data()
{
    QTest::addColumn<User>("user");
    QTest::newRow("root") << User::Root;
    QTest::newRow("nobody") << User::Nobody;
}

// The runner's own link in a sticky folder is followed: its target is replaced by the report,
// the link stays.
void TestCliPaths::ownLinkFollowed()
{
    QFETCH(User, user);
    ZEMRA_REQUIRE(isRoot(), RootOnly);
    Place place(user);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    const QString link = place.path("shared/latest.html");
    const QString victim = place.path("victim/data.csv");
    place.link(link, victim, place.uid);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    const Run run = place.run(user, {"report", place.path("work/log.csv"), "-o", link});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(QFile::symLinkTarget(link), victim);
    const Snapshot replaced = snapshotOf(victim);
    QVERIFY2(replaced.content.startsWith("<!DOCTYPE html>"), replaced.content.left(80).constData());
    QCOMPARE(replaced.st.st_uid, place.uid);
    QCOMPARE(QDir(place.path("victim"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"data.csv"});
}

void TestCliPaths::modeFollowsTheUmask_data()
{
    QTest::addColumn<QString>("umask");
    QTest::addColumn<int>("mode");
    QTest::newRow("022") << "022" << 0644;
    QTest::newRow("077") << "077" << 0600;
    QTest::newRow("002") << "002" << 0664;
}

// A new report's mode is 0666 less the umask, as any file the user makes.
void TestCliPaths::modeFollowsTheUmask()
{
    QFETCH(QString, umask);
    QFETCH(int, mode);
    ZEMRA_REQUIRE(isRoot(), RootOnly);
    Place place(User::Root);
    QVERIFY2(place.problem.isEmpty(), qPrintable(place.problem));
    const QString output = place.path("work/report.html");
    const Run run = place.run(User::Root, {"report", place.path("work/log.csv"), "-o", output},
                              QStringLiteral("umask %1 && exec \"$@\"").arg(umask));
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const Snapshot written = snapshotOf(output);
    QVERIFY(written.exists && S_ISREG(written.st.st_mode));
    QCOMPARE(int(written.st.st_mode & 07777), mode);
}

ZEMRA_TEST_GUILESS_MAIN_PRIVATE_PORTS(TestCliPaths)

#include "tst_cli_paths.moc"
