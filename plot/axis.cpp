/*
 * Turns a data range into an axis: a step, a range and the tick positions, with the labels to
 * match. niceAxis and timeAxis each settle the step first and then hand range and step to ticksOn.
 * The step kept in the Axis is what tickLabel and timeLabel later use to choose their precision.
 */
#include "axis.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace plot {

double niceStep(double span, int maxTicks)
{
    // Written as a negation so that a NaN span, for which every comparison is false, is caught
    // here too.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / std::max(1, maxTicks);
    // For a span of 860 and 6 ticks raw is 143.3 and power 100: 100 is too small, 200 is taken.
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (;;) {
        for (const double m : {1.0, 2.0, 5.0}) {
            if (m * power >= raw * (1 - 1e-12))
                return m * power;
        }
        power *= 10;
    }
}

namespace {

std::vector<double> ticksOn(double lo, double hi, double step)
{
    std::vector<double> ticks;
    // Each tick is computed from the first one, so rounding errors don't add up along the axis.
    // The small tolerances keep a tick that falls on lo or hi.
    const double first = std::ceil(lo / step - 1e-9) * step;
    for (double t = first; t <= hi + step * 1e-9; t = first + step * double(ticks.size()))
        ticks.push_back(t);
    return ticks;
}

} // namespace

Axis niceAxis(double dataLo, double dataHi, int maxTicks)
{
    // A caller that found no data can pass its untouched infinities and gets the range 0 to 1.
    if (!std::isfinite(dataLo) || !std::isfinite(dataHi) || dataLo > dataHi) {
        dataLo = 0;
        dataHi = 1;
    }
    if (dataLo == dataHi) {
        // A lone 500 becomes 495 to 505; values up to 100 in size get 1 on either side.
        const double half = std::max(1.0, std::abs(dataLo) * 0.01);
        dataLo -= half;
        dataHi += half;
    }
    Axis axis;
    axis.step = niceStep(dataHi - dataLo, maxTicks);
    // Whole steps outward, so that the extremes lie inside the frame, not on a rounding edge.
    axis.lo = std::min(dataLo, std::floor(dataLo / axis.step) * axis.step);
    axis.hi = std::max(dataHi, std::ceil(dataHi / axis.step) * axis.step);
    // floor and ceil can take more steps than asked for; one more step is the most.
    axis.ticks = ticksOn(axis.lo, axis.hi, axis.step);
    return axis;
}

Axis timeAxis(double loMs, double hiMs, int maxTicks)
{
    if (!std::isfinite(loMs) || !std::isfinite(hiMs) || loMs > hiMs)
        loMs = hiMs = 0;
    if (loMs == hiMs) {
        loMs -= 500;
        hiMs += 500;
    }
    static constexpr std::array<double, 25> steps{
        1,    2,    5,    10,    20,    50,    100,   200,    500,    1e3,    2e3,     5e3,    10e3,
        15e3, 30e3, 60e3, 120e3, 300e3, 600e3, 900e3, 1800e3, 3600e3, 7200e3, 10800e3, 21600e3};
    Axis axis;
    axis.lo = loMs;
    axis.hi = hiMs;
    const double span = hiMs - loMs;
    axis.step = steps.back();
    for (const double s : steps) {
        if (span / s <= std::max(1, maxTicks)) {
            axis.step = s;
            break;
        }
    }
    // Reached when even six-hour steps are too many: 240 hours with 8 ticks give a step of 50
    // hours.
    if (span / axis.step > std::max(1, maxTicks))
        axis.step = niceStep(span / 3600e3, maxTicks) * 3600e3; // days of hours
    axis.ticks = ticksOn(loMs, hiMs, axis.step);
    return axis;
}

QString tickLabel(double value, double step)
{
    // A step of 0.05 gives 1.3, rounded up to 2 decimals. The tolerance stops a logarithm a hair
    // above a whole number from adding a decimal.
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    if (std::abs(value) < step * 1e-6)
        value = 0; // no "-0" from a sum that missed zero by a hair
    return QString::number(value, 'f', decimals);
}

QString timeLabel(double ms, double stepMs)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
    if (stepMs < 1000)
        return time.toString(QStringLiteral("HH:mm:ss.zzz"));
    if (stepMs < 60e3)
        return time.toString(QStringLiteral("HH:mm:ss"));
    return time.toString(QStringLiteral("HH:mm"));
}

} // namespace plot
