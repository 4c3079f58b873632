/*
 * Builds the SVG text of a line chart, a strip chart and a histogram. In each builder an Axis
 * fixes the range and ticks, Scale objects turn data into frame pixels, and small functions return
 * fragments that are joined at the end. SVG paints in document order, so the order of that join
 * decides what lies on top. The opening tag is left unfinished by its helper, because each builder
 * appends its own data attributes and the closing bracket. No state is kept between calls.
 */
#include "svg_plot.h"

#include "axis.h"

#include <algorithm>
#include <cmath>

namespace plot {

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

namespace {

// A coordinate to a tenth of a pixel, which keeps long paths short. The 'f' format gives no
// exponent, and QString::number uses a decimal point whatever the locale.
QString num(double v)
{
    return QString::number(v, 'f', 1);
}

// Maps data to the frame's pixels.
struct Scale
{
    // lo and hi must differ, since the mapping divides by their distance. from may be larger than
    // to, which turns the direction round: with 0 to 10 mapped onto 210 to 12, the value 5 lands
    // at 210 - 99 = 111.
    double lo, hi, from, to;
    double operator()(double v) const { return from + (v - lo) / (hi - lo) * (to - from); }
};

// Returns the tag without its closing bracket; the caller must add its attributes and the bracket.
// viewBox and size are the same numbers, so one user unit is one pixel at the natural size.
QString svgOpen(const QString &id, const Frame &f, const QString &kind)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"%1\" class=\"plot %2\" "
                          "viewBox=\"0 0 %3 %4\" width=\"%3\" height=\"%4\" "
                          "font-family=\"sans-serif\" font-size=\"11\"")
        .arg(escaped(id), kind)
        .arg(f.width)
        .arg(f.height);
}

QString frameRect(const Frame &f)
{
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"none\" "
                          "stroke=\"#888\"/>")
        .arg(f.left)
        .arg(f.top)
        .arg(f.plotWidth())
        .arg(f.plotHeight());
}

// The time axis's ticks and labels along the bottom.
QString timeTicks(const Axis &axis, const Scale &x, const Frame &f)
{
    QString out;
    const int bottom = f.top + f.plotHeight();
    for (const double t : axis.ticks) {
        const QString px = num(x(t));
        // A grid line over the full plot height; the label goes 16 pixels below it, into the
        // frame's bottom margin.
        out += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#ddd\"/>")
                   .arg(px)
                   .arg(f.top)
                   .arg(bottom);
        out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>")
                   .arg(px)
                   .arg(bottom + 16)
                   .arg(timeLabel(t, axis.step));
    }
    return out;
}

// Horizontal grid lines with their numbers, right-aligned to end 4 pixels left of the frame. The
// step goes along with the value so that the labels on an axis share their number of decimals.
QString valueTicks(const Axis &axis, const Scale &y, const Frame &f)
{
    QString out;
    for (const double v : axis.ticks) {
        const QString py = num(y(v));
        out += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#ddd\"/>")
                   .arg(f.left)
                   .arg(py)
                   .arg(f.left + f.plotWidth());
        out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" "
                              "dominant-baseline=\"middle\">%3</text>")
                   .arg(f.left - 4)
                   .arg(py)
                   .arg(tickLabel(v, axis.step));
    }
    return out;
}

// The bands under the data, clipped to the frame, each with its times for a reader.
QString bandRects(const std::vector<Band> &bands, const Scale &x, const Frame &f)
{
    QString out;
    const double left = f.left;
    const double right = f.left + f.plotWidth();
    for (const Band &b : bands) {
        // A band that begins before the axis or ends after it is cut at the frame's edge.
        const double x0 = std::clamp(x(b.from), left, right);
        const double x1 = std::clamp(x(b.to), left, right);
        // At least a pixel, so that a short outage on a long axis still shows.
        const double width = std::max(1.0, x1 - x0);
        // data-from and data-to keep the band's own times in whole milliseconds, not the clipped
        // ones. The left edge is pulled back where the minimum width would cross the frame: with
        // right at 846 and x0 also 846, the one-pixel band is drawn at 845.
        out += QStringLiteral("<rect class=\"band\" data-from=\"%1\" data-to=\"%2\" x=\"%3\" "
                              "y=\"%4\" width=\"%5\" height=\"%6\" fill=\"#9aa0a6\" "
                              "fill-opacity=\"0.35\"><title>%7</title></rect>")
                   .arg(qint64(b.from))
                   .arg(qint64(b.to))
                   .arg(num(std::min(x0, right - width)), QString::number(f.top))
                   .arg(num(width))
                   .arg(f.plotHeight())
                   .arg(escaped(b.label));
    }
    return out;
}

// The values a series gives, gaps left out: their count and their range.
struct Extent
{
    // The range starts inside out, so the first value taken replaces both ends. take() may be
    // called repeatedly and widens the same range.
    double lo = INFINITY;
    double hi = -INFINITY;
    std::size_t count = 0;

    void take(const std::vector<Point> &points)
    {
        for (const Point &p : points) {
            // The skip matters for the count: a NaN compares false, so it would leave lo and hi
            // alone but still be counted.
            if (isGap(p))
                continue;
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
            ++count;
        }
    }
};

// One series as a path, decimated to the frame's columns and broken at its gaps; a lone point
// drawn as a dot. Counts the points it drew.
QString seriesPath(const Series &s, const Axis &xAxis, const Scale &x, const Scale &y,
                   const Frame &f, std::size_t *drawn)
{
    // One column per pixel of plot width: the default frame has 860 - 86 - 14 = 760, so an
    // unbroken series is cut to at most 3040 points.
    const std::vector<Point> kept = decimate(s.points, xAxis.lo, xAxis.hi, f.plotWidth());
    QString d;
    // Whether the path has a point to continue from. A gap lifts the pen, and the next point then
    // starts a new subpath: A, B, gap, C, D becomes M L M L, with no line from B to C.
    bool pen = false;
    std::size_t count = 0;
    for (const Point &p : kept) {
        if (isGap(p)) {
            pen = false;
            continue;
        }
        d += (pen ? QStringLiteral("L") : QStringLiteral("M")) + num(x(p.x)) + QLatin1Char(',') +
             num(y(p.y));
        pen = true;
        ++count;
    }
    *drawn += count;
    // Counted from the undecimated points, so data-points says what was given and data-drawn what
    // was left after decimation.
    Extent given;
    given.take(s.points);
    QString out = QStringLiteral("<path data-series=\"%1\" data-points=\"%2\" data-drawn=\"%3\" "
                                 "fill=\"none\" stroke=\"%4\" stroke-width=\"1.2\" "
                                 "stroke-linejoin=\"round\" d=\"%5\"/>")
                      .arg(escaped(s.name))
                      .arg(given.count)
                      .arg(count)
                      .arg(s.color, d);
    // A lone point draws no line: a dot shows it.
    if (count == 1)
        out += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2\" fill=\"%3\"/>")
                   .arg(num(x(kept.front().x)), num(y(kept.front().y)), s.color);
    return out;
}

// Each mark a dashed line down to the axis and a ring at its value, its label as the title.
QString markRings(const std::vector<Mark> &marks, const Scale &x, const Scale &y, const Frame &f)
{
    QString out;
    for (const Mark &m : marks) {
        // The dashed line starts at the ring's centre and ends at the frame's bottom. The ring is
        // unfilled, so the trace stays visible through it.
        out += QStringLiteral("<g class=\"mark\"><line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" "
                              "stroke=\"#c00\" stroke-dasharray=\"3,2\"/><circle cx=\"%1\" "
                              "cy=\"%2\" r=\"5\" fill=\"none\" stroke=\"#c00\" "
                              "stroke-width=\"1.5\"><title>%4</title></circle></g>")
                   .arg(num(x(m.x)), num(y(m.y)))
                   .arg(f.top + f.plotHeight())
                   .arg(escaped(m.label));
    }
    return out;
}

// The series' names and colours in a row along the frame's top.
QString legend(const std::vector<Series> &series, const Frame &f)
{
    QString out;
    int lx = f.left + 8;
    for (const Series &s : series) {
        out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"12\" height=\"3\" fill=\"%3\"/>"
                              "<text x=\"%4\" y=\"%5\">%6</text>")
                   .arg(lx)
                   .arg(f.top + 8)
                   .arg(s.color)
                   .arg(lx + 16)
                   .arg(f.top + 12)
                   .arg(escaped(s.name));
        // The text's width is estimated at 7 pixels a character, as nothing here measures fonts.
        // The 24 is the 16 pixels before the text plus 8 of space after it, so a name of five
        // characters advances by 59.
        lx += 24 + int(s.name.size()) * 7;
    }
    return out;
}

} // namespace

QString lineChartSvg(const LineChart &chart)
{
    const Frame &f = chart.frame;
    // One range over the whole set of series, since they share a single value axis.
    Extent values;
    for (const Series &s : chart.series)
        values.take(s.points);
    const Axis yAxis = niceAxis(values.lo, values.hi, 6);
    const Axis xAxis = timeAxis(chart.xLo, chart.xHi, 8);
    const Scale x{xAxis.lo, xAxis.hi, double(f.left), double(f.left + f.plotWidth())};
    // SVG's y grows downwards, so the low end of the axis maps to the frame's bottom and the high
    // end to its top.
    const Scale y{yAxis.lo, yAxis.hi, double(f.top + f.plotHeight()), double(f.top)};
    QString paths;
    // The paths are built before the opening tag because that tag carries the number of points
    // they drew.
    std::size_t drawn = 0;
    for (const Series &s : chart.series)
        paths += seriesPath(s, xAxis, x, y, f, &drawn);
    // Bands and grid lines come before the traces so that they lie underneath; marks and the
    // legend come last and stay on top.
    return svgOpen(chart.id, f, QStringLiteral("line-chart")) +
           QStringLiteral(" data-points=\"%1\" data-drawn=\"%2\" data-marks=\"%3\" "
                          "data-bands=\"%4\">")
               .arg(values.count)
               .arg(drawn)
               .arg(chart.marks.size())
               .arg(chart.bands.size()) +
           frameRect(f) + bandRects(chart.bands, x, f) + valueTicks(yAxis, y, f) +
           timeTicks(xAxis, x, f) + paths + markRings(chart.marks, x, y, f) +
           legend(chart.series, f) + QStringLiteral("</svg>");
}

QString stripChartSvg(const StripChart &chart)
{
    // A copy, because the height is worked out from the number of lanes and the given one is
    // ignored.
    Frame f = chart.frame;
    const int laneHeight = 18;
    // Three lanes with the default margins give 12 + 30 + 54 = 96 pixels. Without lanes the room
    // of one is kept, so the frame does not collapse.
    f.height = f.top + f.bottom + laneHeight * int(std::max<std::size_t>(1, chart.lanes.size()));
    const Axis xAxis = timeAxis(chart.xLo, chart.xHi, 8);
    const Scale x{xAxis.lo, xAxis.hi, double(f.left), double(f.left + f.plotWidth())};
    const int columns = f.plotWidth();
    QString body;
    std::size_t events = 0;
    for (std::size_t lane = 0; lane < chart.lanes.size(); ++lane) {
        const Lane &l = chart.lanes[lane];
        // One flag per pixel column: events that share a column merge, which bounds the rectangles
        // by the width and not by the number of events.
        std::vector<bool> hit(std::size_t(columns), false);
        for (const double t : l.xs) {
            // An event exactly at the axis's end computes to index columns, one too many, and is
            // put into the last column. Events outside the axis land in the end columns too.
            const int c = std::clamp(int(std::floor(x(t) - f.left)), 0, columns - 1);
            hit[std::size_t(c)] = true;
        }
        // Counts the events given, before any merging into columns.
        events += l.xs.size();
        const int top = f.top + int(lane) * laneHeight;
        QString rects;
        int runs = 0;
        // Joins neighbouring hit columns into one rectangle: hits at 3, 4, 5 and 9 give two, of
        // widths 3 and 1. The body moves c itself, by one over an empty column or to the end of a
        // run.
        for (int c = 0; c < columns;) {
            if (!hit[std::size_t(c)]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < columns && hit[std::size_t(end)])
                ++end;
            // Three pixels stay free above and below, so bars in adjacent lanes do not touch.
            rects += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
                         .arg(f.left + c)
                         .arg(top + 3)
                         .arg(end - c)
                         .arg(laneHeight - 6);
            ++runs;
            c = end;
        }
        body += QStringLiteral("<g data-lane=\"%1\" data-events=\"%2\" data-runs=\"%3\" "
                               "fill=\"%4\">%5</g>")
                    .arg(escaped(l.name))
                    .arg(l.xs.size())
                    .arg(runs)
                    .arg(l.color, rects);
        body += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" "
                               "dominant-baseline=\"middle\">%3</text>")
                    .arg(f.left - 4)
                    .arg(top + laneHeight / 2)
                    .arg(escaped(l.name));
    }
    // The bands are painted before the lanes, so the event bars remain visible over them.
    return svgOpen(chart.id, f, QStringLiteral("strip-chart")) +
           QStringLiteral(" data-events=\"%1\" data-bands=\"%2\">")
               .arg(events)
               .arg(chart.bands.size()) +
           frameRect(f) + bandRects(chart.bands, x, f) + timeTicks(xAxis, x, f) + body +
           QStringLiteral("</svg>");
}

QString histogramSvg(const Histogram &histogram)
{
    const Frame &f = histogram.frame;
    // Starting from 0 keeps the axis anchored at zero, so values below it do not extend the range.
    double hi = 0;
    for (const double v : histogram.values)
        hi = std::max(hi, v);
    // Lines count towards the range as well, so one beyond the largest value still falls inside
    // the frame.
    for (const Mark &m : histogram.lines)
        hi = std::max(hi, m.x);
    // With nothing above zero the axis runs to 1, as a range of no width could not be scaled.
    const Axis xAxis = niceAxis(0, hi > 0 ? hi : 1, 8);
    const double binWidth = niceStep(xAxis.hi - xAxis.lo, 60);
    // The extra bin takes a value that equals the axis's end. For an axis of 0 to 100 the bin
    // width is 2, giving 50 + 1 bins, and the value 100 falls into index 50.
    const auto bins = std::size_t(std::ceil((xAxis.hi - xAxis.lo) / binWidth)) + 1;
    std::vector<std::size_t> counts(bins, 0);
    for (const double v : histogram.values) {
        // Negative values go into the first bin; the clamp comes before the conversion because a
        // negative double does not convert to an unsigned index.
        const auto b = std::min(bins - 1, std::size_t(std::max(0.0, (v - xAxis.lo) / binWidth)));
        ++counts[b];
    }
    const std::size_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    const Axis yAxis = niceAxis(0, double(std::max<std::size_t>(most, 1)), 5);
    // Scaled to the end of the last bin and not to the axis's end, or the extra bin would be drawn
    // outside the frame. In the example above it covers 0 to 102.
    const Scale x{xAxis.lo, xAxis.lo + binWidth * double(bins), double(f.left),
                  double(f.left + f.plotWidth())};
    const Scale y{yAxis.lo, yAxis.hi, double(f.top + f.plotHeight()), double(f.top)};
    QString body;
    for (std::size_t b = 0; b < bins; ++b) {
        if (counts[b] == 0)
            continue;
        const double x0 = x(xAxis.lo + binWidth * double(b));
        const double x1 = x(xAxis.lo + binWidth * double(b + 1));
        const double top = y(double(counts[b]));
        // Half a pixel is left between neighbouring bars, and a very narrow bar still gets half a
        // pixel of width.
        body += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" "
                               "fill=\"#4a7fb5\" data-count=\"%5\"/>")
                    .arg(num(x0), num(top), num(std::max(0.5, x1 - x0 - 0.5)),
                         num(f.top + f.plotHeight() - top))
                    .arg(counts[b]);
    }
    QString ticks = valueTicks(yAxis, y, f);
    // Labels only: vertical grid lines are left out here, unlike on the time axes.
    for (const double t : xAxis.ticks) {
        ticks += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>")
                     .arg(num(x(t)))
                     .arg(f.top + f.plotHeight() + 16)
                     .arg(tickLabel(t, xAxis.step));
    }
    // The title sits 12 pixels below the tick labels, so the two do not overlap.
    ticks += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>")
                 .arg(f.left + f.plotWidth())
                 .arg(f.top + f.plotHeight() + 28)
                 .arg(escaped(histogram.xTitle));
    int row = 0;
    for (const Mark &m : histogram.lines) {
        const QString px = num(x(m.x));
        // A label near the right edge goes to the left of its line, inside the frame.
        const bool leftOfLine = x(m.x) > f.left + 0.7 * f.plotWidth();
        // Each label goes 13 pixels lower than the one before, at 24, 37 and so on in the default
        // frame, so labels of lines close together stay readable.
        body += QStringLiteral("<g class=\"mark\"><line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" "
                               "stroke=\"#c00\" stroke-dasharray=\"4,3\"/><text x=\"%4\" "
                               "y=\"%5\" fill=\"#c00\" text-anchor=\"%6\">%7</text></g>")
                    .arg(px)
                    .arg(f.top)
                    .arg(f.top + f.plotHeight())
                    .arg(num(x(m.x) + (leftOfLine ? -3 : 3)))
                    .arg(f.top + 12 + 13 * row++)
                    .arg(leftOfLine ? QStringLiteral("end") : QStringLiteral("start"),
                         escaped(m.label));
    }
    return svgOpen(histogram.id, f, QStringLiteral("histogram")) +
           QStringLiteral(" data-values=\"%1\" data-bin=\"%2\">")
               .arg(histogram.values.size())
               .arg(binWidth) +
           frameRect(f) + ticks + body + QStringLiteral("</svg>");
}

} // namespace plot
