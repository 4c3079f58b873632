/*
 * Puts each simulator on its own device path of the line, with --pace ahead of the caller's
 * options.
 */
#include "simbus.h"

SimBus::SimBus(int devices, int adapterLatencyMs, int tapLatencyMs)
    : line(devices, adapterLatencyMs, tapLatencyMs), sims(std::size_t(devices))
{
}

bool SimBus::start(int i, const QStringList &options)
{
    return sims[std::size_t(i)].start(line.devicePath(i),
                                      QStringList{QStringLiteral("--pace")} + options);
}
