// A rerunnable measurement of the poll cycle: the real main window polls zemra-sim over a
// virtual serial port for a given time, then prints the packets and errors it counted and
// the CPU time this process used. Needs root (private mount namespace for the port).
//
//   poll_run [--seconds N] [--interval MS] [--model A|B] [--screenshot FILE] [-- sim options]

#include "app/formfont.h"
#include "simprocess.h"
#include "virtualport.h"
#include "windowdriver.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Options
{
    int seconds = 60;
    int intervalMs = 100;
    QString model = QStringLiteral("A");
    QString screenshot;
    QStringList simOptions;
    bool ok = true;
};

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        const QString next = args.value(i + 1);
        if (a == QLatin1String("--")) {
            o.simOptions = args.mid(i + 1);
            break;
        }
        if (a == QLatin1String("--seconds"))
            o.seconds = next.toInt(&o.ok), ++i;
        else if (a == QLatin1String("--interval"))
            o.intervalMs = next.toInt(&o.ok), ++i;
        else if (a == QLatin1String("--model"))
            o.model = next, ++i;
        else if (a == QLatin1String("--screenshot"))
            o.screenshot = next, ++i;
        else
            o.ok = false;
        if (!o.ok)
            break;
    }
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    zemra_test::enterPrivatePortNamespace();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    useFormFont(); // as the program does, so that a screenshot shows what the user sees
    QTextStream out(stdout);
    QTextStream err(stderr);

    const Options options = parse(app.arguments());
    if (!options.ok || options.seconds <= 0) {
        err << "usage: poll_run [--seconds N] [--interval MS] [--model A|B] [--screenshot FILE]"
               " [-- zemra-sim options]\n";
        return 2;
    }
    if (!VirtualSerialPort::available()) {
        err << "poll_run: " << VirtualSerialPort::unavailableReason() << '\n';
        return 2;
    }

    VirtualSerialPort vport;
    SimProcess sim;
    if (!vport.isValid() ||
        !sim.start(vport.peerPath(), QStringList{"--model", options.model} << options.simOptions)) {
        err << "poll_run: " << (vport.isValid() ? sim.errorString() : vport.errorString())
            << " (set ZEMRA_SIM to the simulator)\n";
        return 1;
    }
    WindowDriver ui;
    ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(options.model == "B" ? 1 : 0);
    ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(options.intervalMs);
    if (!ui.connectTo(vport.listedName())) {
        err << "poll_run: the window did not open " << vport.listedName() << '\n';
        return 1;
    }

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    ui.click("WorkMode_Btn");
    QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = wall.elapsed() / 1000.0;

    if (!options.screenshot.isEmpty())
        ui.window.grab().save(options.screenshot);
    out << "interval_ms=" << options.intervalMs << " seconds=" << elapsed
        << " packets=" << ui.packets() << " errors=" << ui.errors()
        << " expected_packets=" << int(elapsed * 1000 / options.intervalMs)
        << " device_requests=" << sim.requests().size()
        << " device_faults=" << sim.requests().filter(QStringLiteral("-> fault")).size()
        << " cpu_seconds=" << cpu << " cpu_percent=" << 100.0 * cpu / elapsed << '\n';
    return 0;
}
