#pragma once

#include <QString>

#include <array>
#include <optional>

class QLabel;

// A counter label's text, exactly as tr(format).arg(n) writes it ("Всего пакетов: 42"), kept
// up to date without touching the heap in the poll step.
//
// Building the text with arg() allocates a new string at every step, and the packet counter
// changes at every step. Here the text is rewritten in place in one of two buffers: the label
// shares the buffer it was last given, so the other one is free to write without a copy.
// Each buffer is allocated once, with room for any qint32.
class CounterText
{
public:
    // format holds the number's place as %1.
    explicit CounterText(const QString &format);

    // The text for n, as arg() writes it.
    const QString &text(qint32 n);

    // Sets the label to the text for n, unless it already shows n.
    void show(QLabel *label, qint32 n);

private:
    QString prefix;
    QString suffix;
    bool hasPlace = false; // a format without %1 shows no number, as arg() leaves it
    std::array<QString, 2> buffers;
    std::optional<qint32> shown;
};
