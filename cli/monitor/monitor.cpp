// monitor: listens to a line that another master drives (the machine's CNC or PLC) and
// prints every exchange it hears. The port is opened read-only: nothing is ever sent.

#include "cli/monitor/monitor.h"

#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/text.h"
#include "cli/line/port_words.h"
#include "cli/line/shared_terminal.h"
#include "cli/line/trace.h"
#include "cli/monitor/run_monitor.h"
#include "cli/observe/observation.h"
#include "cli/observe/sink_set.h"
#include "cli/sinks/open_sinks.h"
#include "link/frame_stream.h"
#include "link/serial_transport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace cli {

namespace {

// A read waits this long at most, so that Ctrl+C is seen at once.
constexpr int ReadWaitMs = 100;
// --baud auto listens this long at each setting.
constexpr qint64 ListenUs = 1'000'000;
// When the run is told to end, what the port holds is read for this long at most: on a
// saturated line more keeps coming.
constexpr qint64 FinalReadUs = 200'000;

serial::LineSetting lineSettingOf(const HeardSetting &s)
{
    return {s.baud, s.parity, s.stopBits};
}

QString settingText(const HeardSetting &s)
{
    return cli::settingText(lineSettingOf(s));
}

// The reads of the run, newest last, each with the stream offset after its last byte and
// when it came: the times of a frame's bytes are estimated from them.
class ReadTimes
{
public:
    void add(qint64 endOffset, qint64 us, qint64 wallMs)
    {
        Read &r = reads[std::size_t(count % reads.size())];
        r = {endOffset, us, wallMs, count};
        ++count;
    }

    void setCharacterMicros(double us) { characterUs = us; }

    FrameTiming timing(qint64 offset, std::size_t length) const
    {
        FrameTiming t;
        const Read &first = readOf(offset);
        const Read &last = readOf(offset + qint64(length) - 1);
        // A read ends when its last byte has come; the bytes before it came one character
        // time apart on the line.
        t.startUs = first.us - qint64(double(first.endOffset - offset) * characterUs);
        t.endUs = last.us - qint64(double(last.endOffset - offset - qint64(length)) * characterUs);
        t.firstRead = first.index;
        t.lastRead = last.index;
        t.wallMs = first.wallMs;
        return t;
    }

private:
    struct Read
    {
        qint64 endOffset = 0;
        qint64 us = 0;
        qint64 wallMs = 0;
        qint64 index = 0;
    };

    const Read &readOf(qint64 offset) const
    {
        // The splitter holds at most two frames' worth: the read is among the last few, found
        // from the newest back.
        const qint64 oldest = std::max<qint64>(0, count - qint64(reads.size()));
        qint64 at = count - 1;
        while (at > oldest && reads[std::size_t((at - 1) % reads.size())].endOffset > offset)
            --at;
        return reads[std::size_t(at % reads.size())];
    }

    std::array<Read, 1024> reads{};
    qint64 count = 0;
    double characterUs = 0;
};

struct Printer
{
    SinkSet *sinks = nullptr;
    QString bus;
    int model = 0;
    QVector<int> addresses;                           // empty: every address
    const std::map<int, Profile> *profiles = nullptr; // --device: by address

    bool shows(int address) const { return addresses.isEmpty() || addresses.contains(address); }

    QString line(const Exchange &e) const
    {
        const auto profile = profiles->find(e.address);
        return profile == profiles->end() ? exchangeLine(e) : exchangeLine(e, profile->second);
    }

    void print(const Exchange &e) const
    {
        if (!shows(e.address))
            return;
        std::fputs((line(e) + QLatin1Char('\n')).toUtf8().constData(), stdout);
        flushStdout();
        sinks->take(observationOf(e, bus, model));
    }
};

void traceRead(const QElapsedTimer &clock, const quint8 *bytes, qint64 n)
{
    std::fprintf(stderr, "%10.3f ms < %s\n", double(clock.nsecsElapsed()) / 1e6,
                 hex(bytes, n).toLatin1().constData());
    std::fflush(stderr);
}

// Puts the line at s, checking parity and stop bits, so that a wrong framing is heard as
// damage instead of as frames. False when the port refuses the setting; a port that will not
// check is used as it is.
bool listenAt(serial::Transport &reader, const HeardSetting &s)
{
    if (!reader.apply(lineSettingOf(s)))
        return false;
    reader.checkParity(true);
    return true;
}

QString heardText(const HeardSetting &s)
{
    return Text::tr("--baud auto: %1: %2 frames, %3 bad CRC, %4 bytes of noise")
        .arg(settingText(s))
        .arg(s.frames)
        .arg(s.badCrc)
        .arg(s.skippedBytes);
}

// The search's one line on a terminal, rewritten in place: the setting being tried and what
// it has heard so far.
class SearchProgress
{
public:
    explicit SearchProgress(bool trace) : enabled(!trace && ::isatty(STDERR_FILENO) == 1) {}
    ~SearchProgress() { clear(); }

    SearchProgress(const SearchProgress &) = delete;
    SearchProgress &operator=(const SearchProgress &) = delete;

    void show(const HeardSetting &s, bool force)
    {
        if (!enabled || (!force && shown.isValid() && shown.elapsed() < 200))
            return;
        shown.start();
        std::fprintf(stderr, "\r\033[K%s", heardText(s).toUtf8().constData());
        std::fflush(stderr);
    }

    // Before any other message: the line is emptied, so that the message stands alone.
    void clear()
    {
        if (enabled && shown.isValid()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
        shown.invalidate();
    }

private:
    bool enabled;
    QElapsedTimer shown;
};

struct Search
{
    QVector<HeardSetting> heard = autoSettings();
    int tried = 0; // settings taken in turn, refused ones included
    bool portGone = false;
};

// Listens at each setting of --baud auto in turn, until one hears the bus clearly, the run
// is stopped or the port has gone.
void search(serial::Transport &reader, const QElapsedTimer &clock, bool trace, Search &result)
{
    SearchProgress progress(trace);
    std::array<quint8, 512> bytes{};
    // A framing the port refuses is said once, not at every speed.
    QVector<QPair<Parity, serial::StopBits>> refusedFramings;
    for (HeardSetting &s : result.heard) {
        if (stopRequested())
            return;
        ++result.tried;
        if (!listenAt(reader, s)) {
            s.refused = true;
            const QPair<Parity, serial::StopBits> framing{s.parity, s.stopBits};
            if (trace || !refusedFramings.contains(framing)) {
                progress.clear();
                tell(Text::tr("--baud auto: the port refuses %1; skipped, here and wherever else "
                              "it refuses this framing")
                         .arg(settingText(s)));
            }
            refusedFramings << framing;
            continue;
        }
        reader.discardInput();
        const std::optional<serial::LineErrors> errorsBefore = reader.lineErrors();
        progress.show(s, true);
        rtu::FrameStream stream;
        const qint64 until = clock.nsecsElapsed() / 1000 + ListenUs;
        const auto count = [&] {
            rtu::StreamEvent e;
            while (stream.next(e))
                countHeard(s, e);
        };
        while (!stopRequested()) {
            const qint64 left = until - clock.nsecsElapsed() / 1000;
            if (left <= 0)
                break;
            const qint64 n = reader.read(bytes.data(), qint64(bytes.size()), int(left / 1000) + 1);
            if (n < 0) {
                result.portGone = true;
                return;
            }
            if (trace && n > 0)
                traceRead(clock, bytes.data(), n);
            for (qint64 fed = 0; fed < n;) {
                fed += qint64(stream.append(bytes.data() + std::size_t(fed), std::size_t(n - fed)));
                count();
            }
            progress.show(s, false);
        }
        const std::optional<serial::LineErrors> errorsAfter = reader.lineErrors();
        if (errorsBefore && errorsAfter)
            s.lineErrors = (errorsAfter->parity - errorsBefore->parity) +
                           (errorsAfter->framing - errorsBefore->framing);
        if (stopRequested())
            return;
        progress.show(s, true);
        if (trace)
            tell(heardText(s));
        if (heardClearly(s))
            break;
    }
}

// What a stopped search had tried, for the user who stopped it.
QString triedText(const Search &search)
{
    QStringList tried;
    for (int i = 0; i < search.tried && i < search.heard.size(); ++i) {
        const HeardSetting &s = search.heard[i];
        if (!s.refused)
            tried << Text::tr("%1 (%2 frames)").arg(settingText(s)).arg(s.frames);
    }
    if (tried.isEmpty())
        return Text::tr("--baud auto: stopped before any setting was heard");
    return Text::tr("--baud auto: stopped; tried %1").arg(tried.join(QStringLiteral("; ")));
}

// What the run hears at the line's setting: every read timed, traced and split into
// exchanges, which go to the printer.
class Listener
{
public:
    Listener(serial::Transport &port, const QElapsedTimer &runClock, const HeardSetting &line,
             const Options &options, Printer &printer)
        : reader(port), clock(runClock), trace(options.trace),
          log(options.model, [to = &printer](const Exchange &e) { to->print(e); })
    {
        // What the port held before is no part of the run.
        reader.discardInput();
        times.setCharacterMicros(characterMicros(
            characterBits(line.parity != Parity::None, serial::stopBitCount(line.stopBits)),
            line.baud));
    }

    // Until a stop signal comes; false when the port has gone.
    bool untilStop()
    {
        while (!stopRequested())
            if (listen(ReadWaitMs) < 0)
                return false;
        return true;
    }

    // After the stop: what the port holds, and the last request's answer if it is due.
    // False when the port has gone.
    bool rest()
    {
        // What the port holds when the stop comes was heard before it: a listener that the
        // machine kept from running has it all still to read.
        const qint64 readUntil = nowUs() + FinalReadUs;
        qint64 n = 0;
        while (nowUs() < readUntil && (n = listen(0)) > 0) {
        }
        if (n < 0)
            return false;
        // The last request may be answered yet: it is given a master's wait, and nothing
        // that follows it.
        const std::optional<qint64> awaited = log.awaitedSinceUs();
        while (awaited && log.awaitedSinceUs() == awaited) {
            const qint64 left = *awaited + ExchangeLog::AnswerWaitUs - nowUs();
            if (left <= 0)
                break;
            if (listen(int(left / 1000) + 1) < 0)
                return false;
        }
        return true;
    }

    // The frames still in the splitter and the request still open are judged.
    void finish()
    {
        stream.finish();
        drain();
        log.finish(nowUs());
    }

    const std::map<int, AddressCounts> &counts() const { return log.counts(); }
    bool heardAnything() const { return stream.received() > 0; }

private:
    qint64 nowUs() const { return clock.nsecsElapsed() / 1000; }

    void drain()
    {
        rtu::StreamEvent e;
        while (stream.next(e))
            log.take(e, times.timing(e.offset, e.length));
    }

    // One read of what the port holds, waiting up to waitMs. -1 when the port has gone.
    qint64 listen(int waitMs)
    {
        const qint64 n = reader.read(bytes.data(), qint64(bytes.size()), waitMs);
        if (n <= 0)
            return n;
        times.add(stream.received() + n, nowUs(), QDateTime::currentMSecsSinceEpoch());
        if (trace)
            traceRead(clock, bytes.data(), n);
        for (qint64 fed = 0; fed < n;) {
            fed += qint64(stream.append(bytes.data() + std::size_t(fed), std::size_t(n - fed)));
            drain();
        }
        return n;
    }

    serial::Transport &reader;
    const QElapsedTimer &clock;
    const bool trace;
    ReadTimes times;
    rtu::FrameStream stream;
    ExchangeLog log;
    std::array<quint8, 512> bytes{};
};

// One run of monitor: the port opened read-only, the line's setting chosen, the bus heard
// until a stop, and the summary of what was heard.
class MonitorRun
{
public:
    explicit MonitorRun(const Options &runOptions) : options(runOptions) { clock.start(); }

    int exec()
    {
        if (!open())
            return ExitPortFailed;
        if (const int status = chooseLine(); status != ExitOk)
            return status;
        if (!listenAt(reader, line)) {
            tell(refusalText(options.port, lineSettingOf(line)));
            return ExitPortFailed;
        }
        if (const int status = openOutputs(); status != ExitOk)
            return status;
        Listener listener(reader, clock, line, options, printer);
        tell(Text::tr("listening on %1 at %2; nothing is sent; Ctrl+C ends with a summary")
                 .arg(options.port, settingText(line)));
        const bool portGone = !listener.untilStop() || !listener.rest();
        listener.finish();
        const bool delivered = sinks.finish();
        tellSummary(listener);
        if (portGone) {
            tellPortGone();
            return ExitPortFailed;
        }
        return delivered ? ExitInterrupted : ExitOutputFailed;
    }

private:
    bool open()
    {
        if (!reader.open(options.port, QIODevice::ReadOnly)) {
            tell(openFailureText(
                openFailureOf(reader.error(), options.port, false), options.port,
                Text::tr("%1: cannot open the port: %2").arg(options.port, reader.errorString())));
            return false;
        }
        // Taken now: a simulator removes its link to the terminal when it ends.
        pseudoTerminal = pseudoTerminalNode(options.port);
        if (pseudoTerminal)
            readersAtStart = readersOf(*pseudoTerminal);
        return true;
    }

    // The setting to listen at: the one given, or the one --baud auto finds. ExitOk to go on.
    int chooseLine()
    {
        line.baud = options.bauds.first();
        line.parity = options.parity;
        line.stopBits = options.stopBits;
        if (!options.baudAuto)
            return ExitOk;
        Search found;
        search(reader, clock, options.trace, found);
        if (stopRequested()) {
            tell(triedText(found));
            return ExitInterrupted;
        }
        if (found.portGone) {
            tell(portGoneText(options.port, pseudoTerminal.has_value()));
            return ExitPortFailed;
        }
        const auto chosen = chooseSetting(found.heard);
        if (!chosen) {
            tell(Text::tr("--baud auto: no setting heard a valid frame (%1 baud, each parity and "
                          "stop bits); is a master polling, and are A and B the right way round?")
                     .arg(deviceSpeedsText()));
            return ExitNoAnswer;
        }
        line = found.heard[*chosen];
        tell(Text::tr("--baud auto: the bus runs at %1 (%2 valid frames in 1 s)")
                 .arg(settingText(line))
                 .arg(line.frames));
        if (!parityToldApart(found.heard, *chosen))
            tell(Text::tr("--baud auto: parity was not told apart (the port refused the other "
                          "parities or heard them intact too); where nothing tells, no parity, "
                          "the device's factory framing, is preferred"));
        return ExitOk;
    }

    // The sinks, and the printer that feeds them; ExitOk to go on.
    int openOutputs()
    {
        // The sinks record the setting the bus runs at, the one found by -b auto included.
        Options heard = options;
        heard.bauds = {line.baud};
        heard.parity = line.parity;
        heard.stopBits = line.stopBits;
        heard.baudAuto = false;
        if (const int status = openSinks(heard, sinks); status != ExitOk)
            return status;
        printer.sinks = &sinks;
        printer.bus = busName(options.port);
        printer.model = options.model;
        printer.profiles = &options.profiles;
        if (options.addressesGiven)
            printer.addresses = options.addresses;
        return ExitOk;
    }

    void tellSummary(const Listener &listener) const
    {
        for (const auto &[address, counts] : listener.counts())
            if (address == 0 || printer.shows(address))
                tell(summaryLine(address, counts));
        if (!listener.heardAnything())
            tell(Text::tr("nothing heard: is the master polling, and are A and B the right way "
                          "round? (a wrong speed is heard as noise; -b auto finds it)"));
        for (const QString &failure : sinks.summary())
            tell(failure);
    }

    void tellPortGone() const
    {
        // A pseudo-terminal is one program's end, not a bus: say so rather than blame an
        // adapter.
        const QString otherReader =
            pseudoTerminal ? otherReaderOf(*pseudoTerminal, readersAtStart) : QString();
        if (!otherReader.isEmpty())
            tell(
                Text::tr("%1: a pseudo-terminal that %2 reads too, which cannot be shared as a bus "
                         "can; listen on the simulator's --listen end (zemra-practice --monitor)")
                    .arg(options.port, otherReader));
        else
            tell(portGoneText(options.port, pseudoTerminal.has_value()));
    }

    const Options &options;
    QElapsedTimer clock;
    serial::Transport reader;
    std::optional<TerminalNode> pseudoTerminal;
    QList<qint64> readersAtStart;
    HeardSetting line;
    SinkSet sinks;
    Printer printer;
};

} // namespace

int runMonitor(const Options &options)
{
    return MonitorRun(options).exec();
}

} // namespace cli
