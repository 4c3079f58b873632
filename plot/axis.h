#pragma once

// An axis's range and ticks: steps of 1, 2 or 5 times a power of ten, and for time the steps
// a clock reads easily. The range always holds the data's extremes.

#include <QString>

#include <vector>

namespace plot {

struct Axis
{
    double lo = 0;
    double hi = 1;
    double step = 1;
    std::vector<double> ticks; // lo <= tick <= hi, step apart
};

// The smallest step of 1, 2 or 5 times a power of ten that cuts span into at most maxTicks.
double niceStep(double span, int maxTicks);
// An axis on whole steps around [dataLo, dataHi]; a single value gets a span around it.
Axis niceAxis(double dataLo, double dataHi, int maxTicks);
// The same for milliseconds since the epoch: ticks on whole milliseconds, seconds, minutes or
// hours; the range is the data's own (a run starts when it starts).
Axis timeAxis(double loMs, double hiMs, int maxTicks);

// A tick's number with as many decimals as the step needs: "0.5", "-200", "2000000000".
QString tickLabel(double value, double step);
// A time tick in UTC: "12:00:05.250" below a second's step, "12:00:05" below a minute's,
// "12:05" above.
QString timeLabel(double ms, double stepMs);

} // namespace plot
