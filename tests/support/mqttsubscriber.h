#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

// A subscriber on libmosquitto's own thread that keeps every message it receives, with the
// time it came (ms since the epoch) and whether the broker held it retained: what a
// dashboard that joins now would see.
class MqttSubscriber
{
public:
    struct Message
    {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
        qint64 receivedMs = 0;
    };

    MqttSubscriber();
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Connects to 127.0.0.1:port (anonymous, or as user) and subscribes to filter; waits for
    // the subscription to be granted.
    bool start(int port, const QByteArray &filter = "#", const QByteArray &user = {},
               const QByteArray &password = {});
    void stop();
    QString errorString() const;

    QVector<Message> messages() const;
    // The last payload of topic, or none.
    std::optional<QByteArray> last(const QByteArray &topic) const;
    // The payloads of topic, in order.
    QVector<QByteArray> payloads(const QByteArray &topic) const;
    // Waits, running the event loop, until topic's last payload is payload.
    bool waitFor(const QByteArray &topic, const QByteArray &payload, int timeoutMs);
    // Waits until topic has carried n messages.
    bool waitForCount(const QByteArray &topic, int n, int timeoutMs);
    // How many messages came so far.
    int count() const;

    struct State;

private:
    std::unique_ptr<State> state;
};
