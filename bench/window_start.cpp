// Start-up to the mapped window, for bench/compare: starts a program on an X server and
// prints the milliseconds from its start until a top-level window with the given title is
// mapped, then asks the window to close as a window manager would.
//
//   DISPLAY=:99 window_start [--title T] PROGRAM [ARGS...]     prints: startup_ms=N

#include "x11probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <QThread>

namespace {

constexpr int MappedDeadlineMs = 30000; // two shared cores: a cold start can be slow
constexpr int CloseDeadlineMs = 10000;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    QString title = QStringLiteral("ZEMRA Modbus");
    if (args.size() >= 2 && args.first() == QLatin1String("--title")) {
        title = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        err << "usage: window_start [--title T] PROGRAM [ARGS...]\n";
        return 2;
    }
    X11Probe probe(qEnvironmentVariable("DISPLAY"));
    if (!probe.isOpen()) {
        err << "window_start: no X server at DISPLAY\n";
        return 2;
    }

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(args.first(), args.mid(1));
    if (!program.waitForStarted()) {
        err << "window_start: " << program.errorString() << '\n';
        return 1;
    }
    // Asked every millisecond: the figure is precise to about that.
    quint32 window = 0;
    while (!(window = probe.findTopLevel(title)) && clock.elapsed() < MappedDeadlineMs &&
           program.state() == QProcess::Running)
        QThread::usleep(1000);
    const qint64 startupMs = clock.elapsed();
    if (window == 0) {
        err << "window_start: no window titled '" << title << "' was mapped\n";
        program.kill();
        program.waitForFinished();
        return 1;
    }
    out << "startup_ms=" << startupMs << '\n';
    out.flush();

    probe.requestClose(window);
    if (!program.waitForFinished(CloseDeadlineMs)) {
        program.kill();
        program.waitForFinished();
    }
    return 0;
}
