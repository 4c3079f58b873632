// The report's plot library: the ticks' choice, the decimation's invariants and the frame
// that holds the data's extremes, over tables of awkward inputs.

#include "plot/axis.h"
#include "plot/decimate.h"
#include "plot/svg_plot.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

using plot::Point;

// Lets the vector travel through QTest::addColumn and QFETCH, which hold a table's cells by
// metatype; the macro has to stay at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(std::vector<Point>)

namespace {

// Divides the step by the power of ten at or below it and looks for 1, 2 or 5 in what is left:
// 0.05 / 0.01 gives 5. A zero or negative step ends in NaN, which matches none of the three, so
// the answer is false.
bool isOneTwoFive(double step)
{
    // The 1e-12 lifts a logarithm that comes out a hair under a whole number. Without it a step of
    // 1000 could floor to 2 instead of 3 and leave a mantissa of 10, which would be refused.
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-12));
    for (const double m : {1.0, 2.0, 5.0})
        if (std::abs(mantissa - m) < 1e-9)
            return true;
    return false;
}

std::vector<Point> series(std::initializer_list<double> ys)
{
    std::vector<Point> points;
    // The size before the push is the new point's index, so x runs 0, 50, 100 and so on; gaps take
    // a place on this grid too.
    for (const double y : ys)
        points.push_back({double(points.size()) * 50.0, y});
    return points;
}

// A run of 200,000 samples at 50 ms with the given one-sample spike at index spikeAt.
std::vector<Point> longRun(double spike, std::size_t spikeAt)
{
    std::vector<Point> points(200000);
    // A fixed seed repeats the same noise on each run, so a failing row can be run again.
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> jitter(-3, 3);
    // The base line climbs from 1000 to about 3000 with a jitter of 3 at most, so the rows' spikes
    // of 5e5 and more in size stand far outside it.
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {double(i) * 50.0, 1000.0 + double(i) * 0.01 + jitter(noise)};
    points[spikeAt].y = spike;
    return points;
}

} // namespace

// A slot named with _data fills a table and its partner runs once per row, fetching cells by
// column name and type, so both must change together. The first tests check returned numbers and
// labels; the chart tests read the SVG text back through its data- attributes and path
// coordinates, which makes those attributes' spelling and order part of what is tested.
class TestPlot : public QObject
{
    Q_OBJECT

private slots:
    // The expected step is the smallest of the 1-2-5 series not below span / maxTicks: 7 / 5 = 1.4
    // gives 2, and 0.9 / 4 = 0.225 gives 0.5.
    void stepIsOneTwoFive_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("maxTicks");
        QTest::addColumn<double>("step");
        QTest::newRow("ten in five") << 10.0 << 5 << 2.0;
        QTest::newRow("exact fit") << 100.0 << 10 << 10.0;
        // Just past the exact fit: 101 / 10 = 10.1 no longer fits a step of 10, and the next in
        // the series is 20.
        QTest::newRow("one over") << 101.0 << 10 << 20.0;
        QTest::newRow("seven in five") << 7.0 << 5 << 2.0;
        QTest::newRow("three in five") << 3.0 << 5 << 1.0;
        QTest::newRow("small") << 0.003 << 5 << 0.001;
        QTest::newRow("fraction") << 0.9 << 4 << 0.5;
        QTest::newRow("whole qint32 range") << 4294967295.0 << 6 << 1e9;
        // A span of zero offers no quotient to round up, so a step of 1 is expected.
        QTest::newRow("zero span") << 0.0 << 5 << 1.0;
    }
    void stepIsOneTwoFive()
    {
        QFETCH(double, span);
        QFETCH(int, maxTicks);
        QFETCH(double, step);
        QCOMPARE(plot::niceStep(span, maxTicks), step);
    }

    void axisHoldsTheExtremes_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        // The bounds a running minimum and maximum keep when they have seen no value: lo above hi.
        QTest::newRow("no data") << double(INFINITY) << double(-INFINITY);
        QTest::newRow("one value") << 5.0 << 5.0;
        QTest::newRow("constant zero") << 0.0 << 0.0;
        QTest::newRow("constant negative") << -123456.0 << -123456.0;
        QTest::newRow("negative") << -350.0 << -120.0;
        QTest::newRow("across zero") << -7.0 << 13.0;
        QTest::newRow("huge") << -2147483648.0 << 2147483647.0;
        QTest::newRow("huge constant") << 2147483647.0 << 2147483647.0;
        QTest::newRow("tiny span") << 1000.0 << 1000.003;
    }
    void axisHoldsTheExtremes()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        const plot::Axis axis = plot::niceAxis(lo, hi, 6);
        // Strictly below, so a constant input has to be widened to an axis with some length.
        QVERIFY(axis.lo < axis.hi);
        // The inverted infinities of "no data" would satisfy the check with whatever finite axis
        // came back, so it would prove nothing there.
        if (std::isfinite(lo)) {
            QVERIFY2(axis.lo <= lo && hi <= axis.hi,
                     qPrintable(QStringLiteral("%1..%2").arg(axis.lo).arg(axis.hi)));
        }
        QVERIFY(isOneTwoFive(axis.step));
        QVERIFY(!axis.ticks.empty());
        // Six ticks are asked for; the two extra leave room for ends rounded outward to a whole
        // step.
        QVERIFY(axis.ticks.size() <= 6 + 2);
        for (const double t : axis.ticks)
            QVERIFY(t >= axis.lo - axis.step * 1e-9 && t <= axis.hi + axis.step * 1e-9);
    }

    // Steps follow clock units, not powers of ten: 90 minutes over 8 ticks is 11.25 minutes, which
    // goes up to 15. The label shows as much as the step needs, from milliseconds down to hours
    // and minutes.
    void timeTicks_data()
    {
        QTest::addColumn<double>("spanMs");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("firstLabel");
        QTest::newRow("200 ms") << 200.0 << 50.0 << "12:00:00.050";
        QTest::newRow("ten seconds") << 10e3 << 2e3 << "12:00:02";
        QTest::newRow("ninety minutes") << 90 * 60e3 << 900e3 << "12:15";
        QTest::newRow("a day") << 24 * 3600e3 << 10800e3 << "15:00";
    }
    void timeTicks()
    {
        QFETCH(double, spanMs);
        QFETCH(double, step);
        QFETCH(QString, firstLabel);
        // One millisecond past noon puts the noon tick before the start, so the first tick is the
        // next multiple of the step: 12:00:02 for steps of two seconds.
        const double start = 1772366400000.0 + 1; // 2026-03-01T12:00:00.001Z
        const plot::Axis axis = plot::timeAxis(start, start + spanMs, 8);
        QCOMPARE(axis.step, step);
        // No allowance here, unlike the value axis: the day's row has ticks from 15:00 to the next
        // noon, exactly eight.
        QVERIFY(axis.ticks.size() <= 8);
        QCOMPARE(plot::timeLabel(axis.ticks.front(), axis.step), firstLabel);
        QVERIFY(axis.lo <= start && axis.hi >= start + spanMs);
    }

    // The step sets the number of decimals, not the value: 0.5 gives one, 0.05 gives two, 100
    // gives none.
    void tickLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("label");
        QTest::newRow("whole") << -200.0 << 100.0 << "-200";
        QTest::newRow("half") << 0.5 << 0.5 << "0.5";
        QTest::newRow("hundredths") << 1.25 << 0.05 << "1.25";
        // A tick that rounding left just below zero must not be labelled "-0.0".
        QTest::newRow("zero by a hair") << -1e-13 << 0.1 << "0.0";
        QTest::newRow("huge") << 2e9 << 1e9 << "2000000000";
    }
    void tickLabels()
    {
        QFETCH(double, value);
        QFETCH(double, step);
        QFETCH(QString, label);
        QCOMPARE(plot::tickLabel(value, step), label);
    }

    void decimationKeepsEveryExtreme_data()
    {
        QTest::addColumn<std::vector<Point>>("points");
        QTest::addColumn<int>("columns");
        QTest::newRow("empty") << std::vector<Point>{} << 100;
        QTest::newRow("one point") << series({42}) << 100;
        // All 5000 points share x = 0, so they fall into the first of the ten columns.
        QTest::newRow("constant") << std::vector<Point>(5000, Point{0, 7}) << 10;
        QTest::newRow("negative") << series({-5, -900, -3, -2147483648.0, -1}) << 2;
        QTest::newRow("huge") << series({2147483647.0, -2147483648.0, 0, 2147483647.0}) << 1;
        QTest::newRow("fewer points than columns") << series({1, 3, 2}) << 800;
        QTest::newRow("spike up") << longRun(1e6, 123457) << 800;
        QTest::newRow("spike down") << longRun(-1e6, 199999) << 800;
        QTest::newRow("spike first") << longRun(-5e5, 0) << 800;
        QTest::newRow("gaps") << series(
                                     {1, 2, plot::Gap, plot::Gap, 9, plot::Gap, -4, 5, plot::Gap})
                              << 3;
    }
    void decimationKeepsEveryExtreme()
    {
        QFETCH(std::vector<Point>, points);
        QFETCH(int, columns);
        const double x0 = points.empty() ? 0 : points.front().x;
        // The extra 1 keeps the last point inside the range and gives a single point, or points of
        // one x, a width above zero to divide by.
        const double x1 = points.empty() ? 1 : points.back().x + 1;
        const std::vector<Point> kept = plot::decimate(points, x0, x1, columns);

        // Per column and run of data between gaps: the lowest and highest value survive.
        const double width = (x1 - x0) / columns;
        std::map<std::pair<int, int>, std::pair<double, double>> wanted; // (run, column)
        std::map<std::pair<int, int>, std::pair<double, double>> got;
        // The same routine sums up the input and the output, so equal maps mean that no extreme
        // was lost, none was made up and no two runs were joined.
        const auto collect = [&](const std::vector<Point> &from, auto &into) {
            int run = 0;
            bool inGap = false;
            for (const Point &p : from) {
                if (plot::isGap(p)) {
                    // Only noted here; the run number moves on at the next data point, so
                    // neighbouring gaps count once and gaps at the end start no run.
                    inGap = true;
                    continue;
                }
                if (inGap) {
                    ++run;
                    inGap = false;
                }
                const int c = std::clamp(int(std::floor((p.x - x0) / width)), 0, columns - 1);
                auto it = into.find({run, c});
                if (it == into.end())
                    into[{run, c}] = {p.y, p.y};
                else
                    it->second = {std::min(it->second.first, p.y),
                                  std::max(it->second.second, p.y)};
            }
        };
        collect(points, wanted);
        collect(kept, got);
        QCOMPARE(got, wanted);
        // At most four per column and run; x never goes back.
        QVERIFY(kept.size() <= 4 * wanted.size() + std::size_t(std::count_if(
                                                       kept.begin(), kept.end(), plot::isGap)));
        for (std::size_t i = 1; i < kept.size(); ++i)
            QVERIFY(kept[i].x >= kept[i - 1].x);
    }

    void decimationKeepsTheGaps()
    {
        const std::vector<Point> kept =
            plot::decimate(series({1, 2, plot::Gap, plot::Gap, 9, plot::Gap, -4}), 0, 400, 1);
        // Three gap samples in two stretches: each stretch shrinks to one gap, even with the whole
        // series in a single column.
        QCOMPARE(std::count_if(kept.begin(), kept.end(), plot::isGap), 2);
        QVERIFY(!plot::isGap(kept.front()) && !plot::isGap(kept.back()));
    }

    // Every drawn coordinate lies inside the frame, whatever the data.
    void chartHoldsTheDataInTheFrame_data()
    {
        QTest::addColumn<std::vector<Point>>("points");
        QTest::addColumn<int>("drawn");
        QTest::newRow("empty") << std::vector<Point>{} << 0;
        QTest::newRow("one point") << series({42}) << 1;
        QTest::newRow("constant") << series({7, 7, 7, 7}) << 4;
        QTest::newRow("negative") << series({-5, -900, -3}) << 3;
        QTest::newRow("huge") << series({2147483647.0, -2147483648.0}) << 2;
        QTest::newRow("device dead between")
            << series({1, 2, plot::Gap, plot::Gap, plot::Gap, 3, 4}) << 4;
        QTest::newRow("all gaps") << series({plot::Gap, plot::Gap}) << 0;
    }
    void chartHoldsTheDataInTheFrame()
    {
        QFETCH(std::vector<Point>, points);
        QFETCH(int, drawn);
        plot::LineChart chart;
        chart.id = QStringLiteral("trace");
        chart.series.push_back({QStringLiteral("absolute"), QStringLiteral("#000"), points});
        chart.xLo = 1772366400000.0;
        // With one point or none xHi equals xLo, so the chart must also cope with a time span of
        // zero.
        chart.xHi = chart.xLo + (points.empty() ? 0 : points.back().x);
        for (Point &p : chart.series.front().points)
            p.x += chart.xLo;
        const QString svg = plot::lineChartSvg(chart);

        // Expects data-drawn before d within the path element. The space before d keeps the end of
        // an id attribute from matching.
        const QRegularExpression pathRe(QStringLiteral("<path[^>]*data-drawn=\"(\\d+)\"[^>]* "
                                                       "d=\"([^\"]*)\""));
        const auto path = pathRe.match(svg);
        QVERIFY2(path.hasMatch(), qPrintable(svg));
        QCOMPARE(path.captured(1).toInt(), drawn);
        // Leaves the "x,y" pairs. The path opens with a letter, which makes an empty first piece;
        // skipping it also lets an empty path count as zero moves.
        const QStringList moves =
            path.captured(2).split(QRegularExpression(QStringLiteral("[ML]")), Qt::SkipEmptyParts);
        QCOMPARE(moves.size(), drawn);
        const plot::Frame f;
        for (const QString &xy : moves) {
            const double px = xy.section(QLatin1Char(','), 0, 0).toDouble();
            const double py = xy.section(QLatin1Char(','), 1, 1).toDouble();
            QVERIFY2(px >= f.left && px <= f.left + f.plotWidth(), qPrintable(xy));
            QVERIFY2(py >= f.top && py <= f.top + f.plotHeight(), qPrintable(xy));
        }
        // A line breaks where the device was dead: one move per run of data.
        const int runs = int(path.captured(2).count(QLatin1Char('M')));
        // Tied to the row's tag: if the row is renamed, this check quietly stops running.
        if (QByteArray(QTest::currentDataTag()) == "device dead between")
            QCOMPARE(runs, 2);
    }

    void stripMarksEveryEventColumn()
    {
        plot::StripChart chart;
        chart.id = QStringLiteral("health");
        chart.xLo = 0;
        chart.xHi = 10000;
        chart.lanes.push_back({QStringLiteral("no answer"), QStringLiteral("#c00"), {}});
        // Two bursts apart and one lone event: three runs of columns.
        for (int i = 0; i < 20; ++i)
            chart.lanes.back().xs.push_back(1000 + i);
        for (int i = 0; i < 20; ++i)
            chart.lanes.back().xs.push_back(6000 + i);
        // Just under xHi, so the event falls at the very end of the strip.
        chart.lanes.back().xs.push_back(9999.9);
        const QString svg = plot::stripChartSvg(chart);
        QVERIFY(svg.contains(QStringLiteral("data-events=\"41\" data-runs=\"3\"")));
    }

    void histogramCountsEveryValue()
    {
        plot::Histogram h;
        h.id = QStringLiteral("turnaround");
        // Zero and a value beyond the line at 100 are included: the sum of the bars' counts must
        // still reach six, however the bins are cut.
        h.values = {1.0, 1.1, 1.2, 4.0, 0.0, 250.0};
        h.lines.push_back({100.0, 0, QStringLiteral("poll interval")});
        const QString svg = plot::histogramSvg(h);
        const QRegularExpression countRe(QStringLiteral("data-count=\"(\\d+)\""));
        int total = 0;
        for (auto it = countRe.globalMatch(svg); it.hasNext();)
            total += it.next().captured(1).toInt();
        QCOMPARE(total, 6);
        QVERIFY(svg.contains(QStringLiteral("poll interval")));
    }
};

QTEST_APPLESS_MAIN(TestPlot)
#include "tst_plot.moc"
