#include "cli/commands/commands.h"

#include "cli/commands/model_check.h"
#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/text.h"
#include "cli/line/exchange.h"
#include "cli/line/line_timing.h"
#include "cli/line/port_name.h"
#include "cli/line/port_words.h"
#include "cli/line/trace.h"
#include "cli/monitor/run_monitor.h"
#include "cli/options/output_paths.h"
#include "device/frames.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace cli {

namespace {

// The wait of an exchange with a device that should be there, beyond its line time and the
// allowances: as long as the window's wait for input.
constexpr qint64 KnownDeviceSlackUs = 100000;
// From the answer to a settings write to the device listening at its new settings.
constexpr unsigned long SettleMs = 50;

QString lineText(const Line &line, const Options &options)
{
    return QStringLiteral("address=%1 baud=%2 parity=%3 stop-bits=%4")
        .arg(line.address())
        .arg(line.baud())
        .arg(parityName(options.parity))
        .arg(options.stopBitCount());
}

void printOut(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    flushStdout();
}

using Runner = int (*)(Line &, const Options &);

// The command that runs on an open line (monitor opens its port itself).
Runner runnerOf(Command command)
{
    switch (command) {
    case Command::Scan:
        return runScan;
    case Command::Read:
        return runRead;
    case Command::Watch:
        return runWatch;
    case Command::Set:
        return runSet;
    case Command::Arm:
    case Command::Monitor:
    case Command::Report:
        break;
    }
    return runArm;
}

// Opens the port, sets the line up and runs the command on it.
int runOnLine(const Options &options)
{
    Line line;
    if (options.trace) {
        // Times from the program's start, so that a trace shows the gaps between frames.
        static QElapsedTimer clock;
        clock.start();
        line.setTrace([](bool sent, const quint8 *bytes, qint64 n) {
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            std::fprintf(stderr, "%10.3f ms %s %s\n", ms, sent ? ">" : "<",
                         hex(bytes, n).toLatin1().constData());
            std::fflush(stderr);
        });
    }
    QString message;
    const OpenFailure failure = line.open(options.port, message);
    if (failure != OpenFailure::None) {
        tell(openFailureText(failure, options.port, message));
        return ExitPortFailed;
    }
    const serial::LineSetting setting = options.lineSetting(options.bauds.first());
    if (!line.configure(quint8(options.addresses.first()), setting)) {
        tell(line.portGone() ? portGoneText(options.port, line.pseudoTerminal())
                             : refusalText(options.port, setting));
        return ExitPortFailed;
    }
    // This adapter's own latency timer, where its driver reports one, in place of the common
    // default: after the low-latency request it is usually 1 ms, and every wait is shorter.
    Options effective = options;
    if (!options.allowances.adapterLatencyGiven && line.latencyTimerMs())
        effective.allowances.adapterLatencyMs = latencyAllowanceForTimer(*line.latencyTimerMs());
    const int status = runnerOf(options.command)(line, effective);
    // Said once, here, after what the command told of its run: each command stops at the
    // loss without naming it.
    if (line.portGone()) {
        tell(portGoneText(options.port, line.pseudoTerminal()));
        return ExitPortFailed;
    }
    // As terminal programs do: a script sees that the run was cut short; an output that
    // failed comes first, as the run's own results are in the summary.
    return stopRequested() && status != ExitOutputFailed ? ExitInterrupted : status;
}

} // namespace

int runCommand(const Options &given)
{
    if (given.command == Command::Report)
        return runReport(given);
    Options options = given;
    const PortChoice port = choosePort(given.port);
    if (!port.note.isEmpty())
        tell(port.note);
    options.port = port.path;
    if (const int status = checkOutputPaths(options); status != ExitOk)
        return status;
    const int status =
        options.command == Command::Monitor ? runMonitor(options) : runOnLine(options);
    if (status == ExitOutputFailed)
        return status;
    return checkedStdout(status);
}

int runRead(Line &line, const Options &options)
{
    const Judged coordinates =
        exchange(line, ReadCoordinates, options.allowances, KnownDeviceSlackUs);
    if (coordinates.status != ObservedStatus::Ok) {
        if (line.portGone())
            return ExitPortFailed;
        tell(Text::tr("read: %1 (%2)").arg(statusWords(coordinates), lineText(line, options)));
        return ExitNoAnswer;
    }
    const Coordinates c = decodeCoordinates(options.model, coordinates.pdu.data());
    // The reference-mark read: a ЗЕМРА-А's state, and for either model the check of -m.
    // The window never sends it to a ЗЕМРА-Б; here it is sent once, and only warns: what a
    // ЗЕМРА-Б answers is not specified, and it is not shown.
    const Judged state = exchange(line, ReadRefMarkState, options.allowances, KnownDeviceSlackUs);
    if (line.portGone())
        return ExitPortFailed;
    const QString doubt = modelCheckText(options, state, coordinates.pdu.data());
    std::optional<bool> captured;
    if (options.model == ModelA) {
        if (state.status != ObservedStatus::Ok) {
            tell(Text::tr("read: the reference-mark state: %1 (%2)")
                     .arg(statusWords(state), lineText(line, options)));
            if (!doubt.isEmpty())
                tell(doubt);
            return ExitNoAnswer;
        }
        captured = refMarkCaptured(state.pdu.data());
    }
    if (!doubt.isEmpty())
        tell(doubt);
    if (options.json) {
        QString text = QStringLiteral("{\"address\": %1, \"baud\": %2, \"model\": \"%3\", "
                                      "\"absolute\": %4, \"relative\": %5, \"ref\": %6")
                           .arg(line.address())
                           .arg(line.baud())
                           .arg(options.model == ModelB ? QLatin1Char('B') : QLatin1Char('A'))
                           .arg(c.absolute)
                           .arg(c.relative)
                           .arg(c.lastRefMark);
        if (captured)
            text += QStringLiteral(", \"captured\": %1")
                        .arg(*captured ? QLatin1String("true") : QLatin1String("false"));
        printOut(text + QLatin1Char('}'));
    } else {
        QString text = coordinatesText(c);
        if (captured)
            text += QStringLiteral(" captured=%1")
                        .arg(*captured ? QLatin1String("yes") : QLatin1String("no"));
        printOut(text);
    }
    return ExitOk;
}

int runArm(Line &line, const Options &options)
{
    const Judged armed = exchange(line, StartRefSearch, options.allowances, KnownDeviceSlackUs);
    if (armed.status != ObservedStatus::Ok) {
        if (line.portGone())
            return ExitPortFailed;
        tell(Text::tr("arm: %1 (%2)").arg(statusWords(armed), lineText(line, options)));
        return ExitNoAnswer;
    }
    // stdout is for scripts: the same words in every locale.
    printOut(QStringLiteral("armed: the device captures the next reference mark"));
    return ExitOk;
}

int runSet(Line &line, const Options &options)
{
    const int oldAddress = line.address();
    const qint32 oldBaud = line.baud();
    const int newAddress = options.newAddress.value_or(oldAddress);
    const int speedIndex =
        options.newSpeedIndex ? *options.newSpeedIndex : speedIndexOf(oldBaud).value_or(-1);
    const qint32 newBaud = *speedBaud(speedIndex);
    const Pdu pdu =
        settingsPdu(options.model, speedIndex, newAddress, options.sensorBits.value_or(0));
    const ExchangeWait wait =
        exchangeWait(line.baud(), line.characterBits(), requestLength(pdu),
                     answerLength(AnswerKind::SettingsWrite), options.allowances);
    Judged answer;
    if (line.send(pdu))
        answer = line.receive(AnswerKind::SettingsWrite, wait.firstByteMicros + KnownDeviceSlackUs,
                              wait.wholeAnswerMicros + KnownDeviceSlackUs);
    const bool confirmed = answer.status == ObservedStatus::Ok;
    if (confirmed)
        printOut(QStringLiteral("confirmed: the device took address=%1 baud=%2")
                     .arg(newAddress)
                     .arg(newBaud));
    else if (!line.portGone())
        tell(Text::tr("set: not confirmed: %1").arg(statusWords(answer)));
    if (line.portGone())
        return ExitPortFailed;

    // The device moves only after its answer has left, and takes a moment to; the read at
    // the new settings tells where it is, whatever became of the answer.
    QThread::msleep(SettleMs);
    if (const serial::LineSetting moved = options.lineSetting(newBaud);
        !line.configure(quint8(newAddress), moved)) {
        if (line.portGone())
            return ExitPortFailed;
        tell(refusalText(options.port, moved));
        return ExitPortFailed;
    }
    const Judged there = exchange(line, ReadCoordinates, options.allowances, KnownDeviceSlackUs);
    if (line.portGone())
        return ExitPortFailed;
    if (there.status == ObservedStatus::Ok) {
        printOut((confirmed ? QStringLiteral("located: the device answers at address=%1 baud=%2")
                            : QStringLiteral("taken although not confirmed: the device answers "
                                             "at address=%1 baud=%2"))
                     .arg(newAddress)
                     .arg(newBaud));
        return ExitOk;
    }
    if (!confirmed) {
        // The old setting was held at the start.
        line.configure(quint8(oldAddress), options.lineSetting(oldBaud));
        const Judged before =
            exchange(line, ReadCoordinates, options.allowances, KnownDeviceSlackUs);
        if (line.portGone())
            return ExitPortFailed;
        if (before.status == ObservedStatus::Ok) {
            tell(Text::tr("set: not taken: the device still answers at address=%1 baud=%2")
                     .arg(oldAddress)
                     .arg(oldBaud));
            return ExitNoAnswer;
        }
    }
    tell((confirmed ? Text::tr("set: lost: the device does not answer at address=%1 baud=%2; "
                               "find it with zemra-cli scan")
                    : Text::tr("set: lost: the device does not answer at address=%1 baud=%2 nor "
                               "at the old settings; find it with zemra-cli scan"))
             .arg(newAddress)
             .arg(newBaud));
    return ExitNoAnswer;
}

} // namespace cli
