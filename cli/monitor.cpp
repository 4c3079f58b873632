// monitor: listens to a line that another master drives (the machine's CNC or PLC) and
// prints every exchange it hears. The port is opened read-only: nothing is ever sent.

#include "monitor.h"
#include "commands.h"
#include "sinks.h"
#include "text.h"

#include "link/bus_reader.h"
#include "link/frame_stream.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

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

QString settingText(const HeardSetting &s)
{
    return Text::tr("%1 baud, parity %2, %3 stop bits")
        .arg(s.baud)
        .arg(parityName(s.parityIndex))
        .arg(s.stopBitsIndex + 1);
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
    QVector<int> addresses; // empty: every address

    bool shows(int address) const { return addresses.isEmpty() || addresses.contains(address); }

    void print(const Exchange &e) const
    {
        if (!shows(e.address))
            return;
        std::fputs((exchangeLine(e) + QLatin1Char('\n')).toUtf8().constData(), stdout);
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

// Listens at each setting of --baud auto in turn; returns the one the bus runs at.
std::optional<HeardSetting> findSetting(bus_reader &reader, const QElapsedTimer &clock, bool trace)
{
    QVector<HeardSetting> heard = autoSettings();
    std::array<quint8, 512> bytes{};
    for (HeardSetting &s : heard) {
        if (stopRequested())
            return std::nullopt;
        if (!reader.setLine(s.baud, s.parityIndex, s.stopBitsIndex)) {
            s.refused = true;
            if (trace)
                tell(Text::tr("--baud auto: the port refuses %1").arg(settingText(s)));
            continue;
        }
        reader.discardInput();
        rtu::FrameStream stream;
        const qint64 until = clock.nsecsElapsed() / 1000 + ListenUs;
        const auto count = [&] {
            rtu::StreamEvent e;
            while (stream.next(e)) {
                if (e.kind == rtu::Verdict::Whole)
                    ++s.frames;
                else if (e.kind == rtu::Verdict::BadCrc)
                    ++s.badCrc;
                else
                    s.skippedBytes += qint64(e.length);
            }
        };
        while (!stopRequested()) {
            const qint64 left = until - clock.nsecsElapsed() / 1000;
            if (left <= 0)
                break;
            const qint64 n = reader.read(bytes.data(), qint64(bytes.size()), int(left / 1000) + 1);
            if (n < 0)
                return std::nullopt;
            if (trace && n > 0)
                traceRead(clock, bytes.data(), n);
            for (qint64 fed = 0; fed < n;) {
                fed += qint64(stream.append(bytes.data() + std::size_t(fed), std::size_t(n - fed)));
                count();
            }
        }
        if (trace)
            tell(Text::tr("--baud auto: %1: %2 frames, %3 bad CRC, %4 bytes of noise")
                     .arg(settingText(s))
                     .arg(s.frames)
                     .arg(s.badCrc)
                     .arg(s.skippedBytes));
        if (heardClearly(s))
            break;
    }
    const auto chosen = chooseSetting(heard);
    if (!chosen)
        return std::nullopt;
    return heard[*chosen];
}

} // namespace

int runMonitor(const Options &options)
{
    QElapsedTimer clock;
    clock.start();
    bus_reader reader;
    if (!reader.open(options.port)) {
        tell(openFailureText(
            openFailureOf(reader.error(), options.port, false), options.port,
            Text::tr("%1: cannot open the port: %2").arg(options.port, reader.errorString())));
        return ExitPortFailed;
    }

    HeardSetting line;
    line.baud = options.bauds.first();
    line.parityIndex = options.parityIndex;
    line.stopBitsIndex = options.stopBitsIndex;
    if (options.baudAuto) {
        const auto found = findSetting(reader, clock, options.trace);
        if (stopRequested())
            return ExitInterrupted;
        if (!found) {
            tell(Text::tr("--baud auto: no setting heard a valid frame (%1 baud, each parity and "
                          "stop bits); is a master polling, and are A and B the right way round?")
                     .arg(deviceSpeedsText()));
            return ExitNoAnswer;
        }
        line = *found;
        tell(Text::tr("--baud auto: the bus runs at %1 (%2 valid frames in 1 s)")
                 .arg(settingText(line))
                 .arg(line.frames));
    }
    if (!reader.setLine(line.baud, line.parityIndex, line.stopBitsIndex)) {
        tell(Text::tr("%1: the port refuses %2").arg(options.port, settingText(line)));
        return ExitPortFailed;
    }

    // The sinks record the setting the bus runs at, the one found by -b auto included.
    Options heard = options;
    heard.bauds = {line.baud};
    heard.parityIndex = line.parityIndex;
    heard.stopBitsIndex = line.stopBitsIndex;
    heard.baudAuto = false;
    SinkSet sinks;
    if (const int status = openSinks(heard, sinks); status != ExitOk)
        return status;
    Printer printer;
    printer.sinks = &sinks;
    printer.bus = busName(options.port);
    printer.model = options.model;
    if (options.addressesGiven)
        printer.addresses = options.addresses;

    ReadTimes times;
    times.setCharacterMicros(1e6 *
                             double(characterBits(line.parityIndex != 0, line.stopBitsIndex + 1)) /
                             double(line.baud));
    rtu::FrameStream stream;
    ExchangeLog log(options.model, [&printer](const Exchange &e) { printer.print(e); });
    const auto drain = [&] {
        rtu::StreamEvent e;
        while (stream.next(e))
            log.take(e, times.timing(e.offset, e.length));
    };

    std::array<quint8, 512> bytes{};
    // One read of what the port holds, waiting up to waitMs: timed, traced and split into
    // exchanges. -1 when the port has gone.
    const auto listen = [&](int waitMs) {
        const qint64 n = reader.read(bytes.data(), qint64(bytes.size()), waitMs);
        if (n <= 0)
            return n;
        times.add(stream.received() + n, clock.nsecsElapsed() / 1000,
                  QDateTime::currentMSecsSinceEpoch());
        if (options.trace)
            traceRead(clock, bytes.data(), n);
        for (qint64 fed = 0; fed < n;) {
            fed += qint64(stream.append(bytes.data() + std::size_t(fed), std::size_t(n - fed)));
            drain();
        }
        return n;
    };

    bool portGone = false;
    reader.discardInput();
    tell(Text::tr("listening on %1 at %2; nothing is sent; Ctrl+C ends with a summary")
             .arg(options.port, settingText(line)));
    while (!stopRequested() && !portGone)
        portGone = listen(ReadWaitMs) < 0;
    if (!portGone) {
        // What the port holds when the stop comes was heard before it: a listener that the
        // machine kept from running has it all still to read.
        const qint64 readUntil = clock.nsecsElapsed() / 1000 + FinalReadUs;
        qint64 n = 0;
        while (clock.nsecsElapsed() / 1000 < readUntil && (n = listen(0)) > 0) {
        }
        portGone = n < 0;
        // The last request may be answered yet: it is given a master's wait, and nothing
        // that follows it.
        const std::optional<qint64> awaited = log.awaitedSinceUs();
        while (!portGone && awaited && log.awaitedSinceUs() == awaited) {
            const qint64 left = *awaited + ExchangeLog::AnswerWaitUs - clock.nsecsElapsed() / 1000;
            if (left <= 0)
                break;
            portGone = listen(int(left / 1000) + 1) < 0;
        }
    }
    stream.finish();
    drain();
    log.finish(clock.nsecsElapsed() / 1000);
    const bool delivered = sinks.finish();

    for (const auto &[address, counts] : log.counts())
        if (address == 0 || printer.shows(address))
            tell(summaryLine(address, counts));
    if (stream.received() == 0)
        tell(Text::tr("nothing heard: is the master polling, and are A and B the right way round? "
                      "(a wrong speed is heard as noise; -b auto finds it)"));
    for (const QString &failure : sinks.failures())
        tell(failure);
    if (portGone) {
        tell(Text::tr("%1: the port has gone (adapter unplugged?)").arg(options.port));
        return ExitPortFailed;
    }
    return delivered ? ExitInterrupted : ExitOutputFailed;
}

} // namespace cli
