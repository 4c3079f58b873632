#pragma once

// Where watch's and monitor's observations go: every sink the command line asks for, fed
// from one place. A new output adds its sink in openSinks() and nothing else.

#include "observation.h"
#include "options.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace cli {

class SinkSet
{
public:
    void add(std::unique_ptr<ObservationSink> sink);
    // Hands the observation to every sink; none of them holds the caller up.
    void take(const Observation &observation);
    // Ends every sink; true when each delivered everything it took.
    bool finish();
    // One line per sink that failed, for the summary on stderr.
    QStringList failures() const;
    // The summary's lines of the sinks: what they note (a CSV's gaps), then their failures.
    QStringList summary() const;
    bool isEmpty() const { return sinks.empty(); }

private:
    std::vector<std::unique_ptr<ObservationSink>> sinks;
    qint64 taken = 0;
};

// Opens the sinks that options ask for into sinks: the CSV (watch's goes to stdout without
// --csv), the metrics file, the MQTT broker. Returns ExitOk, or the exit status after telling why
// not.
int openSinks(const Options &options, SinkSet &sinks);

} // namespace cli
