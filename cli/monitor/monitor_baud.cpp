// --baud auto: which line setting a bus runs at, from what each setting heard.

#include "cli/monitor/monitor.h"
#include "cli/options/options.h"

namespace cli {

namespace {

bool isFactory(const HeardSetting &s)
{
    return s.parity == Parity::None && s.stopBits == serial::StopBits::Two;
}

// Among intact hearings at one speed, which framing the evidence cannot argue with: the
// factory one, then no parity, then the earlier try.
int framingRank(const HeardSetting &s)
{
    return isFactory(s) ? 0 : s.parity == Parity::None ? 1 : 2;
}

// Whether the valid frames outnumber the damage heard with them: a frame or two that came
// through by luck, among the remains of many, tell of no setting.
bool outweighsDamage(const HeardSetting &s)
{
    // About the bytes a damaged poll request leaves.
    constexpr qint64 BytesPerDamagedFrame = 8;
    return s.frames >
           s.badCrc + qMax<qint64>(s.lineErrors, 0) + s.skippedBytes / BytesPerDamagedFrame;
}

} // namespace

void countHeard(HeardSetting &heard, const rtu::StreamEvent &event)
{
    const bool announced =
        rtu::frameLength(event.bytes, qint64(event.length), event.role) == qint64(event.length);
    if (event.kind == rtu::Verdict::Whole && announced)
        ++heard.frames;
    else if (event.kind == rtu::Verdict::BadCrc)
        ++heard.badCrc;
    else
        heard.skippedBytes += qint64(event.length);
}

QVector<HeardSetting> autoSettings()
{
    // A bus is likeliest at the factory framing: every speed at it comes first, so that any
    // of them is found within a second per speed. Then the framings a device can be given,
    // the common even parity first.
    using serial::StopBits;
    constexpr struct
    {
        Parity parity;
        StopBits stopBits;
    } framings[] = {{Parity::None, StopBits::Two}, {Parity::Even, StopBits::One},
                    {Parity::Odd, StopBits::One},  {Parity::None, StopBits::One},
                    {Parity::Even, StopBits::Two}, {Parity::Odd, StopBits::Two}};
    QVector<HeardSetting> settings;
    for (const auto &f : framings) {
        for (const qint32 baud : deviceSpeeds()) {
            HeardSetting s;
            s.baud = baud;
            s.parity = f.parity;
            s.stopBits = f.stopBits;
            settings << s;
        }
    }
    return settings;
}

bool heardIntact(const HeardSetting &heard)
{
    // Listening may begin inside a frame: a few bytes of it are skipped, no more.
    return !heard.refused && heard.frames > 0 && heard.badCrc == 0 && heard.lineErrors <= 0 &&
           heard.skippedBytes < qint64(rtu::MaxFrameLength);
}

std::optional<int> chooseSetting(const QVector<HeardSetting> &heard)
{
    std::optional<int> best;
    for (int i = 0; i < heard.size(); ++i) {
        const HeardSetting &h = heard[i];
        if (h.refused || !outweighsDamage(h))
            continue;
        if (!best) {
            best = i;
            continue;
        }
        const HeardSetting &b = heard[*best];
        const bool intact = heardIntact(h);
        if (intact != heardIntact(b)) {
            if (intact)
                best = i;
            continue;
        }
        if (intact && h.baud == b.baud) {
            if (framingRank(h) < framingRank(b))
                best = i;
            continue;
        }
        const qint64 noise = h.skippedBytes + h.badCrc + qMax<qint64>(h.lineErrors, 0);
        const qint64 bestNoise = b.skippedBytes + b.badCrc + qMax<qint64>(b.lineErrors, 0);
        if (h.frames > b.frames || (h.frames == b.frames && noise < bestNoise))
            best = i;
    }
    return best;
}

bool heardClearly(const HeardSetting &heard)
{
    return heardIntact(heard) && heard.frames >= 3;
}

bool parityToldApart(const QVector<HeardSetting> &heard, int chosen)
{
    const HeardSetting &c = heard[chosen];
    if (c.lineErrors >= 0)
        return true;
    for (const HeardSetting &h : heard) {
        if (h.baud == c.baud && h.parity != c.parity && !h.refused &&
            (h.frames > 0 || h.skippedBytes > 0 || h.badCrc > 0) && !heardIntact(h))
            return true;
    }
    return false;
}

} // namespace cli
