// scan: the device's address and speed when nobody knows them. One coordinates read per
// address and speed, each waiting only as long as the line's arithmetic and the allowances
// say an answer could take; but everything that arrives is judged, whichever probe it comes
// in: a device slower than the allowances still answers, only later, and its answer is as
// good as any. A device found is then asked its reference-mark state, which tells its model
// where the answer can only come from one.

#include "cli/commands/commands.h"
#include "cli/commands/model_check.h"
#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/line_words.h"
#include "cli/common/text.h"
#include "cli/line/exchange.h"
#include "cli/line/line_timing.h"
#include "device/frames.h"
#include "device/model_evidence.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// Extra wait for the first probe, the factory setting.
constexpr qint64 FirstProbeSlackUs = 100 * 1000;
// The slowest device looked for takes this long from a request's end to its answer.
constexpr qint64 SlowestTurnaroundUs = 500 * 1000;
// A re-probe's wait beyond the slowest device's: the scheduling of a loaded machine.
constexpr qint64 ReprobeMarginUs = 100 * 1000;
// Listening on at the old speed before the next, and after the factory probe: a late answer
// from the last addresses asked still comes, and a device that frames requests by their
// length (libmodbus waits 0.5 s for a frame's next byte) drops what it misread as a request
// before it is asked at its own speed.
constexpr qint64 ListenUs = 600 * 1000;
// --thorough: the silence before every probe. libmodbus's slave takes the frame after a
// request for another address as that device's answer, and waits 0.5 s for it; only then is
// it ready for a request again.
constexpr qint64 ThoroughSilenceUs = 500 * 1000;
// The model's read goes to a device that has just answered, however late.
constexpr qint64 ModelReadSlackUs = SlowestTurnaroundUs + ReprobeMarginUs;

struct Probe
{
    int address;
    qint32 baud;
};

// A device found, with its coordinates answer's data, until it is told and printed.
struct Found
{
    int address = 0;
    qint32 baud = 0;
    std::array<quint8, answerPduLength(AnswerKind::ReadCoordinates)> pdu{};
    bool printed = false;
};

// "А" or "Б" as the device's name ends; "?" when the model could not be told.
QString modelLetter(std::optional<int> model)
{
    if (!model)
        return QStringLiteral("?");
    return *model == ModelB ? QStringLiteral("Б") : QStringLiteral("А");
}

QString coordinatesPairs(const Coordinates &c)
{
    return QStringLiteral("absolute=%1 relative=%2 ref=%3")
        .arg(c.absolute)
        .arg(c.relative)
        .arg(c.lastRefMark);
}

// The factory setting first, then every address at each speed, slowest first.
QVector<Probe> scanOrder(const Options &options)
{
    QVector<int> addresses = options.addresses;
    if (!options.addressesGiven) {
        addresses.clear();
        for (int a = MinDeviceAddress; a <= MaxDeviceAddress; ++a)
            addresses << a;
    }
    const QVector<qint32> bauds = options.baudsGiven ? options.bauds : deviceSpeeds();
    constexpr Probe Factory{1, 9600};
    QVector<Probe> order;
    if (addresses.contains(Factory.address) && bauds.contains(Factory.baud))
        order << Factory;
    for (const qint32 baud : bauds)
        for (const int address : addresses)
            if (address != Factory.address || baud != Factory.baud)
                order << Probe{address, baud};
    return order;
}

ExchangeWait probeWait(qint32 baud, const Options &options)
{
    const Pdu pdu = pollRequestPdu(ReadCoordinates);
    return exchangeWait(baud, characterBits(options.hasParity(), options.stopBitCount()),
                        requestLength(pdu), answerLength(AnswerKind::ReadCoordinates),
                        options.allowances);
}

QString rangeText(QVector<int> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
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
        leftUs -= probeUs;
        if (!enabled || (shown.isValid() && shown.elapsed() < 200))
            return;
        shown.start();
        const QString text = Text::tr("%1 baud, address %2, %3 s, about %4 s left")
                                 .arg(probe.baud, 6)
                                 .arg(probe.address, 3)
                                 .arg(double(clock.elapsed()) / 1000.0, 5, 'f', 1)
                                 .arg(double(qMax<qint64>(leftUs, 0)) / 1e6, 3, 'f', 0);
        std::fprintf(stderr, "\r%s ", text.toUtf8().constData());
        std::fflush(stderr);
    }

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

// What was asked at one speed, for the report at the end.
struct Tried
{
    qint32 baud = 0;
    QVector<int> addresses;
};

// The sweep: probes in order, one stream of input per speed.
class Scan
{
public:
    Scan(Line &onLine, const Options &given)
        : line(onLine), options(given), pdu(pollRequestPdu(ReadCoordinates))
    {
        clock.start();
    }

    int run();

private:
    // Listens for the answers of probes sent, until the deadlines counted from the last send;
    // every frame is judged as it comes. False when the scan is over (found, or the port).
    bool hear(qint64 firstByteUs, qint64 wholeUs);
    // A valid answer to the probes of this speed, or bytes that are none.
    void take(const rtu::Assessment &a);
    // Sends a probe to address at the current speed, keeping what is waiting.
    bool send(int address);
    bool sendAndHear(int address, qint64 firstByteUs, qint64 wholeUs);
    // Asks again, one by one and with a wide wait, the addresses that could have sent what
    // arrived unclean; true when one of them answered cleanly.
    bool reprobe();
    void changeSpeed(qint32 baud);
    void found(int address, const rtu::Assessment &a);
    // Asks each device found at this speed its reference-mark state and prints it.
    void tellFound();
    std::optional<int> modelOf(int address);
    void print(const Found &device, std::optional<int> model);
    // --thorough: listens through the silence a device framing by length needs.
    void keepSilence();
    int finish();
    // "1-247 at 9600, 19200" when every speed was swept alike, else each speed's addresses.
    QString triedText() const;

    Line &line;
    const Options &options;
    const Pdu pdu;
    QElapsedTimer clock;

    rtu::FrameBuffer bytes{};
    std::size_t n = 0;  // bytes read
    std::size_t at = 0; // bytes judged
    qint32 baud = 0;
    bool speedRefused = false; // the port does not take this speed
    QVector<qint32> refusedSpeeds;
    int current = 0; // the address last asked
    // The addresses asked at this speed and when (microseconds on the clock).
    QVector<QPair<int, qint64>> asked;
    QVector<Tried> tried;
    QVector<Found> devices;
    qint64 lastSendUs = -1; // on the clock, at any speed
    bool over = false;      // found and not --all, or the port failed
    int exitStatus = ExitOk;
    qint64 probes = 0;
    // Unclean input at this speed: what and where, and whether it has been followed up.
    QString uncleanText;
    int uncleanAt = 0;
    bool reprobing = false;
    QVector<qint32> uncleanSpeeds;
};

bool Scan::send(int address)
{
    current = address;
    line.setAddress(quint8(address));
    if (!line.sendKeepingInput(pdu)) {
        // A port that has gone is said once by the caller, with exit 3.
        if (!line.portGone())
            tell(Text::tr("scan: the port refused the request at %1 baud").arg(baud));
        exitStatus = ExitPortFailed;
        over = true;
        return false;
    }
    ++probes;
    lastSendUs = clock.nsecsElapsed() / 1000;
    asked.append({address, lastSendUs});
    if (tried.isEmpty() || tried.last().baud != baud)
        tried.append(Tried{baud, {}});
    tried.last().addresses << address;
    return true;
}

bool Scan::hear(qint64 firstByteUs, qint64 wholeUs)
{
    rtu::AnswerContext context = line.answerContext(AnswerKind::ReadCoordinates);
    // An echoing adapter hands back every probe; one cut off by a deadline is still ahead of
    // the next probe's input.
    context.earlierEchoes = true;
    while (!over) {
        // Room for the next read: what has been judged goes.
        std::copy(bytes.begin() + long(at), bytes.begin() + long(n), bytes.begin());
        n -= at;
        at = 0;
        const rtu::Assessment a =
            line.stream().receiveFrame(bytes, n, at, context, firstByteUs, wholeUs);
        if (line.portGone()) {
            exitStatus = ExitPortFailed;
            over = true;
            return false;
        }
        if (a.verdict == rtu::Verdict::Unfinished) {
            // The deadline: a piece may be the start of a late answer still coming. Only the
            // echo of this probe, with nothing after it, is done with.
            if (a.length == 0 && a.echo == context.sentLength)
                at += a.at;
            return true;
        }
        take(a);
        at += a.at + a.length;
        if (a.verdict == rtu::Verdict::NoAnswer || a.verdict == rtu::Verdict::EchoOnly)
            return true;
    }
    return false;
}

void Scan::take(const rtu::Assessment &a)
{
    const Judged judged =
        judgeAssessed(bytes.data() + at, a, quint8(current), AnswerKind::ReadCoordinates);
    if (judged.status == ObservedStatus::NoAnswer)
        return;
    if (judged.status == ObservedStatus::Ok) {
        found(current, a);
        return;
    }
    // A valid answer from an address asked before at this speed: that device is there, only
    // slower than the allowances.
    const bool askedBefore = std::any_of(asked.cbegin(), asked.cend(),
                                         [&](const auto &p) { return p.first == judged.from; });
    if (judged.status == ObservedStatus::OtherAddress && judged.pduLength > 0 && askedBefore) {
        found(judged.from, a);
        if (!reprobing)
            tell(Text::tr("address %1 answered late: widen --turnaround or --latency for "
                          "this device")
                     .arg(judged.from));
        return;
    }
    if (uncleanText.isEmpty()) {
        uncleanText = statusWords(judged);
        uncleanAt = current;
    }
}

void Scan::found(int address, const rtu::Assessment &a)
{
    if (std::any_of(devices.cbegin(), devices.cend(),
                    [&](const Found &d) { return d.address == address && d.baud == baud; }))
        return;
    Found device;
    device.address = address;
    device.baud = baud;
    const quint8 *pduStart = bytes.data() + at + a.at + 1;
    std::copy(pduStart, pduStart + device.pdu.size(), device.pdu.begin());
    devices.append(device);
    if (!options.all)
        over = true;
}

std::optional<int> Scan::modelOf(int address)
{
    line.setAddress(quint8(address));
    // A device that let one request pass unanswered is asked once more before its silence
    // counts.
    RefMarkReadOutcome outcome = RefMarkReadOutcome::Silent;
    for (int attempt = 0; attempt < 2 && outcome == RefMarkReadOutcome::Silent; ++attempt)
        outcome = refMarkReadOutcome(
            exchange(line, ReadRefMarkState, options.allowances, ModelReadSlackUs));
    // Its silence tells only while it still answers the coordinates: else the line failed.
    if (outcome == RefMarkReadOutcome::Silent &&
        exchange(line, ReadCoordinates, options.allowances, ModelReadSlackUs).status !=
            ObservedStatus::Ok)
        outcome = RefMarkReadOutcome::Unclear;
    return modelFromRefMarkRead(outcome);
}

void Scan::print(const Found &device, std::optional<int> model)
{
    const Coordinates c = decodeCoordinates(model.value_or(options.model), device.pdu.data());
    if (options.json) {
        const QString modelValue =
            model ? QStringLiteral("\"%1\"").arg(modelLetter(model)) : QStringLiteral("null");
        std::printf("%s\n", QStringLiteral("{\"address\": %1, \"baud\": %2, \"model\": %3, "
                                           "\"absolute\": %4, \"relative\": %5, \"ref\": %6}")
                                .arg(device.address)
                                .arg(device.baud)
                                .arg(modelValue)
                                .arg(c.absolute)
                                .arg(c.relative)
                                .arg(c.lastRefMark)
                                .toUtf8()
                                .constData());
    } else {
        std::printf("%s\n", QStringLiteral("found address=%1 baud=%2 model=%3 %4")
                                .arg(device.address)
                                .arg(device.baud)
                                .arg(modelLetter(model), coordinatesPairs(c))
                                .toUtf8()
                                .constData());
    }
    flushStdout();
    if (!model) {
        const QString underA = coordinatesPairs(decodeCoordinates(ModelA, device.pdu.data()));
        const QString underB = coordinatesPairs(decodeCoordinates(ModelB, device.pdu.data()));
        tell(Text::tr("address %1: the model could not be told (its reference mark is not "
                      "captured); compare with the sensor's position: -m A gives %2, -m B "
                      "gives %3")
                 .arg(device.address)
                 .arg(underA, underB));
    } else if (*model != options.model && options.modelGiven) {
        tell(Text::tr("address %1 is a %2, not a %3 as -m says")
                 .arg(device.address)
                 .arg(modelName(*model), modelName(options.model)));
    }
}

void Scan::tellFound()
{
    for (Found &device : devices) {
        if (device.printed || device.baud != baud)
            continue;
        device.printed = true;
        print(device, modelOf(device.address));
    }
}

void Scan::keepSilence()
{
    if (lastSendUs < 0) {
        QThread::usleep(ThoroughSilenceUs);
        return;
    }
    // Counted from now: the last probe's own wait is over. What comes meanwhile is judged
    // as any late answer is.
    const qint64 sinceSendUs = clock.nsecsElapsed() / 1000 - lastSendUs;
    hear(sinceSendUs + ThoroughSilenceUs, sinceSendUs + ThoroughSilenceUs);
}

bool Scan::sendAndHear(int address, qint64 firstByteUs, qint64 wholeUs)
{
    return send(address) && hear(firstByteUs, wholeUs);
}

bool Scan::reprobe()
{
    // The addresses whose answer could still be on its way: asked within the slowest
    // turnaround, the adapter and the answer's time before now.
    const ExchangeWait wait = probeWait(baud, options);
    const qint64 windowUs = SlowestTurnaroundUs + wait.wholeAnswerMicros;
    const qint64 nowUs = clock.nsecsElapsed() / 1000;
    QVector<int> suspects;
    for (const auto &p : asked)
        if (nowUs - p.second <= windowUs && !suspects.contains(p.first))
            suspects << p.first;
    const int before = devices.size();
    reprobing = true;
    for (const int address : suspects) {
        if (over || stopRequested())
            break;
        sendAndHear(address, wait.firstByteMicros + SlowestTurnaroundUs + ReprobeMarginUs,
                    wait.wholeAnswerMicros + SlowestTurnaroundUs + ReprobeMarginUs);
    }
    reprobing = false;
    return devices.size() > before;
}

void Scan::changeSpeed(qint32 newBaud)
{
    if (baud != 0 && !over && !asked.isEmpty()) {
        // The old speed's last answers, and the silence a device framing by length needs.
        // The link's deadlines count from the last send.
        const qint64 sinceSendUs = clock.nsecsElapsed() / 1000 - asked.last().second;
        hear(sinceSendUs + ListenUs, sinceSendUs + ListenUs);
    }
    if (exitStatus == ExitPortFailed)
        return;
    if (exitStatus == ExitOk && baud != 0)
        tellFound();
    baud = newBaud;
    // A speed the port refuses (an adapter's, or an emulator's, without the call for a
    // speed of any value) is said and skipped: the other speeds are still worth searching.
    const serial::LineSetting setting = options.lineSetting(baud);
    speedRefused = !line.configure(quint8(current), setting);
    if (speedRefused && line.portGone()) {
        exitStatus = ExitPortFailed;
        over = true;
        return;
    }
    if (speedRefused) {
        tell(refusalText(options.port, setting));
        refusedSpeeds << baud;
    }
    // What is left was sent at the old speed: it will never be whole now.
    line.stream().discardInput();
    n = at = 0;
    asked.clear();
    uncleanText.clear();
}

int Scan::run()
{
    const QVector<Probe> order = scanOrder(options);
    // The probes' waits and the listening pauses: after the factory probe and at each
    // speed's end.
    qint64 totalUs = order.isEmpty() ? 0 : 2 * ListenUs;
    for (int i = 0; i < order.size(); ++i) {
        totalUs += probeWait(order.at(i).baud, options).firstByteMicros;
        if (options.thorough)
            totalUs += ThoroughSilenceUs;
        if (i > 0 && order.at(i).baud != order.at(i - 1).baud)
            totalUs += ListenUs;
    }
    Progress progress(totalUs);
    for (const Probe &probe : order) {
        if (over || stopRequested())
            break;
        if (probe.baud != baud)
            changeSpeed(probe.baud);
        if (speedRefused)
            continue;
        ExchangeWait wait = probeWait(baud, options);
        if (options.thorough) {
            keepSilence();
            if (over || stopRequested())
                break;
        }
        const bool factory = &probe == &order.first();
        if (factory) {
            // The likeliest place, asked once: a device slow to answer its first request
            // after power-up is not missed for want of a few milliseconds.
            wait.firstByteMicros += FirstProbeSlackUs + ListenUs;
            wait.wholeAnswerMicros += FirstProbeSlackUs + ListenUs;
        }
        sendAndHear(probe.address, wait.firstByteMicros, wait.wholeAnswerMicros);
        progress.show(probe, wait.firstByteMicros + (options.thorough ? ThoroughSilenceUs : 0));
        if (!uncleanText.isEmpty() && !over && !uncleanSpeeds.contains(baud)) {
            progress.clear();
            const QString what = uncleanText;
            const int where = uncleanAt;
            if (!reprobe() && !over) {
                uncleanSpeeds << baud;
                tell(Text::tr("something answers at %1 baud but not cleanly (parity? wiring? "
                              "two devices at one address?): %2 at address %3")
                         .arg(baud)
                         .arg(what)
                         .arg(where));
            }
            uncleanText.clear();
        }
    }
    if (!over && !stopRequested() && baud != 0 && !speedRefused)
        changeSpeed(baud); // the last speed's late answers
    progress.clear();
    if (exitStatus == ExitOk)
        tellFound();
    return finish();
}

QString Scan::triedText() const
{
    if (tried.isEmpty())
        return Text::tr("none");
    QStringList speeds;
    QStringList each;
    bool alike = true;
    for (const Tried &t : tried) {
        speeds << QString::number(t.baud);
        each << Text::tr("%1 at %2").arg(rangeText(t.addresses)).arg(t.baud);
        alike = alike && rangeText(t.addresses) == rangeText(tried.first().addresses);
    }
    if (alike)
        return Text::tr("%1 at %2")
            .arg(rangeText(tried.first().addresses), speeds.join(QStringLiteral(", ")));
    return each.join(QStringLiteral(", "));
}

int Scan::finish()
{
    if (exitStatus != ExitOk)
        return exitStatus;
    const bool interrupted = stopRequested() && !over;
    const QString what = Text::tr("addresses %1 baud, parity %2, %3 stop bits, %4 (%5 probes)")
                             .arg(triedText())
                             .arg(parityWords(options.parity))
                             .arg(options.stopBitCount())
                             .arg(QString::fromUtf8(modelName(options.model)))
                             .arg(probes);
    if (interrupted) {
        tell((devices.isEmpty() ? Text::tr("scan interrupted after %1 s: no device found yet; "
                                           "tried %2")
                                : Text::tr("scan interrupted after %1 s: tried %2"))
                 .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
                 .arg(what));
        return ExitInterrupted;
    }
    if (!devices.isEmpty())
        return ExitOk;
    tell(Text::tr("no device found: tried %1").arg(what));
    if (!options.thorough) {
        // Each probe of a thorough scan waits as long as here, and the silence besides.
        const qint64 seconds = (clock.elapsed() + probes * ThoroughSilenceUs / 1000 + 500) / 1000;
        const QString duration = seconds < 90 ? Text::tr("%1 s").arg(seconds)
                                              : Text::tr("%1 min").arg((seconds + 30) / 60);
        tell(Text::tr("a device that reads requests by their length (many built on a common "
                      "Modbus library) loses step when nobody else answers: try --thorough, "
                      "about %1 for the same search; narrow it with -a and -b where you can")
                 .arg(duration));
    } else {
        tell(Text::tr("check the wiring and the parity and stop bits; narrow -a and -b to "
                      "repeat the search sooner"));
    }
    // Not found where the port could not go is no answer from the device.
    return refusedSpeeds.isEmpty() ? ExitNoAnswer : ExitPortFailed;
}

} // namespace

int runScan(Line &line, const Options &options)
{
    Scan scan(line, options);
    return scan.run();
}

} // namespace cli
