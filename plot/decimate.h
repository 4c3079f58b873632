#pragma once

// Min/max decimation, as an oscilloscope's peak detect: of the points that fall into one
// pixel column the first, the lowest, the highest and the last are kept, in their order, so
// a one-sample jump among a million points is still drawn.

#include <cmath>
#include <limits>
#include <vector>

namespace plot {

struct Point
{
    double x = 0;
    double y = 0;
};

// A point whose y is NaN: no data there (the device was silent); the line breaks.
constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
inline bool isGap(const Point &p)
{
    return std::isnan(p.y);
}

// points in ascending x; columns over [x0, x1] (points outside fall into the end columns).
// Keeps at most four points per column and run, and one gap point for each run of gaps.
std::vector<Point> decimate(const std::vector<Point> &points, double x0, double x1, int columns);

} // namespace plot
