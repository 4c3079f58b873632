#pragma once

// The MQTT output of watch and monitor, on libmosquitto. take() only updates the latest
// state under a lock; one thread of the sink drives libmosquitto's loop, reconnects with a
// backoff and sends what is due every --mqtt-every ms. Polling never waits for the broker.

#include "cli/observe/observation.h"
#include "cli/options/mqtt_options.h"
#include "cli/options/mqtt_topics.h"

#include <QString>

#include <memory>

namespace cli {

struct MqttConnection;

class MqttSink final : public ObservationSink
{
public:
    // How long the start waits for the broker's answer before polling starts anyway.
    static constexpr int ConnectWaitMs = 5000;

    // Connects to the broker of options within ConnectWaitMs. Returns the sink, also when the
    // broker cannot be reached yet (it is told once on stderr and retried in the background),
    // or none with *exitStatus ExitUsage (a password or CA file that cannot be read) or
    // ExitOutputFailed (the broker refused the user name or password, or its certificate does
    // not verify); the reason is told on stderr.
    static std::unique_ptr<MqttSink> open(const MqttOptions &options, const MqttNaming &naming,
                                          int *exitStatus);

    ~MqttSink() override;
    MqttSink(const MqttSink &) = delete;
    MqttSink &operator=(const MqttSink &) = delete;

    void take(const Observation &observation) override;
    // Publishes the last values and marks the bus offline, then disconnects. False when the
    // broker refused the credentials or certificate during the run.
    bool finish() override;
    qint64 lost() const override { return 0; }
    QString failure() const override;

private:
    explicit MqttSink(std::unique_ptr<MqttConnection> connection);

    std::unique_ptr<MqttConnection> connection;
    QString failed; // the connection's failure, kept once it is gone
};

} // namespace cli
