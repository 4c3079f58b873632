// Scan bench: how long zemra-cli scan takes to find a device, against the line's own time.
//
//   scan_run [--runs N] [--latency MS] [--timer MS] [--cli PATH] [--sim PATH]
//
// Three cases, each run N times (1) on a bus of pseudo-terminals that garbles what is sent at
// another speed than the device's, with zemra-sim pacing every byte, and the answers handed
// over as a USB adapter does, in chunks MS ms late (16): by zemra-sim's --adapter-latency
// when it has that option, else by the bus fixture's adapter at the master's end.
// - full scan: the device at address 247 at 76800 baud, the last probe of the default order;
// - factory: the device at address 1 and 9600 baud, the first probe;
// - empty bus: no device at all, every probe and every listening pause.
// --timer MS: the port's driver reports the adapter's latency timer as MS (a sysfs of the
// bench's own, ZEMRA_SYSFS_ROOT), as an FTDI adapter's does; zemra-cli then allows for it
// instead of its fixed 20 ms. Give the same figure as --latency.
// For the full scan it prints beside the time the line's arithmetic lower bound: the sum of
// the request and answer times (8 and 17 characters of 11 bits, 8N2) over all probes.
// Exit status 0 when every scan found its device, 1 when one did not, 2 when a run could not
// start.

#include "simprocess.h"
#include "speedline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

struct Options
{
    int runs = 1;
    int latencyMs = 16;
    int timerMs = 0;
    QString cli;
    QString sim;
    bool ok = true;
};

Options parse(const QStringList &args)
{
    Options o;
#ifdef ZEMRA_CLI_DEFAULT
    o.cli = QStringLiteral(ZEMRA_CLI_DEFAULT);
#endif
#ifdef ZEMRA_SIM_DEFAULT
    o.sim = QStringLiteral(ZEMRA_SIM_DEFAULT);
#endif
    if (!qEnvironmentVariableIsEmpty("ZEMRA_SIM"))
        o.sim = qEnvironmentVariable("ZEMRA_SIM");
    for (int i = 1; i < args.size() && o.ok; ++i) {
        const QString &a = args.at(i);
        const QString next = args.value(i + 1);
        bool number = true;
        if (a == QLatin1String("--runs"))
            o.runs = next.toInt(&number);
        else if (a == QLatin1String("--latency"))
            o.latencyMs = next.toInt(&number);
        else if (a == QLatin1String("--timer"))
            o.timerMs = next.toInt(&number);
        else if (a == QLatin1String("--cli"))
            o.cli = next;
        else if (a == QLatin1String("--sim"))
            o.sim = next;
        else
            o.ok = false;
        o.ok = o.ok && number && !next.isEmpty();
        ++i;
    }
    o.ok = o.ok && o.runs > 0 && o.latencyMs >= 0 && o.timerMs >= 0 && !o.cli.isEmpty() &&
           !o.sim.isEmpty();
    return o;
}

// Whether this zemra-sim hands its answers over in adapter chunks.
bool simHasAdapterLatency(const QString &sim)
{
    QProcess help;
    help.start(sim, {QStringLiteral("--help")});
    return help.waitForFinished(5000) && help.readAllStandardOutput().contains("--adapter-latency");
}

// The line's own time of every probe of the default scan: the factory probe, then 247
// addresses at each of the six speeds but that one.
double lowerBoundSeconds()
{
    constexpr int Characters = 8 + 17; // coordinates request and answer
    constexpr int BitsPerCharacter = 11;
    const int speeds[] = {9600, 19200, 28800, 38400, 57600, 76800};
    double seconds = 0;
    for (const int baud : speeds)
        seconds += 247.0 * Characters * BitsPerCharacter / baud;
    return seconds;
}

struct Result
{
    bool found = false;
    double seconds = 0;
    QString error;
};

// The sysfs of an adapter whose driver reports its latency timer, for the port at path.
bool fakeLatencyTimer(const QTemporaryDir &root, const QString &path, int timerMs)
{
    const QString device = root.path() + QStringLiteral("/class/tty/") +
                           QFileInfo(path).fileName() + QStringLiteral("/device");
    QFile timer(device + QStringLiteral("/latency_timer"));
    return QDir().mkpath(device) && timer.open(QIODevice::WriteOnly) &&
           timer.write(QByteArray::number(timerMs) + '\n') > 0;
}

// address 0: no device on the line.
Result scanOnce(const Options &o, int address, int baud, const QStringList &simLatency,
                int lineLatencyMs)
{
    Result result;
    SpeedLine line(1, lineLatencyMs);
    if (!line.isValid()) {
        result.error = line.errorString();
        return result;
    }
    SimProcess sim;
    qputenv("ZEMRA_SIM", o.sim.toLocal8Bit());
    if (address != 0 &&
        !sim.start(line.devicePath(), QStringList{"--pace", "-a", QString::number(address), "-b",
                                                  QString::number(baud), "--fixed"} +
                                          simLatency)) {
        result.error = sim.errorString();
        return result;
    }
    QProcess cli;
    QTemporaryDir sysfs;
    if (o.timerMs > 0) {
        if (!fakeLatencyTimer(sysfs, line.masterPath(), o.timerMs)) {
            result.error =
                QStringLiteral("cannot write the latency timer under %1").arg(sysfs.path());
            return result;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZEMRA_SYSFS_ROOT"), sysfs.path());
        cli.setProcessEnvironment(environment);
    }
    QElapsedTimer clock;
    clock.start();
    cli.start(o.cli, {QStringLiteral("scan"), line.masterPath()});
    // The event loop runs meanwhile, so that the simulator's output is collected as it comes
    // and its pipe never fills and holds it up.
    QEventLoop loop;
    QObject::connect(&cli, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    if (cli.state() != QProcess::NotRunning)
        loop.exec();
    if (cli.exitStatus() != QProcess::NormalExit) {
        result.error = QStringLiteral("zemra-cli scan crashed");
        return result;
    }
    result.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (address == 0) {
        result.found = cli.exitCode() == 1;
        if (!result.found)
            result.error =
                QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        return result;
    }
    const QString expected = QStringLiteral("found address=%1 baud=%2 ").arg(address).arg(baud);
    result.found =
        cli.exitCode() == 0 && QString::fromUtf8(cli.readAllStandardOutput()).startsWith(expected);
    if (!result.found)
        result.error = QString::fromUtf8(cli.readAllStandardError());
    return result;
}

QString figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1 s [%2-%3]")
        .arg(values[values.size() / 2], 0, 'f', 3)
        .arg(values.front(), 0, 'f', 3)
        .arg(values.back(), 0, 'f', 3);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const Options o = parse(QCoreApplication::arguments());
    QTextStream out(stdout);
    if (!o.ok) {
        QTextStream(stderr) << "usage: scan_run [--runs N] [--latency MS] [--timer MS] [--cli "
                               "PATH] [--sim PATH]\n";
        return 2;
    }
    QStringList simLatency;
    int lineLatencyMs = 0;
    if (simHasAdapterLatency(o.sim))
        simLatency << QStringLiteral("--adapter-latency") << QString::number(o.latencyMs);
    else
        lineLatencyMs = o.latencyMs;
    out << "scan bench: " << o.runs << " run(s), paced line, adapter latency " << o.latencyMs
        << " ms (" << (simLatency.isEmpty() ? "the line's adapter" : "zemra-sim --adapter-latency")
        << ")";
    if (o.timerMs > 0)
        out << ", the driver reports a latency timer of " << o.timerMs << " ms";
    out << "\n";
    out.flush();

    bool allFound = true;
    const struct
    {
        const char *name;
        int address;
        int baud;
    } cases[] = {{"full scan (247 at 76800)", 247, 76800},
                 {"factory (1 at 9600)", 1, 9600},
                 {"empty bus (no device)", 0, 0}};
    for (const auto &c : cases) {
        std::vector<double> times;
        for (int run = 0; run < o.runs; ++run) {
            const Result r = scanOnce(o, c.address, c.baud, simLatency, lineLatencyMs);
            if (!r.error.isEmpty() && !r.found) {
                out << c.name << ": not found: " << r.error << "\n";
                allFound = false;
                continue;
            }
            times.push_back(r.seconds);
        }
        if (!times.empty())
            out << c.name << ": " << figures(times) << " (median [min-max])\n";
        out.flush();
    }
    out << "line's lower bound of the full scan (request and answer of every probe): "
        << QString::number(lowerBoundSeconds(), 'f', 3) << " s\n";
    return allFound ? 0 : 1;
}
