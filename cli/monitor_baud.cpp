// --baud auto: which line setting a bus runs at, from what each setting heard.

#include "monitor.h"
#include "options.h"

namespace cli {

QVector<HeardSetting> autoSettings()
{
    // At each speed the device's factory framing first (no parity, two stop bits), then the
    // other framings a device can be given.
    constexpr struct
    {
        int parity;
        int stopBits;
    } framings[] = {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}};
    QVector<HeardSetting> settings;
    for (const qint32 baud : deviceSpeeds()) {
        for (const auto &f : framings) {
            HeardSetting s;
            s.baud = baud;
            s.parityIndex = f.parity;
            s.stopBitsIndex = f.stopBits;
            settings << s;
        }
    }
    return settings;
}

std::optional<int> chooseSetting(const QVector<HeardSetting> &heard)
{
    std::optional<int> best;
    for (int i = 0; i < heard.size(); ++i) {
        const HeardSetting &h = heard[i];
        if (h.refused || h.frames == 0)
            continue;
        if (!best) {
            best = i;
            continue;
        }
        const HeardSetting &b = heard[*best];
        const qint64 noise = h.skippedBytes + h.badCrc;
        const qint64 bestNoise = b.skippedBytes + b.badCrc;
        if (h.frames > b.frames || (h.frames == b.frames && noise < bestNoise))
            best = i;
    }
    return best;
}

bool heardClearly(const HeardSetting &heard)
{
    // Listening may begin inside a frame: a few bytes of it are skipped, no more.
    return !heard.refused && heard.frames >= 3 && heard.badCrc == 0 &&
           heard.skippedBytes < qint64(rtu::MaxFrameLength);
}

} // namespace cli
