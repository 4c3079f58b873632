// Soak run: the real main window polls zemra-sim over a virtual serial port for a given time
// while the simulator injects a mix of faults. At intervals it prints the resident memory,
// open file descriptors and threads of this process (the window and its link live here); at
// the end it sets the errors the window counted against the bad answers counted
// independently from the simulator's own log. Needs root (private mount namespace).
//
//   soak [--minutes N | --seconds N] [--interval MS] [--every S] [--model A|B]
//        [-- zemra-sim options, replacing the fault plan]
//
// Exit status 0 when the counts agree and no descriptor or thread was left behind, 1 when
// they do not, 2 when the run could not start.

#include "cputime.h"
#include "simprocess.h"
#include "virtualport.h"
#include "windowdriver.h"
#include "windowstart.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

#include <map>
#include <vector>

namespace {

// The default fault plan: faults that spoil an answer, and delays and splits short enough
// for the answer to be complete at the next poll step.
const QStringList defaultFaults = {
    "--no-answer", "1%", "--bad-crc",  "1%",   "--other-address", "1%",      "--exception", "1%",
    "--garbage",   "1%", "--burst",    "0.5%", "--split",         "1%",      "--split-gap", "10",
    "--delay",     "1%", "--delay-ms", "15",   "--seed",          "20240601"};

struct Options
{
    int seconds = 600;
    int intervalMs = 50;
    int everySeconds = 60;
    QString model = QStringLiteral("A");
    QStringList simOptions = defaultFaults;
    bool ok = true;
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size() && o.ok; ++i) {
        const QString &a = args.at(i);
        const QString next = args.value(i + 1);
        if (a == QLatin1String("--")) {
            o.simOptions = args.mid(i + 1);
            break;
        }
        if (a == QLatin1String("--minutes"))
            o.seconds = next.toInt(&o.ok) * 60, ++i;
        else if (a == QLatin1String("--seconds"))
            o.seconds = next.toInt(&o.ok), ++i;
        else if (a == QLatin1String("--interval"))
            o.intervalMs = next.toInt(&o.ok), ++i;
        else if (a == QLatin1String("--every"))
            o.everySeconds = next.toInt(&o.ok), ++i;
        else if (a == QLatin1String("--model"))
            o.model = next, ++i;
        else
            o.ok = false;
    }
    o.ok = o.ok && o.seconds > 0 && o.intervalMs > 0 && o.everySeconds > 0;
    return o;
}

struct Resources
{
    long rssKb = -1;
    int fds = -1;
    int threads = -1;
};

Resources sample()
{
    Resources r;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                r.rssKb = line.mid(6).trimmed().split(' ').value(0).toLong();
            else if (line.startsWith("Threads:"))
                r.threads = line.mid(8).trimmed().toInt();
        }
    }
    r.fds = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    return r;
}

double cpuSeconds()
{
    return double(zemra_test::processCpuMicros()) / 1e6;
}

// Reads the simulator's "req" lines as they come and marks the answers the window must
// refuse: no answer, a damaged CRC, another address, an exception or leading garbage spoil
// that answer; a burst of 300 bytes is refused as a full 256-byte read and its remaining
// bytes, read in front of the next answer, spoil that one too. Delays and splits that end
// before the next poll step spoil nothing.
class DeviceLog
{
public:
    explicit DeviceLog(std::size_t expectedRequests) { bad.reserve(expectedRequests + 2); }

    void read(const QStringList &lines)
    {
        static const QRegularExpression req(
            QStringLiteral("^req n=(\\d+) .* -> (?:fault (.*) \\| )?"));
        for (const QString &line : lines) {
            const auto match = req.match(line);
            if (!match.hasMatch())
                continue;
            const auto n = static_cast<std::size_t>(match.captured(1).toULongLong());
            lastRequest = std::max(lastRequest, n);
            mark(n, false);
            bool spoiled = false;
            for (const QString &word : match.captured(2).split(' ', Qt::SkipEmptyParts)) {
                if (word.contains('='))
                    continue; // a fault's parameter
                ++faults[word];
                if (word == QLatin1String("burst"))
                    mark(n + 1, true);
                spoiled =
                    spoiled || (word != QLatin1String("split") && word != QLatin1String("delay"));
            }
            if (spoiled)
                mark(n, true);
        }
    }

    // Bad answers among requests 1..last.
    int badUpTo(std::size_t last) const
    {
        int count = 0;
        for (std::size_t n = 1; n <= last && n < bad.size(); ++n)
            count += bad[n] ? 1 : 0;
        return count;
    }

    std::size_t lastRequest = 0;
    std::map<QString, int> faults;

private:
    void mark(std::size_t n, bool isBad)
    {
        if (bad.size() <= n)
            bad.resize(n + 1, false);
        bad[n] = bad[n] || isBad;
    }

    std::vector<bool> bad;
};

} // namespace

int main(int argc, char *argv[])
{
    zemra_test::enterPrivatePortNamespace();
    zemra_test::prepareWindowToolkit(zemra_test::Dpi::Screen);
#ifdef ZEMRA_SIM_DEFAULT
    if (qEnvironmentVariableIsEmpty("ZEMRA_SIM"))
        qputenv("ZEMRA_SIM", ZEMRA_SIM_DEFAULT);
#endif
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const Options options = parse(app.arguments());
    if (!options.ok) {
        err << "usage: soak [--minutes N | --seconds N] [--interval MS] [--every S] "
               "[--model A|B] [-- zemra-sim options]\n";
        return 2;
    }
    if (!VirtualSerialPort::available()) {
        err << "soak: " << VirtualSerialPort::unavailableReason() << '\n';
        return 2;
    }

    VirtualSerialPort vport;
    SimProcess sim;
    const QStringList simOptions = QStringList{"--model", options.model} << options.simOptions;
    if (!vport.isValid() || !sim.start(vport.peerPath(), simOptions)) {
        err << "soak: " << (vport.isValid() ? sim.errorString() : vport.errorString())
            << " (set ZEMRA_SIM to the simulator)\n";
        return 2;
    }
    out << "soak: " << options.seconds << " s at " << options.intervalMs << " ms, zemra-sim "
        << simOptions.join(' ') << '\n';
    DeviceLog device(std::size_t(options.seconds) * 1000 / std::size_t(options.intervalMs));
    device.read(sim.takeLines());

    WindowDriver ui;
    ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(options.model == "B" ? 1 : 0);
    ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(options.intervalMs);
    if (!ui.connectTo(vport.listedName())) {
        err << "soak: the window did not open " << vport.listedName() << '\n';
        return 2;
    }

    QElapsedTimer wall;
    const auto report = [&](const char *when, const Resources &r) {
        out << when << " t=" << wall.elapsed() / 1000 << "s rss_kb=" << r.rssKb << " fds=" << r.fds
            << " threads=" << r.threads << " packets=" << ui.packets() << " errors=" << ui.errors()
            << Qt::endl;
    };
    const Resources atStart = sample();
    const double cpuBefore = cpuSeconds();
    wall.start();
    report("start", atStart);
    Resources first;

    // The simulator's output is read every second so that it does not pile up here.
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, [&] { device.read(sim.takeLines()); });
    drain.start(1000);
    QTimer every;
    QObject::connect(&every, &QTimer::timeout, [&] {
        const Resources r = sample();
        if (first.rssKb < 0)
            first = r;
        report("sample", r);
    });
    every.start(options.everySeconds * 1000);

    ui.click("WorkMode_Btn");
    QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Configuration mode stops the poll timer: the last request sent has not been judged.
    ui.click("ConfigMode_Btn");
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    drain.stop();
    every.stop();
    const int packets = ui.packets();
    const int errors = ui.errors();
    sim.waitForLine(QStringLiteral("req n=%1 ").arg(packets), 2000);
    device.read(sim.takeLines());
    const Resources atEnd = sample();
    report("end", atEnd);
    if (first.rssKb < 0)
        first = atEnd;

    const int expected = device.badUpTo(std::size_t(std::max(packets - 1, 0)));
    QStringList faultCounts;
    for (const auto &[kind, count] : device.faults)
        faultCounts << QStringLiteral("%1=%2").arg(kind).arg(count);
    out << "faults injected: " << faultCounts.join(' ') << '\n'
        << "packets=" << packets << " device_requests=" << device.lastRequest
        << " errors_counted=" << errors << " bad_answers_from_device_log=" << expected << '\n'
        << "rss_kb start=" << atStart.rssKb << " first_sample=" << first.rssKb
        << " end=" << atEnd.rssKb << " growth_since_first_sample_kb=" << atEnd.rssKb - first.rssKb
        << '\n'
        << "fds start=" << atStart.fds << " end=" << atEnd.fds
        << " threads start=" << atStart.threads << " end=" << atEnd.threads << '\n'
        << "seconds=" << elapsed << " cpu_seconds=" << cpu
        << " cpu_percent=" << 100.0 * cpu / elapsed << '\n';

    const bool countsAgree = errors == expected && std::size_t(packets) == device.lastRequest;
    const bool nothingLeft = atEnd.fds <= atStart.fds && atEnd.threads <= atStart.threads;
    out << "result: " << (countsAgree ? "counts agree" : "COUNTS DIFFER") << ", "
        << (nothingLeft ? "no descriptor or thread left behind" : "DESCRIPTORS OR THREADS GREW")
        << '\n';
    return countsAgree && nothingLeft ? 0 : 1;
}
