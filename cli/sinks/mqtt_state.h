#pragma once

// The latest state of every device a run has heard, and what of it is due at the broker:
// the MQTT sink's publishing rules as a pure class. take() keeps only the latest value of
// each control; due() gives the changed values, those unchanged for a minute, the metas of
// new devices and the error flags that flipped; all() gives everything again, for a new
// connection (a broker that restarted without persistence knows nothing).

#include "cli/observe/observation.h"
#include "cli/options/mqtt_topics.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <vector>

namespace cli {

// Every message is retained: a subscriber that joins late sees the state at once.
struct MqttMessage
{
    QByteArray topic;
    QByteArray payload;
};

class MqttState
{
public:
    // An unchanged value is published again after this long, so that a reader can tell a
    // still axis from a dead publisher by the value's age.
    static constexpr qint64 RefreshMs = 60000;

    explicit MqttState(MqttNaming naming);

    const MqttNaming &naming() const { return names; }

    void take(const Observation &observation);

    std::vector<MqttMessage> due(qint64 nowMs);
    std::vector<MqttMessage> all(qint64 nowMs);

private:
    struct Slot
    {
        std::optional<QByteArray> value;
        QByteArray published;
        qint64 publishedAtMs = 0;
        bool sent = false;
        bool metaSent = false;
        std::optional<bool> flagged; // the error flag as last published
    };
    struct Device
    {
        int address = 0;
        int model = 0;
        QString id;
        std::array<Slot, MqttControlCount> controls;
        qint64 errors = 0;
        bool failing = false;
        bool metaSent = false;
    };

    Device &deviceAt(int address, int model);
    // Whether the device shows the control: its model has it, and a turnaround only once one
    // was measured (watch's line cannot tell it from the adapter's latency).
    static bool shows(const Device &device, MqttControl control);

    MqttNaming names;
    std::vector<Device> devices; // a bus holds a few: found by a linear search
};

} // namespace cli
