#include "app/countertext.h"

#include <QLabel>

#include <limits>

namespace {

// "-2147483648": the longest number a qint32 counter can show.
constexpr int MaxDigits = std::numeric_limits<qint32>::digits10 + 2;

} // namespace

CounterText::CounterText(const QString &format)
{
    const int place = format.indexOf(QLatin1String("%1"));
    hasPlace = place >= 0;
    prefix = hasPlace ? format.left(place) : format;
    suffix = hasPlace ? format.mid(place + 2) : QString();
    for (QString &buffer : buffers)
        buffer.reserve(prefix.size() + MaxDigits + suffix.size());
}

const QString &CounterText::text(qint32 n)
{
    // The buffer the label does not share; should both be shared (the caller kept a copy),
    // writing detaches one, which is correct, only not free.
    QString &buffer = buffers[0].isDetached() ? buffers[0] : buffers[1];
    if (!hasPlace) {
        buffer = prefix;
        return buffer;
    }

    // The digits, last first; as arg() writes a number: a minus sign, no group separators.
    std::array<QChar, MaxDigits> digits;
    int count = 0;
    qint64 magnitude = n < 0 ? -qint64(n) : qint64(n);
    do {
        digits[count++] = QChar('0' + int(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0)
        digits[count++] = QChar('-');

    // Within the reserved room: resize() neither allocates nor frees.
    buffer.resize(prefix.size() + count + suffix.size());
    QChar *out = buffer.data();
    out = std::copy(prefix.cbegin(), prefix.cend(), out);
    out = std::reverse_copy(digits.cbegin(), digits.cbegin() + count, out);
    std::copy(suffix.cbegin(), suffix.cend(), out);
    return buffer;
}

void CounterText::show(QLabel *label, qint32 n)
{
    if (shown == n)
        return;
    label->setText(text(n));
    shown = n;
}
