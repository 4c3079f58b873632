// scan: the device's address and speed when nobody knows them. One coordinates read per
// address and speed, each waiting only as long as the line's arithmetic and the allowances
// say an answer could take.

#include "commands.h"

#include "device/frames.h"

#include <QElapsedTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace cli {

namespace {

// Extra wait for the first probe, the factory setting.
constexpr qint64 FirstProbeSlackUs = 100'000;

// One place to look for a device. runScan also keeps the last one, to credit an answer that comes
// after its time.
struct Probe
{
    int address;
    qint32 baud;
};

// The factory setting first, then every address at each speed, slowest first.
QVector<Probe> scanOrder(const Options &options)
{
    // The list in the options counts only if the user gave it; otherwise the full range of device
    // addresses replaces it.
    QVector<int> addresses = options.addresses;
    if (!options.addressesGiven) {
        addresses.clear();
        for (int a = MinDeviceAddress; a <= MaxDeviceAddress; ++a)
            addresses << a;
    }
    const QVector<qint32> bauds = options.baudsGiven ? options.bauds : deviceSpeeds();
    constexpr Probe Factory{1, 9600};
    QVector<Probe> order;
    // The factory setting goes first only if it lies within both the addresses and the speeds
    // asked for, so a restricted scan never leaves its limits.
    if (addresses.contains(Factory.address) && bauds.contains(Factory.baud))
        order << Factory;
    // Skips the pair already placed first, so it is not asked twice. Addresses 1 and 2 at 4800 and
    // 9600 give 1 at 9600, 1 and 2 at 4800, then 2 at 9600. Grouping by speed keeps the
    // reconfiguring of the port in runScan rare.
    for (const qint32 baud : bauds)
        for (const int address : addresses)
            if (address != Factory.address || baud != Factory.baud)
                order << Probe{address, baud};
    return order;
}

// Used for both the time estimate and the real waits, so the two rest on the same arithmetic.
ExchangeWait probeWait(qint32 baud, const Options &options)
{
    const Pdu pdu = pollRequestPdu(ReadCoordinates);
    return exchangeWait(baud, characterBits(options.hasParity(), options.stopBits()),
                        requestLength(pdu), answerLength(AnswerKind::ReadCoordinates),
                        options.allowances);
}

QString rangeText(const QVector<int> &values)
{
    // Expects ascending values. Three or more without a gap become a range, 1,2,3 as "1-3"; 1,2,4
    // and the pair 1,2 are written out.
    if (values.size() > 2) {
        bool contiguous = true;
        for (int i = 1; i < values.size(); ++i)
            contiguous = contiguous && values.at(i) == values.at(i - 1) + 1;
        if (contiguous)
            return QStringLiteral("%1-%2").arg(values.first()).arg(values.last());
    }
    QStringList texts;
    for (const int v : values)
        texts << QString::number(v);
    return texts.join(QLatin1Char(','));
}

// The progress line on a terminal: rewritten in place, at most a few times a second.
class Progress
{
public:
    explicit Progress(qint64 totalUs) : enabled(::isatty(STDERR_FILENO) == 1), leftUs(totalUs)
    {
        clock.start();
    }

    void show(const Probe &probe, qint64 probeUs)
    {
        // Subtracted before the early return, so probes that are not drawn still count. The first
        // probe's extra wait is missing from the total, so the rest can end at -100 000 us; the
        // output clamps it to 0.
        leftUs -= probeUs;
        // The timer is invalid until the first drawing and after clear(), so in both cases the
        // next call draws at once.
        if (!enabled || (shown.isValid() && shown.elapsed() < 200))
            return;
        shown.start();
        std::fprintf(stderr, "\r%6d baud, address %3d, %5.1f s, about %3.0f s left ",
                     int(probe.baud), probe.address, double(clock.elapsed()) / 1000.0,
                     double(qMax<qint64>(leftUs, 0)) / 1e6);
        std::fflush(stderr);
    }

    // Called before any other output, so that text does not land on the progress line. At its
    // minimum field widths that line has 52 characters, which the 60 blanks cover.
    void clear()
    {
        if (enabled && shown.isValid()) {
            std::fprintf(stderr, "\r%60s\r", "");
            std::fflush(stderr);
        }
        shown.invalidate();
    }

private:
    bool enabled;
    qint64 leftUs;
    QElapsedTimer clock;
    QElapsedTimer shown;
};

} // namespace

// Stops at the first device unless all are wanted. A refused request ends the scan with
// ExitPortFailed, even if devices were found before; otherwise one find is enough for ExitOk.
int runScan(Line &line, const Options &options)
{
    const QVector<Probe> order = scanOrder(options);
    qint64 totalUs = 0;
    for (const Probe &probe : order)
        totalUs += probeWait(probe.baud, options).firstByteMicros;
    Progress progress(totalUs);
    const Pdu pdu = pollRequestPdu(ReadCoordinates);

    int found = 0;
    QVector<qint32> unclean; // speeds at which bytes came that were no valid answer
    // Starts at a value that is no speed, so the first probe configures the line.
    qint32 baud = 0;
    std::optional<Probe> previous;
    // Results go to stdout and are flushed one by one, so a reading program gets each device while
    // the scan is still running.
    const auto report = [&](const Probe &where, const Judged &answer) {
        progress.clear();
        const Coordinates c = decodeCoordinates(options.model, answer.pdu.data());
        std::printf("found address=%d baud=%d absolute=%d relative=%d ref=%d\n", where.address,
                    int(where.baud), int(c.absolute), int(c.relative), int(c.lastRefMark));
        std::fflush(stdout);
        ++found;
    };
    for (const Probe &probe : order) {
        // Checked between probes only, so a stop request takes effect after the current wait has
        // run out. The code after the loop still reports the outcome.
        if (stopRequested())
            break;
        if (probe.baud != baud) {
            baud = probe.baud;
            line.configure(quint8(probe.address), baud, options.parityIndex, options.stopBitsIndex);
        }
        line.setAddress(quint8(probe.address));
        ExchangeWait wait = probeWait(baud, options);
        // Compares addresses in memory, not values, so it is true for the first element alone,
        // whichever setting that is. Both waits grow by the same 100 ms; otherwise the limit for
        // the whole answer would eat up the gain.
        if (&probe == &order.first()) {
            // The likeliest place, asked once: a device slow to answer its first request
            // after power-up is not missed for want of a few milliseconds.
            wait.firstByteMicros += FirstProbeSlackUs;
            wait.wholeAnswerMicros += FirstProbeSlackUs;
        }
        if (!line.send(pdu)) {
            progress.clear();
            tell(QStringLiteral("scan: the port refused the request at %1 baud").arg(baud));
            return ExitPortFailed;
        }
        const Judged answer =
            line.receive(AnswerKind::ReadCoordinates, wait.firstByteMicros, wait.wholeAnswerMicros);
        progress.show(probe, wait.firstByteMicros);
        // The device asked before may answer after its probe has ended: it is there, only
        // slower than the allowances.
        const bool late = answer.status == AnswerStatus::OtherAddress && previous &&
                          previous->baud == baud && answer.from == previous->address &&
                          answer.pduLength > 0;
        // A late answer belongs to the probe before: if address 4 is silent in its time and
        // answers while 5 is being asked, the line says address=4. The speed must be unchanged and
        // the answer must carry data, since report() decodes it.
        if (answer.status == AnswerStatus::Ok || late) {
            report(late ? *previous : probe, answer);
            if (late)
                tell(QStringLiteral("address %1 answered late: widen --turnaround or --latency "
                                    "for this device")
                         .arg(previous->address));
            if (!options.all)
                return ExitOk;
        } else if (answer.status != AnswerStatus::NoAnswer && !unclean.contains(baud)) {
            // Remembered per speed, so noise on a wrong speed gives one message and not one for
            // each address.
            unclean << baud;
            progress.clear();
            tell(QStringLiteral("something answers at %1 baud but not cleanly (parity? wiring? "
                                "two devices at one address?): %2 at address %3")
                     .arg(baud)
                     .arg(statusText(answer))
                     .arg(probe.address));
        }
        previous = probe;
    }
    progress.clear();
    // Reached after a scan for all devices or a stop request; devices found up to then still make
    // it a success.
    if (found > 0)
        return ExitOk;

    QVector<int> addresses;
    QStringList speeds;
    for (const Probe &probe : order) {
        if (!addresses.contains(probe.address))
            addresses << probe.address;
        if (!speeds.contains(QString::number(probe.baud)))
            speeds << QString::number(probe.baud);
    }
    // rangeText needs ascending values, while the probes follow the order of the options with the
    // factory address first. The speeds stay in the order in which they come up.
    std::sort(addresses.begin(), addresses.end());
    tell(QStringLiteral("no device found%1: tried addresses %2 at %3 baud, parity %4, %5 stop "
                        "bits, %6 (%7 probes)")
             .arg(stopRequested() ? QStringLiteral(" (interrupted)") : QString())
             .arg(rangeText(addresses))
             .arg(speeds.join(QStringLiteral(", ")))
             .arg(parityName(options.parityIndex))
             .arg(options.stopBits())
             .arg(modelName(options.model))
             .arg(order.size()));
    return ExitNoAnswer;
}

} // namespace cli
