// watch: the window's work mode on a terminal. Each device on the line is polled in turn,
// one request per interval, the next request chosen by the window's poll decision; every
// answer is one CSV line, flushed at once.

#include "commands.h"

#include "device/poll_decision.h"
#include "text.h"

#include <QDateTime>
#include <QFile>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace cli {

namespace {

// One device's poll state and counts.
struct Device
{
    int address = 1;
    // Starts with the coordinates; after each exchange runWatch() puts the following request here,
    // so each device keeps its own cycle between its turns.
    PollRequest next = ReadCoordinates;
    qint64 packets = 0;
    std::array<qint64, AnswerStatusCount> byStatus{};
    std::optional<bool> captured;
};

// Sleeps until the clock reaches untilNs, or a stop signal comes.
void sleepUntil(const QElapsedTimer &clock, qint64 untilNs)
{
    // A signal makes nanosleep return early with an error; the loop then sees the stop request, or
    // works out what is left from the clock and sleeps again.
    while (!stopRequested()) {
        const qint64 left = untilNs - clock.nsecsElapsed();
        if (left <= 0)
            return;
        // nanosleep takes a nanosecond part below one second only: 1'250'000'000 becomes 1 s and
        // 250'000'000 ns.
        const timespec wait{time_t(left / 1'000'000'000), long(left % 1'000'000'000)};
        if (::nanosleep(&wait, nullptr) == 0)
            return;
    }
}

QString summary(const Device &device, bool withAddress)
{
    qint64 errors = 0;
    QStringList kinds;
    for (int s = 0; s < AnswerStatusCount; ++s) {
        const auto status = AnswerStatus(s);
        const qint64 n = device.byStatus[std::size_t(s)];
        // Ok is not an error and kinds that never came are left out, so a run without errors gets
        // no brackets.
        if (status == AnswerStatus::Ok || n == 0)
            continue;
        errors += n;
        kinds << QStringLiteral("%1 %2").arg(statusWords(status)).arg(n);
    }
    QString text = Text::tr("%1 packets, %2 errors").arg(device.packets).arg(errors);
    if (!kinds.isEmpty())
        text += QStringLiteral(" (") + kinds.join(QStringLiteral(", ")) + QLatin1Char(')');
    return withAddress ? Text::tr("address %1: %2").arg(device.address).arg(text) : text;
}

} // namespace

int runWatch(Line &line, const Options &options)
{
    std::FILE *out = stdout;
    if (!options.csvPath.isEmpty()) {
        out = std::fopen(QFile::encodeName(options.csvPath).constData(), "w");
        if (out == nullptr) {
            tell(Text::tr("--csv: cannot write %1: %2")
                     .arg(options.csvPath, QString::fromLocal8Bit(std::strerror(errno))));
            return ExitUsage;
        }
    }
    // Decides the address column in both the header and the rows, which must agree.
    const bool several = options.addresses.size() > 1;
    std::fputs(several ? "time,address,absolute,relative,ref,captured,status\n"
                       : "time,absolute,relative,ref,captured,status\n",
               out);
    std::fflush(out);

    QVector<Device> devices;
    for (const int address : options.addresses) {
        Device device;
        device.address = address;
        devices << device;
    }

    QElapsedTimer clock;
    clock.start();
    // Widened before the multiplication: 3000 ms is 3'000'000'000 ns, too much for a 32-bit int.
    const qint64 intervalNs = qint64(options.intervalMs) * 1'000'000;
    qint64 polls = 0;
    bool answered = false;
    // Takes the devices round robin; the list must hold at least one, for the index and the
    // remainder.
    for (int turn = 0; !stopRequested(); turn = (turn + 1) % devices.size()) {
        // The count covers all devices together: 5 with two addresses gives the first 3 polls and
        // the second 2.
        if (options.count && polls >= *options.count)
            break;
        // Each poll is due at a multiple of the interval from the start, so delays don't add up:
        // at 200 ms the third is due at 400 ms, and one already late goes out at once.
        sleepUntil(clock, polls * intervalNs);
        if (stopRequested())
            break;
        Device &device = devices[turn];
        line.setAddress(quint8(device.address));
        const PollRequest request = device.next;
        // As in the window, the device has the whole interval to answer.
        const qint64 intervalUs = qint64(options.intervalMs) * 1000;
        const Judged answer = exchange(line, request, options.allowances, intervalUs);
        ++polls;
        ++device.packets;
        ++device.byStatus[std::size_t(answer.status)];
        answered = answered || answer.status == AnswerStatus::Ok;

        // Columns that this request does not fill stay empty, so that each row has as many fields
        // as the header.
        QString absolute, relative, ref, captured;
        if (answer.status == AnswerStatus::Ok && request == ReadCoordinates) {
            const Coordinates c = decodeCoordinates(options.model, answer.pdu.data());
            absolute = QString::number(c.absolute);
            relative = QString::number(c.relative);
            ref = QString::number(c.lastRefMark);
        } else if (answer.status == AnswerStatus::Ok && request == ReadRefMarkState) {
            captured =
                refMarkCaptured(answer.pdu.data()) ? QStringLiteral("yes") : QStringLiteral("no");
        }
        // Any other status, even one that isn't Ok, counts as Framed: ЗЕМРА-А then moves from the
        // coordinates to the mark state, while Missing makes it read the coordinates again.
        const AnswerOutcome outcome = answer.status == AnswerStatus::NoAnswer ||
                                              answer.status == AnswerStatus::BadCrc ||
                                              answer.status == AnswerStatus::OtherAddress
                                          ? AnswerOutcome::Missing
                                          : AnswerOutcome::Framed;
        device.next = nextPollRequest(request, outcome, NoRequest, options.model);

        QStringList fields;
        fields << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        if (several)
            fields << QString::number(device.address);
        fields << absolute << relative << ref << captured << statusText(answer);
        std::fputs((fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8().constData(), out);
        std::fflush(out);
    }
    // stdout was not opened here and stays open.
    if (out != stdout)
        std::fclose(out);

    for (const Device &device : devices)
        tell(summary(device, several));
    return answered ? ExitOk : ExitNoAnswer;
}

} // namespace cli
