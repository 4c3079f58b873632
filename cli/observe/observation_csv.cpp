/*
 * Formats one observation as a CSV row, with a header for the same layout. csvHeader() and
 * csvRow() must agree on the columns and their order, since nothing checks one against the other.
 * A value the observation lacks becomes an empty field, which keeps the number of columns fixed
 * within a layout.
 */
#include "cli/observe/observation_csv.h"

#include <QDateTime>
#include <QStringList>

namespace cli {

namespace {

QString capturedText(const Observation &o)
{
    return o.captured ? (*o.captured ? QStringLiteral("yes") : QStringLiteral("no")) : QString();
}

} // namespace

QString turnaroundText(double ms)
{
    return QString::number(ms, 'f', 1);
}

double turnaroundAsWritten(double ms)
{
    // Rounds by way of the text, so that the result equals what the CSV shows: 1.26 becomes "1.3",
    // then 1.3.
    return turnaroundText(ms).toDouble();
}

QString functionHex(int function)
{
    static const char digits[] = "0123456789ABCDEF";
    // High digit first, from the low eight bits only: 16 gives "10", 3 gives "03".
    const char text[] = {digits[(function >> 4) & 0xF], digits[function & 0xF]};
    return QString::fromLatin1(text, 2);
}

QString isoTime(qint64 wallMs)
{
    // A busy line has hundreds of exchanges a second: the date and time down to the second
    // are formatted once a second, per thread (the terminal and a sink's writer format apart).
    thread_local qint64 second = -1;
    thread_local QString prefix;
    // 1700000000007 splits into second 1700000000 and, further down, 7 ms, which the three digit
    // steps pad to "007".
    const qint64 s = wallMs / 1000;
    if (s != second) {
        second = s;
        prefix = QDateTime::fromMSecsSinceEpoch(s * 1000, Qt::UTC)
                     .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss."));
    }
    const int ms = int(wallMs % 1000);
    QString text = prefix;
    text += QLatin1Char(char('0' + ms / 100));
    text += QLatin1Char(char('0' + ms / 10 % 10));
    text += QLatin1Char(char('0' + ms % 10));
    text += QLatin1Char('Z');
    return text;
}

QString monitorStatusText(const Observation &o)
{
    // The address is passed whatever the status, as statusText() uses it only for OtherAddress;
    // watch rows leave it out.
    return statusText(o.status, o.exceptionCode, o.answerAddress);
}

QString csvHeader(CsvLayout layout)
{
    switch (layout) {
    case CsvLayout::Watch:
        return QStringLiteral("time,absolute,relative,ref,captured,status");
    case CsvLayout::WatchSeveral:
        return QStringLiteral("time,address,absolute,relative,ref,captured,status");
    case CsvLayout::Monitor:
        break;
    }
    return QStringLiteral("time,address,function,request,absolute,relative,ref,captured,settings,"
                          "status,turnaround_ms");
}

QString csvRow(CsvLayout layout, const Observation &o)
{
    QStringList fields{isoTime(o.wallMs)};
    if (layout != CsvLayout::Watch)
        fields << QString::number(o.address);
    if (layout == CsvLayout::Monitor)
        fields << functionHex(o.function) << requestText(o.request);
    // Without coordinates three empty fields still go out, or the later columns would shift left.
    for (std::size_t i = 0; i < 3; ++i)
        fields << (o.coordinates ? QString::number((*o.coordinates)[i]) : QString());
    fields << capturedText(o);
    if (layout != CsvLayout::Monitor)
        return (fields << statusText(o.status, o.exceptionCode)).join(QLatin1Char(','));
    fields << o.settings << monitorStatusText(o)
           << (o.turnaroundMs ? turnaroundText(*o.turnaroundMs) : QString());
    return fields.join(QLatin1Char(','));
}

} // namespace cli
