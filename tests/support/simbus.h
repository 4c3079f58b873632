#pragma once

#include "simprocess.h"
#include "speedline.h"

#include <QStringList>

#include <vector>

// Devices played by zemra-sim on a speed line, with the line's adapter and tap latencies as
// SpeedLine takes them. Members go in reverse: the simulators close their ends before the
// line goes.
struct SimBus
{
    explicit SimBus(int devices, int adapterLatencyMs = 0, int tapLatencyMs = -1);

    // Starts device i, paced, with the given options.
    bool start(int i, const QStringList &options);

    SpeedLine line;
    std::vector<SimProcess> sims;
};
