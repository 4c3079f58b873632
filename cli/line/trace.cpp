/*
 * Formats bytes as uppercase hex, so 1, 10, 255 give 01 0A FF; no bytes give empty text.
 */
#include "cli/line/trace.h"

namespace cli {

QString hex(const quint8 *bytes, qint64 n)
{
    QString text;
    for (qint64 i = 0; i < n; ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

} // namespace cli
