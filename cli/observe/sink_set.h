#pragma once

// Where watch's and monitor's observations go: every sink the command line asks for, fed
// from one place (cli/sinks/open_sinks.h opens them).

#include "cli/observe/observation.h"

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

} // namespace cli
