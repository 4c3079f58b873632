// watch: the window's work mode on a terminal. Each device on the line is polled in turn,
// one request per interval, the next request chosen by the window's poll decision; every
// exchange is one observation for the sinks (the CSV, on stdout without --csv).

#include "cli/commands/commands.h"
#include "cli/commands/model_check.h"
#include "cli/commands/poll_ticks.h"
#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/text.h"
#include "cli/line/exchange.h"
#include "cli/observe/observation.h"
#include "cli/observe/sink_set.h"
#include "cli/sinks/open_sinks.h"
#include "device/poll_decision.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <ctime>

namespace cli {

namespace {

// One device's poll state and counts.
struct Device
{
    int address = 1;
    PollRequest next = ReadCoordinates;
    qint64 packets = 0;
    std::array<qint64, ObservedStatusCount> byStatus{};
    std::optional<bool> captured;
    // The PDU of the device's last accepted coordinates answer, for the hint at another model.
    std::optional<std::array<quint8, answerPduLength(AnswerKind::ReadCoordinates)>> coordinates;
    bool modelDoubted = false; // the answers contradicted -m, and it was said
    bool modelChecked = false; // -m B: the one reference-mark read was made
    qint64 strayBytes = 0;     // line noise around its answers, ignored
    qint64 lateBytes = 0;      // answers that came after their exchange, dropped
};

// Sleeps until the clock reaches untilNs, or a stop signal comes.
void sleepUntil(const QElapsedTimer &clock, qint64 untilNs)
{
    while (!stopRequested()) {
        const qint64 left = untilNs - clock.nsecsElapsed();
        if (left <= 0)
            return;
        const timespec wait{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
        if (::nanosleep(&wait, nullptr) == 0)
            return;
    }
}

QString summary(const Device &device, bool withAddress)
{
    qint64 errors = 0;
    QStringList kinds;
    // The faults in the order a technician reads them: nothing, damage, then intact frames.
    for (const ObservedStatus status :
         {ObservedStatus::NoAnswer, ObservedStatus::BadCrc, ObservedStatus::OtherAddress,
          ObservedStatus::Exception, ObservedStatus::WrongLength}) {
        const qint64 n = device.byStatus[std::size_t(status)];
        if (n == 0)
            continue;
        errors += n;
        kinds << QStringLiteral("%1 %2").arg(statusWords(status)).arg(n);
    }
    QString text = Text::tr("%1 packets, %2 errors").arg(device.packets).arg(errors);
    if (!kinds.isEmpty())
        text += QStringLiteral(" (") + kinds.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (device.strayBytes > 0)
        text += Text::tr(", %1 stray bytes ignored").arg(device.strayBytes);
    if (device.lateBytes > 0)
        text += Text::tr(", %1 late bytes dropped").arg(device.lateBytes);
    return withAddress ? Text::tr("address %1: %2").arg(device.address).arg(text) : text;
}

// One exchange as the sinks take it; the turnaround is added by the caller, who timed it.
Observation observationOf(const Judged &answer, PollRequest request, int model, const QString &bus,
                          int address, qint64 sentMs)
{
    Observation o;
    o.wallMs = sentMs;
    o.bus = bus;
    o.address = address;
    o.model = model;
    o.function = pollRequestPdu(request).data()[0];
    o.request = observedRequest(request);
    o.status = answer.status;
    o.exceptionCode = answer.exceptionCode;
    o.answerAddress = answer.from;
    if (answer.status == ObservedStatus::Ok && request == ReadCoordinates) {
        const Coordinates c = decodeCoordinates(model, answer.pdu.data());
        o.coordinates = std::array<qint32, 3>{c.absolute, c.relative, c.lastRefMark};
    } else if (answer.status == ObservedStatus::Ok && request == ReadRefMarkState) {
        o.captured = refMarkCaptured(answer.pdu.data());
    }
    return o;
}

// The device's turnaround as the master sees it: the exchange's time less the request's and
// the answer's time on the line. Behind a USB adapter its latency timer is part of it (up to
// 16 ms on FTDI), as it is part of every poll's budget.
double masterTurnaroundMs(const Line &line, PollRequest request, qint64 exchangeNs)
{
    const double characterUs = characterMicros(line.characterBits(), line.baud());
    const double onLineUs =
        characterUs * double(requestLength(pollRequestPdu(request)) + line.lastReadSize());
    return std::max(0.0, (double(exchangeNs) / 1000.0 - onLineUs) / 1000.0);
}

// One run of watch: the devices polled in turn on the interval's ticks, each exchange
// observed, until the count, a stop or the port's loss ends it.
class WatchRun
{
public:
    WatchRun(Line &runLine, const Options &runOptions, SinkSet &runSinks)
        : line(runLine), options(runOptions), sinks(runSinks),
          several(runOptions.addresses.size() > 1), bus(busName(runOptions.port)),
          intervalNs(qint64(runOptions.intervalMs) * 1'000'000), ticks(intervalNs)
    {
        for (const int address : options.addresses) {
            Device device;
            device.address = address;
            devices << device;
        }
        clock.start();
    }

    void pollUntilEnd()
    {
        for (int turn = 0; !stopRequested(); turn = (turn + 1) % devices.size()) {
            if (options.count && polls >= *options.count)
                break;
            if (!awaitTick() || !poll(turn))
                break;
        }
    }

    // What the run ends with: the bytes behind the last answer, the sinks finished, each
    // device's summary. Returns the program's exit status.
    int finish()
    {
        if (previous >= 0 && !stopRequested() && !line.portGone()) {
            // A byte behind the last answer comes a character time or an adapter's latency
            // after it: waited for within that poll's interval.
            constexpr qint64 TrailingWaitNs = 50'000'000;
            const qint64 now = clock.nsecsElapsed();
            sleepUntil(clock, std::min(ticks.nextAt(now), now + TrailingWaitNs));
            line.dropWaiting();
        }
        takeStray();
        const bool delivered = sinks.finish();
        for (const Device &device : devices)
            tell(summary(device, several));
        for (const QString &failure : sinks.summary())
            tell(failure);
        if (!delivered)
            return ExitOutputFailed;
        return answered ? ExitOk : ExitNoAnswer;
    }

private:
    // Waits for the next tick and clears the line for the request; false when the run ends
    // meanwhile.
    bool awaitTick()
    {
        sleepUntil(clock, ticks.nextAt(clock.nsecsElapsed()));
        // Held up past the tick (stopped, not scheduled): the request waits for the next one.
        if (!ticks.onTime(clock.nsecsElapsed()))
            sleepUntil(clock, ticks.nextAt(clock.nsecsElapsed()));
        if (stopRequested())
            return false;
        line.dropWaiting();
        // A port that went between polls: the run ends, as the window's does.
        return !line.portGone();
    }

    // One exchange with the device of this turn; false when the port went during it.
    bool poll(int turn)
    {
        takeStray();
        previous = turn;
        Device &device = devices[turn];
        line.setAddress(quint8(device.address));
        const PollRequest request = device.next;
        qint64 sentMs = 0;
        const qint64 sentNs = clock.nsecsElapsed();
        ticks.taken(sentNs);
        const Judged answer = exchange(line, request, options.allowances, answerWaitUs(), &sentMs);
        const qint64 exchangeNs = clock.nsecsElapsed() - sentNs;
        // A request the port's loss cut short got no answer from anyone: it is no poll.
        if (line.portGone())
            return false;
        takeStray();
        ++polls;
        ++device.packets;
        ++device.byStatus[std::size_t(answer.status)];
        answered = answered || answer.status == ObservedStatus::Ok;
        Observation observation =
            observationOf(answer, request, options.model, bus, device.address, sentMs);
        if (answer.status != ObservedStatus::NoAnswer)
            observation.turnaroundMs = masterTurnaroundMs(line, request, exchangeNs);
        sinks.take(observation);
        if (request == ReadCoordinates && answer.status == ObservedStatus::Ok) {
            device.coordinates.emplace();
            std::copy_n(answer.pdu.cbegin(), device.coordinates->size(),
                        device.coordinates->begin());
        }
        checkModel(device, request, answer);
        scheduleNext(device, request, answer, sentNs);
        return true;
    }

    // As in the window, the device has the whole interval to answer.
    qint64 answerWaitUs() const { return qint64(options.intervalMs) * 1000; }

    // What the device's answers say of -m, said once.
    void checkModel(Device &device, PollRequest request, const Judged &answer)
    {
        const auto sayDoubt = [&](const QString &why) {
            if (why.isEmpty())
                return;
            device.modelDoubted = true;
            tell(several ? Text::tr("address %1: %2").arg(device.address).arg(why) : why);
        };
        // -m A: every other poll is the reference-mark read. Only a refusal is certain there;
        // a missed answer is the line's.
        if (request == ReadRefMarkState && !device.modelDoubted &&
            answer.status != ObservedStatus::NoAnswer)
            sayDoubt(modelCheckText(options, answer,
                                    device.coordinates ? device.coordinates->data() : nullptr));
        // -m B: the window never sends the reference-mark read. It is sent once, after the
        // device's first coordinates answer, to check -m; it is no poll, and not logged.
        if (options.model == ModelB && !device.modelChecked && device.coordinates &&
            !stopRequested()) {
            device.modelChecked = true;
            const Judged state =
                exchange(line, ReadRefMarkState, options.allowances, answerWaitUs());
            if (!line.portGone())
                sayDoubt(modelCheckText(options, state, device.coordinates->data()));
        }
    }

    // The device's next request, by the window's poll decision, and when it may go.
    void scheduleNext(Device &device, PollRequest request, const Judged &answer, qint64 sentNs)
    {
        // An answer that did not come, or was not this request's, may still be on its way (the
        // device stalled, or answers an earlier request): the next request waits until the
        // window would have given up on it too, so that it comes ahead of the request and is
        // dropped, not taken for its answer.
        if (answer.status != ObservedStatus::Ok && answer.status != ObservedStatus::Exception)
            ticks.skipThrough(sentNs + intervalNs + qint64(link_com::AnswerLimitMs) * 1'000'000);

        const AnswerOutcome outcome = answer.status == ObservedStatus::NoAnswer ||
                                              answer.status == ObservedStatus::BadCrc ||
                                              answer.status == ObservedStatus::OtherAddress
                                          ? AnswerOutcome::Missing
                                          : AnswerOutcome::Framed;
        device.next = nextPollRequest(request, outcome, NoRequest, options.model);
    }

    // The device polled last: the stray bytes around its answer, and those that came in
    // after it until the next request, are its own.
    void takeStray()
    {
        if (previous >= 0) {
            devices[previous].strayBytes += line.takeStrayBytes();
            devices[previous].lateBytes += line.takeLateBytes();
        }
    }

    Line &line;
    const Options &options;
    SinkSet &sinks;
    const bool several;
    const QString bus;
    const qint64 intervalNs;
    QVector<Device> devices;
    QElapsedTimer clock;
    PollTicks ticks;
    qint64 polls = 0;
    bool answered = false;
    int previous = -1;
};

} // namespace

int runWatch(Line &line, const Options &options)
{
    SinkSet sinks;
    if (const int status = openSinks(options, sinks); status != ExitOk)
        return status;
    WatchRun run(line, options, sinks);
    run.pollUntilEnd();
    return run.finish();
}

} // namespace cli
