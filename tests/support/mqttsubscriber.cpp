/*
 * Records what a broker sends to a subscriber, for a test to inspect or wait on. start() connects
 * and starts libmosquitto's network thread, whose callbacks fill State under its mutex; the test
 * thread reads the messages back under the same mutex. The subscription is made in the connect
 * callback, so start() blocks on the condition variable until the broker answers it or refuses the
 * connection. waitFor() and waitForCount() poll instead, which keeps the Qt event loop running.
 */
#include "mqttsubscriber.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QtTest>

#include <mosquitto.h>

#include <condition_variable>
#include <mutex>

// filter is set before the network thread starts, so the callbacks read it without the lock;
// messages, subscribed and connectRc are shared and need it. connectRc is -1 until the broker
// answers, 0 when it accepts and above 0 when it refuses.
struct MqttSubscriber::State
{
    mosquitto *mosq = nullptr;
    mutable std::mutex mutex;
    std::condition_variable changed;
    QVector<Message> messages;
    QByteArray filter;
    bool subscribed = false;
    int connectRc = -1;
    QString error;
};

MqttSubscriber::MqttSubscriber() : state(std::make_unique<State>())
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

MqttSubscriber::~MqttSubscriber()
{
    stop();
}

bool MqttSubscriber::start(int port, const QByteArray &filter, const QByteArray &user,
                           const QByteArray &password)
{
    State &s = *state;
    s.filter = filter;
    // A null id makes the library generate one, which it allows only with a clean session (true).
    // &s comes back as p in the callbacks.
    s.mosq = mosquitto_new(nullptr, true, &s);
    if (!s.mosq) {
        s.error = QStringLiteral("mosquitto_new failed");
        return false;
    }
    if (!user.isEmpty())
        mosquitto_username_pw_set(s.mosq, user.constData(), password.constData());
    mosquitto_connect_callback_set(s.mosq, [](mosquitto *m, void *p, int rc) {
        auto *st = static_cast<State *>(p);
        {
            const std::lock_guard<std::mutex> lock(st->mutex);
            st->connectRc = rc;
        }
        // Subscribing here also renews the subscription when the network thread reconnects, since
        // a clean session does not outlive its connection.
        if (rc == 0)
            mosquitto_subscribe(m, nullptr, st->filter.constData(), 1);
        st->changed.notify_all();
    });
    mosquitto_subscribe_callback_set(s.mosq, [](mosquitto *, void *p, int, int, const int *) {
        auto *st = static_cast<State *>(p);
        {
            const std::lock_guard<std::mutex> lock(st->mutex);
            st->subscribed = true;
        }
        st->changed.notify_all();
    });
    mosquitto_message_callback_set(s.mosq, [](mosquitto *, void *p, const mosquitto_message *m) {
        auto *st = static_cast<State *>(p);
        Message message;
        message.topic = QByteArray(m->topic);
        message.payload = QByteArray(static_cast<const char *>(m->payload), m->payloadlen);
        message.retained = m->retain;
        message.receivedMs = QDateTime::currentMSecsSinceEpoch();
        {
            const std::lock_guard<std::mutex> lock(st->mutex);
            st->messages << message;
        }
        st->changed.notify_all();
    });
    if (mosquitto_connect(s.mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(s.mosq) != MOSQ_ERR_SUCCESS) {
        s.error = QStringLiteral("cannot connect to 127.0.0.1:%1").arg(port);
        return false;
    }
    // A refusal ends the wait early: connect rc 5, for example, returns at once with that number
    // in error, while a silent broker takes the full 15 s and reports -1.
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::seconds(15),
                       [&s] { return s.subscribed || (s.connectRc > 0); });
    if (!s.subscribed)
        s.error = QStringLiteral("not subscribed (connect rc %1)").arg(s.connectRc);
    return s.subscribed;
}

void MqttSubscriber::stop()
{
    State &s = *state;
    if (!s.mosq)
        return;
    // The order matters: loop_stop without force waits for the thread, which the disconnect lets
    // end, and destroy needs the thread gone. Recorded messages stay readable afterwards.
    mosquitto_disconnect(s.mosq);
    mosquitto_loop_stop(s.mosq, false);
    mosquitto_destroy(s.mosq);
    s.mosq = nullptr;
}

QString MqttSubscriber::errorString() const
{
    return state->error;
}

QVector<MqttSubscriber::Message> MqttSubscriber::messages() const
{
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->messages;
}

std::optional<QByteArray> MqttSubscriber::last(const QByteArray &topic) const
{
    const std::lock_guard<std::mutex> lock(state->mutex);
    for (auto m = state->messages.crbegin(); m != state->messages.crend(); ++m)
        if (m->topic == topic)
            return m->payload;
    return std::nullopt;
}

QVector<QByteArray> MqttSubscriber::payloads(const QByteArray &topic) const
{
    QVector<QByteArray> list;
    const std::lock_guard<std::mutex> lock(state->mutex);
    for (const Message &m : state->messages)
        if (m.topic == topic)
            list << m.payload;
    return list;
}

bool MqttSubscriber::waitFor(const QByteArray &topic, const QByteArray &payload, int timeoutMs)
{
    const QDeadlineTimer limit(timeoutMs);
    // An empty optional differs from even an empty payload, so this waits for a real message. A
    // value replaced by a newer one between two looks goes unnoticed.
    while (last(topic) != payload) {
        if (limit.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

bool MqttSubscriber::waitForCount(const QByteArray &topic, int n, int timeoutMs)
{
    const QDeadlineTimer limit(timeoutMs);
    // Counts from the first message recorded, not from this call.
    while (payloads(topic).size() < n) {
        if (limit.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

int MqttSubscriber::count() const
{
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->messages.size();
}
