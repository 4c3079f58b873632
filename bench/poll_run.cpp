// A rerunnable measurement of the poll cycle: the real main window polls zemra-sim over a
// virtual serial port for a given time, then prints the packets and errors it counted and
// the CPU time this process used. Needs root (private mount namespace for the port).
//
//   poll_run [--seconds N] [--interval MS] [--model A|B] [--screenshot FILE] [-- sim options]

#include "app/formfont.h"
#include "cputime.h"
#include "simprocess.h"
#include "virtualport.h"
#include "windowdriver.h"
#include "windowstart.h"
#include "zemra_version.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>

#include <optional>

namespace {

// Whole microseconds are turned into seconds here. The absolute value is of no interest: main
// takes one reading before polling and one after it and uses the difference.
double cpuSeconds()
{
    return double(zemra_test::processCpuMicros()) / 1e6;
}

// On success parse overwrites every field from the parser, so the defaults that take effect are
// the strings given to the options there; change a default in both places.
struct Options
{
    int seconds = 60;
    int intervalMs = 100;
    QString model = QStringLiteral("A");
    QString screenshot;
    QStringList simOptions;
};

// The command line; on a refusal prints why and returns nothing. --help and --version end the
// program here, as QCommandLineParser does.
std::optional<Options> parse(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Polls zemra-sim (ZEMRA_SIM) with the real main window over a virtual "
                       "serial port, then prints the packets and errors counted and the CPU "
                       "time used. Needs root."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption seconds(QStringLiteral("seconds"),
                                     QStringLiteral("How long to poll (60)."), QStringLiteral("N"),
                                     QStringLiteral("60"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("The poll interval, 50 to 1000 ms (100)."),
                                      QStringLiteral("MS"), QStringLiteral("100"));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("The device model, A or B (A)."),
                                   QStringLiteral("M"), QStringLiteral("A"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window to FILE at the end."),
                                        QStringLiteral("FILE"));
    parser.addOptions({seconds, interval, model, screenshot});
    parser.addPositionalArgument(QStringLiteral("sim-options"),
                                 QStringLiteral("Options for zemra-sim, after --."),
                                 QStringLiteral("[-- zemra-sim options]"));
    // An unknown option or a missing value ends the program inside process(), so only the values
    // themselves are left to check below.
    parser.process(app);

    Options o;
    bool ok = false;
    // toInt accepts the whole string or nothing: "60s" gives 0 with ok false and is refused like
    // "0" or "-5".
    o.seconds = parser.value(seconds).toInt(&ok);
    if (!ok || o.seconds <= 0) {
        QTextStream(stderr) << "poll_run: --seconds takes a positive number\n";
        return std::nullopt;
    }
    o.intervalMs = parser.value(interval).toInt(&ok);
    if (!ok || o.intervalMs < 50 || o.intervalMs > 1000) {
        QTextStream(stderr) << "poll_run: --interval takes 50 to 1000 ms\n";
        return std::nullopt;
    }
    o.model = parser.value(model);
    if (o.model != QLatin1String("A") && o.model != QLatin1String("B")) {
        QTextStream(stderr) << "poll_run: --model takes A or B\n";
        return std::nullopt;
    }
    o.screenshot = parser.value(screenshot);
    // Everything after -- arrives here unparsed, dashes included: "-- --seed 5" yields the two
    // entries "--seed" and "5".
    o.simOptions = parser.positionalArguments();
    return o;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must stay ahead of QApplication and the simulator: threads and child processes inherit the
    // mount namespace in force when they are created.
    zemra_test::enterPrivatePortNamespace();
    zemra_test::prepareWindowToolkit(zemra_test::Dpi::Screen);
    QApplication app(argc, argv);
    useFormFont(); // as the program does, so that a screenshot shows what the user sees
    QTextStream out(stdout);
    QTextStream err(stderr);

    // Has to precede parse, because --version prints this value and exits from there.
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEMRA_VERSION));
    const std::optional<Options> parsed = parse(app);
    if (!parsed)
        return 2;
    const Options &options = *parsed;
    if (!VirtualSerialPort::available()) {
        err << "poll_run: " << VirtualSerialPort::unavailableReason() << '\n';
        return 2;
    }

    // Destruction runs in reverse: the window declared below goes first, then the simulator, then
    // the port both of them use.
    VirtualSerialPort vport;
    SimProcess sim;
    // The simulator is started only on a valid port, which is also how the message below picks
    // whose error to print.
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

    // Read once the window is built and connected, so that start-up work is not charged to
    // polling.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    ui.click("WorkMode_Btn");
    QTimer::singleShot(options.seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Taken before the screenshot, so that grabbing and saving the window adds nothing to the
    // figure.
    const double cpu = cpuSeconds() - cpuBefore;
    // The measured time, not the requested one, is the base for the figures below, as the quit
    // timer may fire late.
    const double elapsed = double(wall.elapsed()) / 1000.0;

    if (!options.screenshot.isEmpty())
        ui.window.grab().save(options.screenshot);
    // The expected count is cut to a whole number: 60.05 s at 100 ms gives 600. CPU percent is
    // relative to one core, so 3 s over 60 s prints 5. The device figures come from the
    // simulator's request records, independently of the window's own counters.
    out << "interval_ms=" << options.intervalMs << " seconds=" << elapsed
        << " packets=" << ui.packets() << " errors=" << ui.errors()
        << " expected_packets=" << int(elapsed * 1000 / options.intervalMs)
        << " device_requests=" << sim.requests().size()
        << " device_faults=" << sim.requests().filter(QStringLiteral("-> fault")).size()
        << " cpu_seconds=" << cpu << " cpu_percent=" << 100.0 * cpu / elapsed << '\n';
    // Reaching this point is success whatever was counted; errors are printed, not judged.
    return 0;
}
