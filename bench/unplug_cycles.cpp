// A rerunnable measurement of a pulled adapter: the real main window polls zemra-sim over a
// virtual serial port, the port's line ends as when a USB adapter is pulled out, and after a
// pause it is plugged in again and the user reconnects (refresh, pick, connect). Per cycle
// it prints how long the window took to show the line closed, the CPU time this process
// used over two seconds without the port, what was counted meanwhile, and the errors counted
// after reconnecting. Needs root (private mount namespace for the port).
//
//   unplug_cycles [--cycles N] [--interval MS]

#include "cputime.h"
#include "simprocess.h"
#include "virtualport.h"
#include "windowdriver.h"
#include "windowstart.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

qint64 cpuMs()
{
    return zemra_test::processCpuMicros() / 1000;
}

// Runs the event loop for ms milliseconds; the process sleeps while no event is due, so
// the CPU time measured is the window's own.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until condition holds or timeoutMs has passed, looking every 5 ms.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        pause(5);
    }
    return true;
}

struct Cycle
{
    bool recovered = false;
    qint64 detectMs = -1;
    qint64 cpuUnpluggedMs = 0;
    int countedUnplugged = 0;
    int errorsAfter = 0;
};

qint64 median(std::vector<qint64> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    zemra_test::enterPrivatePortNamespace();
    zemra_test::prepareWindowToolkit(zemra_test::Dpi::Screen);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Pulls the adapter of a polling window N times and plugs it in again."));
    parser.addHelpOption();
    const QCommandLineOption cyclesOption(QStringLiteral("cycles"),
                                          QStringLiteral("How many cycles (20)."),
                                          QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption intervalOption(QStringLiteral("interval"),
                                            QStringLiteral("Poll interval, ms (100)."),
                                            QStringLiteral("MS"), QStringLiteral("100"));
    parser.addOptions({cyclesOption, intervalOption});
    parser.process(app);
    const int cycles = parser.value(cyclesOption).toInt();
    const int intervalMs = parser.value(intervalOption).toInt();
    if (cycles <= 0 || intervalMs < 50 || intervalMs > 1000) {
        err << "unplug_cycles: --cycles takes a positive number, --interval 50 to 1000\n";
        return 2;
    }
    if (!VirtualSerialPort::available()) {
        err << "unplug_cycles: " << VirtualSerialPort::unavailableReason() << '\n';
        return 2;
    }

    const QStringList simOptions{QStringLiteral("--fixed")};
    VirtualSerialPort vport;
    auto sim = std::make_unique<SimProcess>();
    if (!vport.isValid() || !sim->start(vport.peerPath(), simOptions)) {
        err << "unplug_cycles: " << (vport.isValid() ? sim->errorString() : vport.errorString())
            << " (set ZEMRA_SIM to the simulator)\n";
        return 1;
    }
    WindowDriver ui;
    ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(intervalMs);
    if (!ui.connectTo(vport.listedName())) {
        err << "unplug_cycles: the window did not open " << vport.listedName() << '\n';
        return 1;
    }
    ui.click("WorkMode_Btn");

    std::vector<Cycle> results;
    for (int n = 1; n <= cycles; ++n) {
        Cycle cycle;
        const int start = ui.packets();
        waitUntil([&] { return ui.packets() >= start + 5; }, 5000);

        QElapsedTimer detect;
        detect.start();
        vport.unplug();
        sim.reset();
        if (waitUntil([&] { return ui.text("ComDeviceDisConnect_Btn") == "Подключить"; }, 5000))
            cycle.detectMs = detect.elapsed();
        const int packets = ui.packets();
        const int errors = ui.errors();
        const qint64 cpuBefore = cpuMs();
        pause(2000);
        cycle.cpuUnpluggedMs = cpuMs() - cpuBefore;
        cycle.countedUnplugged = ui.packets() - packets + ui.errors() - errors;

        sim = std::make_unique<SimProcess>();
        if (vport.replug() && sim->start(vport.peerPath(), simOptions)) {
            ui.click("ComDeviceRefresh_Btn");
            const int before = ui.errors();
            const int sent = ui.packets();
            if (ui.connectTo(vport.listedName()) &&
                waitUntil([&] { return ui.packets() >= sent + 10; }, 5000)) {
                cycle.recovered = true;
                cycle.errorsAfter = ui.errors() - before;
            }
        }
        out << "cycle=" << n << " recovered=" << (cycle.recovered ? 1 : 0)
            << " detect_ms=" << cycle.detectMs << " cpu_ms_in_2s=" << cycle.cpuUnpluggedMs
            << " counted_while_unplugged=" << cycle.countedUnplugged
            << " errors_after_reconnect=" << cycle.errorsAfter << '\n';
        out.flush();
        results.push_back(cycle);
    }

    std::vector<qint64> detect, cpu;
    int recovered = 0, counted = 0, errorsAfter = 0;
    for (const Cycle &c : results) {
        recovered += c.recovered ? 1 : 0;
        counted += c.countedUnplugged;
        errorsAfter += c.errorsAfter;
        detect.push_back(c.detectMs);
        cpu.push_back(c.cpuUnpluggedMs);
    }
    out << "summary cycles=" << cycles << " recovered=" << recovered
        << " detect_ms_median=" << median(detect)
        << " detect_ms_max=" << *std::max_element(detect.begin(), detect.end())
        << " cpu_ms_in_2s_median=" << median(cpu)
        << " cpu_ms_in_2s_max=" << *std::max_element(cpu.begin(), cpu.end())
        << " counted_while_unplugged=" << counted << " errors_after_reconnect=" << errorsAfter
        << '\n';
    return recovered == cycles ? 0 : 1;
}
