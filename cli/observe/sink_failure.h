#pragma once

// What a sink that writes on its own thread tells the run about its failure: set on the
// sink's thread, read by the run's summary on the main one. The first failure is the one
// named; what follows from it adds nothing a reader can act on.

#include <QString>

#include <mutex>

namespace cli {

class SinkFailure
{
public:
    // Keeps text unless a failure is held already.
    void set(const QString &text)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (held.isEmpty())
            held = text;
    }
    // The failure held, or "" while there is none.
    QString text() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return held;
    }

private:
    mutable std::mutex mutex;
    QString held;
};

} // namespace cli
