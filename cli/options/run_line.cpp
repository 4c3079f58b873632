/*
 * Gathers a run's settings as key=value pairs in a fixed order and joins them with single spaces,
 * leaving out the pairs that do not apply.
 */
#include "cli/options/run_line.h"

#include "device/line_values.h"
#include "link/latency_timer.h"
#include "zemra_version.h"

#include <QStringList>

namespace cli {

namespace {

// A value as one word: a port named with a space or comma keeps its place.
QString word(QString value)
{
    // The value is a copy because replace edits in place: "my port,1" becomes "my_port_1".
    return value.replace(QLatin1Char(' '), QLatin1Char('_'))
        .replace(QLatin1Char(','), QLatin1Char('_'));
}

} // namespace

QString runLineText(const Options &o)
{
    QStringList pairs;
    pairs << QStringLiteral("model=") + QString::fromUtf8(modelName(o.model));
    // With several addresses no single one describes the run, so the pair is left out.
    if (o.command == Command::Watch && o.addresses.size() == 1)
        pairs << QStringLiteral("address=%1").arg(o.addresses.first());
    // Unless the speed is automatic, bauds must hold at least one entry.
    pairs << (o.baudAuto ? QStringLiteral("baud=auto")
                         : QStringLiteral("baud=%1").arg(o.bauds.first()));
    pairs << QStringLiteral("parity=") + parityName(o.parity);
    pairs << QStringLiteral("stop_bits=%1").arg(o.stopBitCount());
    pairs << QStringLiteral("port=") + word(o.port);
    // Without a latency value the pair is left out, not written empty.
    if (const auto latency = lowlatency::latencyTimerMs(o.port, lowlatency::sysfsRoot()))
        pairs << QStringLiteral("latency_ms=%1").arg(*latency);
    if (o.command == Command::Watch)
        pairs << QStringLiteral("interval_ms=%1").arg(o.intervalMs);
    pairs << QStringLiteral("version=" ZEMRA_VERSION);
    return pairs.join(QLatin1Char(' '));
}

} // namespace cli
