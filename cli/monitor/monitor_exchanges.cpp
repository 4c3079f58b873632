// The overheard frames paired into exchanges and read as the device means them.

#include "cli/common/text.h"
#include "cli/line/answer_status.h"
#include "cli/monitor/monitor.h"
#include "cli/observe/observation_csv.h"
#include "cli/profiles/exchange_values.h"
#include "device/frames.h"
#include "device/settings_request.h"
#include "link/modbus_text.h"
#include "link/rtu_frame.h"
#include "link/rtu_limits.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

namespace cli {

namespace {

bool samePdu(const quint8 *pdu, std::size_t length, const Pdu &expected)
{
    return length == expected.size && std::memcmp(pdu, expected.data(), length) == 0;
}

QString settingsText(int model, const quint8 *pdu, std::size_t length)
{
    const std::optional<SettingsRequest> s = decodeSettingsRequest(model, pdu, length);
    if (!s)
        return {};
    const QString baud =
        s->baud ? QString::number(*s->baud) : QStringLiteral("code%1").arg(s->speedCode);
    QString text = QStringLiteral("address=%1 baud=%2").arg(s->address).arg(baud);
    if (s->sensorBits)
        text += QStringLiteral(" bits=%1").arg(*s->sensorBits);
    return text;
}

// Names the request as the device reads it.
void nameRequest(Exchange &exchange, int model, const quint8 *pdu, std::size_t length)
{
    for (const auto &[poll, meaning] : PollRequestMeanings) {
        // Only a ЗЕМРА-А searches for the reference mark.
        if (samePdu(pdu, length, pollRequestPdu(poll)) &&
            (poll != StartRefSearch || model == ModelA)) {
            exchange.request = meaning;
            return;
        }
    }
    // The settings write: one register for ЗЕМРА-А, two for ЗЕМРА-Б.
    const QString settings = settingsText(model, pdu, length);
    if (!settings.isEmpty()) {
        exchange.request = ObservedRequest::Settings;
        exchange.settings = settings;
    }
}

// What an accepted answer to a read tells: the coordinates, or the reference mark's state.
void readAnswer(Exchange &exchange, int model, const quint8 *pdu, std::size_t length)
{
    const PollRequest read = pollRequestOf(exchange.request);
    if (!answerAccepted(read, pdu, length))
        return;
    if (read == ReadCoordinates) {
        const Coordinates c = decodeCoordinates(model, pdu);
        exchange.coordinates = std::array<qint32, 3>{c.absolute, c.relative, c.lastRefMark};
    } else if (read == ReadRefMarkState) {
        exchange.captured = refMarkCaptured(pdu);
    }
}

// The counts of an address that an exchange adds one to, by its status. An exception is an
// answer too; a broadcast is only a request, and a wrong length is watch's alone (the monitor
// frames an answer by its request).
std::array<qint64 AddressCounts::*, 2> countsOf(ObservedStatus status)
{
    // In the order of ObservedStatus.
    static constexpr std::array<qint64 AddressCounts::*, 2> Counts[ObservedStatusCount] = {
        {&AddressCounts::answers, nullptr},
        {&AddressCounts::missing, nullptr},
        {&AddressCounts::badCrc, nullptr},
        {&AddressCounts::answers, &AddressCounts::exceptions},
        {&AddressCounts::otherAddress, nullptr},
        {nullptr, nullptr},
        {&AddressCounts::unasked, nullptr},
        {nullptr, nullptr},
    };
    return Counts[std::size_t(status)];
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

namespace {

QString turnaroundText(const Exchange &exchange)
{
    return exchange.turnaroundMs ? QString::number(*exchange.turnaroundMs, 'f', 1) : QString();
}

} // namespace

QString statusText(const Exchange &exchange)
{
    return statusText(exchange.status, exchange.exceptionCode, exchange.answerAddress);
}

Observation observationOf(const Exchange &e, const QString &bus, int model)
{
    Observation o;
    o.wallMs = e.wallMs;
    o.bus = bus;
    o.address = e.address;
    o.model = model;
    o.function = e.function;
    o.request = e.request;
    o.status = e.status;
    o.exceptionCode = e.exceptionCode;
    o.answerAddress = e.answerAddress;
    o.coordinates = e.coordinates;
    o.captured = e.captured;
    o.settings = e.settings;
    o.turnaroundMs = e.turnaroundMs;
    o.turnaroundHidden = e.turnaroundHidden;
    return o;
}

namespace {

// Any other device's exchange in the words of the link's function table, rows under the line
// for a long answer.
QString decodedText(const Exchange &e)
{
    const auto bytes = [](const QByteArray &b) {
        return reinterpret_cast<const quint8 *>(b.constData());
    };
    const rtu::ExchangeText text = rtu::exchangeText(
        bytes(e.requestPdu), std::size_t(e.requestPdu.size()),
        e.answerPdu.isEmpty() ? nullptr : bytes(e.answerPdu), std::size_t(e.answerPdu.size()));
    return QString::fromStdString(rtu::joinedText(text));
}

} // namespace

QString exchangeLine(const Exchange &e)
{
    QStringList parts{isoTime(e.wallMs), QStringLiteral("address=%1").arg(e.address),
                      QStringLiteral("function=%1").arg(functionHex(e.function))};
    if (e.request != ObservedRequest::Other)
        parts << requestText(e.request);
    if (e.coordinates)
        parts << QStringLiteral("absolute=%1 relative=%2 ref=%3")
                     .arg((*e.coordinates)[0])
                     .arg((*e.coordinates)[1])
                     .arg((*e.coordinates)[2]);
    if (e.captured)
        parts << QStringLiteral("captured=%1").arg(*e.captured ? "yes" : "no");
    if (!e.settings.isEmpty())
        parts << e.settings;
    parts << statusText(e);
    if (e.turnaroundMs)
        parts << QStringLiteral("turnaround=%1ms").arg(turnaroundText(e));
    else if (e.turnaroundHidden)
        parts << QStringLiteral("turnaround=hidden");
    if (e.request == ObservedRequest::Other && !e.requestPdu.isEmpty())
        parts << decodedText(e);
    return parts.join(QLatin1Char(' '));
}

QString exchangeLine(const Exchange &e, const Profile &profile)
{
    // As many as the decoder keeps on its line; more, or a line with rows, take rows.
    constexpr int OnTheLine = 4;
    const QString line = exchangeLine(e);
    const QStringList values = exchangeValues(profile, e.requestPdu, e.answerPdu);
    if (values.isEmpty())
        return line;
    if (values.size() <= OnTheLine && !line.contains(QLatin1Char('\n')))
        return line + QLatin1Char(' ') + values.join(QStringLiteral(", "));
    return line + QStringLiteral("\n  ") + values.join(QStringLiteral("\n  "));
}

void ExchangeLog::close(Exchange &exchange, const FrameTiming *answer)
{
    AddressCounts &counts = byAddress[exchange.address];
    for (qint64 AddressCounts::*count : countsOf(exchange.status))
        if (count != nullptr)
            ++(counts.*count);
    if (answer != nullptr && exchange.status != ObservedStatus::Unasked) {
        // The gap shows only when the request's end and the answer's start came in different
        // reads; in one read the adapter has closed it up.
        if (answer->firstRead == pendingTiming.lastRead) {
            exchange.turnaroundHidden = true;
            ++counts.hiddenTurnarounds;
        } else {
            const double ms = double(answer->startUs - pendingTiming.endUs) / 1000.0;
            exchange.turnaroundMs = std::max(0.0, ms);
            counts.turnaroundsMs << *exchange.turnaroundMs;
        }
    }
    sink(exchange);
}

void ExchangeLog::take(const rtu::StreamEvent &event, const FrameTiming &timing)
{
    using Kind = rtu::Verdict;
    if (event.kind == Kind::Noise) {
        byAddress[open ? pending.address : 0].skippedBytes += qint64(event.length);
        return;
    }
    const quint8 *frame = event.bytes;
    const std::size_t pduLength = event.length - rtu::FrameOverhead;
    const quint8 *pdu = frame + 1;
    if (event.role == rtu::FrameRole::Request && event.kind == Kind::Whole) {
        if (open)
            close(pending, nullptr);
        pending = Exchange();
        pending.wallMs = timing.wallMs;
        pending.address = frame[0];
        pending.function = pdu[0];
        pending.requestPdu = QByteArray(reinterpret_cast<const char *>(pdu), int(pduLength));
        nameRequest(pending, model, pdu, pduLength);
        pendingTiming = timing;
        countRequest(pending.address, timing.startUs);
        // Every device takes a broadcast and none answers it.
        if (pending.address == 0) {
            pending.status = ObservedStatus::Broadcast;
            close(pending, nullptr);
            return;
        }
        open = true;
        return;
    }
    if (!open) {
        // A damaged request, or an answer to a request not heard.
        Exchange e;
        e.wallMs = timing.wallMs;
        e.address = frame[0];
        e.function = event.length > 1 ? frame[1] : 0;
        if (event.kind == Kind::BadCrc) {
            e.status = ObservedStatus::BadCrc;
            countRequest(e.address, timing.startUs);
        } else {
            e.status = ObservedStatus::Unasked;
        }
        close(e, nullptr);
        return;
    }
    open = false;
    Exchange &e = pending;
    // The frame the stream took whole is judged as the answer to the request heard, as
    // zemra-cli judges its own request's answer.
    rtu::Assessment a;
    a.verdict = Kind::BadCrc;
    if (event.kind != Kind::BadCrc) {
        rtu::AnswerContext context;
        context.address = quint8(e.address);
        a = rtu::assessAnswer(frame, event.length, context, rtu::Input::Ended);
    }
    e.status = statusOf(a.verdict);
    if (e.status == ObservedStatus::Ok || e.status == ObservedStatus::Exception)
        e.answerPdu = QByteArray(reinterpret_cast<const char *>(pdu), int(pduLength));
    if (e.status == ObservedStatus::OtherAddress) {
        e.answerAddress = frame[0];
    } else if (e.status == ObservedStatus::Exception) {
        e.exceptionCode = a.exceptionCode;
    } else if (e.status == ObservedStatus::Ok) {
        readAnswer(e, model, pdu, pduLength);
    }
    close(e, &timing);
}

void ExchangeLog::countRequest(int address, qint64 startUs)
{
    AddressCounts &counts = byAddress[address];
    ++counts.requests;
    if (counts.firstRequestUs < 0)
        counts.firstRequestUs = startUs;
    counts.lastRequestUs = startUs;
}

void ExchangeLog::finish(qint64 nowUs)
{
    if (open && nowUs - pendingTiming.endUs >= AnswerWaitUs) {
        close(pending, nullptr);
    } else if (open) {
        // Cut off: neither answered nor missing, so not a request of the run either.
        AddressCounts &counts = byAddress[pending.address];
        --counts.requests;
        if (counts.requests == 0)
            counts.firstRequestUs = counts.lastRequestUs = -1;
    }
    open = false;
}

QString summaryLine(int address, const AddressCounts &c)
{
    QString text = address == 0 ? Text::tr("broadcasts and noise between exchanges")
                                : Text::tr("address %1").arg(address);
    text += Text::tr(": %1 requests, %2 answers, %3 missing, %4 bad CRC, %5 exceptions, "
                     "%6 other address, %7 skipped bytes")
                .arg(c.requests)
                .arg(c.answers)
                .arg(c.missing)
                .arg(c.badCrc)
                .arg(c.exceptions)
                .arg(c.otherAddress)
                .arg(c.skippedBytes);
    if (c.unasked > 0)
        text += Text::tr(", %1 unasked answers").arg(c.unasked);
    if (!c.turnaroundsMs.isEmpty()) {
        const auto [low, high] =
            std::minmax_element(c.turnaroundsMs.begin(), c.turnaroundsMs.end());
        text += Text::tr("; turnaround min %1 / median %2 / max %3 ms")
                    .arg(*low, 0, 'f', 1)
                    .arg(median(c.turnaroundsMs), 0, 'f', 1)
                    .arg(*high, 0, 'f', 1);
    }
    if (c.hiddenTurnarounds > 0)
        text +=
            Text::tr("; %1 turnarounds hidden by the adapter's latency").arg(c.hiddenTurnarounds);
    if (c.requests > 1 && c.lastRequestUs > c.firstRequestUs) {
        const double seconds = double(c.lastRequestUs - c.firstRequestUs) / 1e6;
        text += Text::tr("; %1 polls/s").arg(double(c.requests - 1) / seconds, 0, 'f', 1);
    }
    return text;
}

} // namespace cli
