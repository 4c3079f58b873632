#pragma once

// What the Prometheus textfile says of the devices observed: the state kept per device
// from the observations, and the text of the metrics made from it. Both pure.

#include "cli/observe/observation.h"

#include <QString>

#include <array>
#include <map>
#include <optional>
#include <tuple>

namespace cli {

// The turnaround histogram's upper bounds, in seconds.
constexpr std::array<double, 10> TurnaroundBucketsSeconds = {0.001, 0.002, 0.005, 0.01, 0.02,
                                                             0.05,  0.1,   0.2,   0.5,  1.0};

struct DeviceKey
{
    QString bus;
    int address = 0;
    int model = 0;

    bool operator<(const DeviceKey &other) const
    {
        return std::tie(bus, address, model) < std::tie(other.bus, other.address, other.model);
    }
};

struct DeviceMetrics
{
    std::optional<std::array<qint32, 3>> coordinates; // absolute, relative, reference
    std::optional<bool> captured;
    std::array<qint64, ObservedStatusCount> requests{};
    // Turnarounds in each bucket alone (not yet cumulative), the last one above every bound.
    std::array<qint64, TurnaroundBucketsSeconds.size() + 1> turnarounds{};
    double turnaroundSumSeconds = 0;
    std::optional<qint64> lastGoodMs;
};

using MetricsState = std::map<DeviceKey, DeviceMetrics>;

// The observation counted into the state of its device.
void addObservation(MetricsState &state, const Observation &observation);
// The rows each bus's CSV lost (a run has one bus); none where the run writes no CSV.
using CsvRowsLost = std::map<QString, qint64>;

// The metrics in the Prometheus text format, every line ended.
QString metricsText(const MetricsState &state, const CsvRowsLost &csvRowsLost = {});

} // namespace cli
