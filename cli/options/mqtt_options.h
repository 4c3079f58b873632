#pragma once

// What watch and monitor are told about an MQTT broker: its address from --mqtt URL and the
// other --mqtt-* options. Pure: the parser's refusals are tested without a broker.

#include <QString>

#include <optional>

namespace cli {

struct BrokerUrl
{
    bool tls = false; // mqtts://
    QString host;
    int port = 1883;
};

struct MqttOptions
{
    std::optional<BrokerUrl> broker; // --mqtt; none: no MQTT output
    QString id;                      // --mqtt-id; empty: zemra-<port>-<address>
    int everyMs = 200;               // --mqtt-every
    QString user;                    // --mqtt-user
    QString passwordFile;            // --mqtt-password-file
    QString caFile;                  // --mqtt-cafile; empty: the system's CA store
};

constexpr int MqttPort = 1883;
constexpr int MqttTlsPort = 8883;
constexpr int MinMqttEveryMs = 10;
constexpr int MaxMqttEveryMs = 60000;

// mqtt://host[:port] or mqtts://host[:port] (an IPv6 host in brackets); none and why in
// *refusal (translated) for anything else. A user or password in the URL is refused: the
// password would show in the process list.
std::optional<BrokerUrl> parseBrokerUrl(const QString &text, QString *refusal);

// "" when id can name a device in a topic; otherwise what is wrong with it (translated).
// MQTT's separator and wildcards ('/', '+', '#') and control characters cannot.
QString mqttIdRefusal(const QString &id);

// "mqtts://broker.local:8883", as messages name the broker.
QString brokerText(const BrokerUrl &url);

} // namespace cli
