// The words and numbers of the report as it writes them: escaped, in the locale, in UTC.

#include "cli/report/report_parts.h"

#include "cli/common/text.h"

#include <QDateTime>
#include <QLocale>

namespace cli {

// Double quotes are escaped too, so the result also fits inside a double-quoted attribute.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" UTC");
}

QString decimal(double value, int decimals)
{
    return QLocale().toString(value, 'f', decimals);
}

QString whole(qint64 value)
{
    return QLocale().toString(value);
}

// Escapes the text itself: callers pass it plain, or it would be escaped twice.
QString note(const QString &text)
{
    return QStringLiteral("<p class=\"note\">%1</p>").arg(esc(text));
}

QString moreRows(std::size_t rows)
{
    return rows > ListedRows ? note(Text::tr("... and %1 more.").arg(rows - ListedRows))
                             : QString();
}

QString durationText(qint64 ms)
{
    // Rounded before the unit is chosen, so 59500 ms becomes 60 s and reads "1 min", not "60 s".
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return Text::tr("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return seconds % 60 == 0 ? Text::tr("%1 min").arg(minutes)
                                 : Text::tr("%1 min %2 s").arg(minutes).arg(seconds % 60);
    // From an hour on, leftover seconds are dropped: 7530 s is "2 h 5 min".
    return Text::tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace cli
