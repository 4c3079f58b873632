#pragma once

// Plots as inline SVG: a line chart (min/max decimated), a strip of events by lane on the
// same time axis, and a histogram with lines drawn in. Each element carries data-*
// attributes with what it was given and what it drew, so that a test can read them back
// from a browser's DOM.

#include "decimate.h"

#include <QString>

#include <vector>

namespace plot {

struct Frame
{
    int width = 860;
    int height = 240;
    int left = 86; // room for the value labels
    int right = 14;
    int top = 12;
    int bottom = 30; // room for the time labels
    int plotWidth() const { return width - left - right; }
    int plotHeight() const { return height - top - bottom; }
};

struct Series
{
    QString name;  // data-series, and the legend
    QString color; // "#1f5fa8"
    std::vector<Point> points;
};

// A point or line to draw attention to: a jump on the trace, the median on a histogram.
struct Mark
{
    double x = 0;
    double y = 0;
    QString label;
};

// A stretch of the time axis shaded over the whole height: a time without data.
struct Band
{
    double from = 0;
    double to = 0;
    QString label; // its tooltip
};

struct LineChart
{
    QString id;
    std::vector<Series> series;
    std::vector<Mark> marks; // circled, with a line down to the time axis
    std::vector<Band> bands;
    double xLo = 0; // the time axis, milliseconds since the epoch
    double xHi = 0;
    Frame frame;
};
QString lineChartSvg(const LineChart &chart);

struct Lane
{
    QString name;
    QString color;
    std::vector<double> xs; // when each event happened
};

struct StripChart
{
    QString id;
    std::vector<Lane> lanes;
    std::vector<Band> bands;
    double xLo = 0;
    double xHi = 0;
    Frame frame;
};
QString stripChartSvg(const StripChart &chart);

struct Histogram
{
    QString id;
    std::vector<double> values;
    std::vector<Mark> lines; // vertical lines at x, labelled
    QString xTitle;          // "ms"
    Frame frame;
};
QString histogramSvg(const Histogram &histogram);

// Text for SVG and HTML: & < > " escaped.
QString escaped(const QString &text);

} // namespace plot
