/*
 * Thins a series in a single pass: the points are cut into stretches that share a pixel column and
 * hold no gap, and each stretch is reduced to its telling points. Ascending x is what keeps a
 * column's points together.
 */
#include "decimate.h"

#include <algorithm>
#include <array>

namespace plot {

std::vector<Point> decimate(const std::vector<Point> &points, double x0, double x1, int columns)
{
    std::vector<Point> kept;
    if (points.empty() || columns < 1)
        return kept;
    // An empty range gets width 1, so that columnOf never divides by zero.
    const double width = x1 > x0 ? (x1 - x0) / columns : 1;
    const auto columnOf = [&](double x) {
        return std::clamp(int(std::floor((x - x0) / width)), 0, columns - 1);
    };
    std::size_t i = 0;
    const std::size_t n = points.size();
    while (i < n) {
        if (isGap(points[i])) {
            if (kept.empty() || !isGap(kept.back()))
                kept.push_back(points[i]);
            ++i;
            continue;
        }
        // One column of one run: [i, j).
        const int column = columnOf(points[i].x);
        std::size_t j = i;
        std::size_t lowest = i;
        std::size_t highest = i;
        while (j < n && !isGap(points[j]) && columnOf(points[j].x) == column) {
            if (points[j].y < points[lowest].y)
                lowest = j;
            if (points[j].y > points[highest].y)
                highest = j;
            ++j;
        }
        // Sorting the indexes restores the order of the points and puts duplicates side by side:
        // 10, 12, 10, 12 becomes 10, 10, 12, 12, and two points are kept.
        std::array<std::size_t, 4> picks{i, lowest, highest, j - 1};
        std::sort(picks.begin(), picks.end());
        for (std::size_t k = 0; k < picks.size(); ++k) {
            if (k == 0 || picks[k] != picks[k - 1])
                kept.push_back(points[picks[k]]);
        }
        i = j;
    }
    return kept;
}

} // namespace plot
