/*
 * Drives one broker connection on a thread of its own and publishes the state that the sink
 * updates from outside. run() repeats three steps: wait out the backoff and reconnect, publish
 * what is due, then give libmosquitto a turn. The callbacks fire inside library calls and record
 * the outcome in the fields under mutex, which run() and the start of the sink read. They take the
 * mutex themselves, so it is released around each library call that can fire one.
 */
#include "cli/sinks/mqtt_connection.h"

#include "cli/common/console.h"
#include "cli/common/text.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace cli {

namespace {

// The backoff between attempts to connect, doubling from the first to the last.
constexpr unsigned ReconnectMinS = 1;
constexpr unsigned ReconnectMaxS = 30;
// stop(true) waits this long for the broker to acknowledge the offline mark.
constexpr int OfflineWaitMs = 2000;
// The longest the client's thread waits in mosquitto_loop(): how soon it sees the end.
constexpr int LoopWaitMs = 200;
// MQTT 3.1.1 CONNACK codes: the user name or password refused, or not authorised.
constexpr int ConnackBadCredentials = 4;
constexpr int ConnackNotAuthorised = 5;

// The state compares these times with those of earlier publications, so a change of the system
// time must not move them.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isCredentialsRefusal(int rc)
{
    return rc == ConnackBadCredentials || rc == ConnackNotAuthorised;
}

MqttConnection *connectionOf(void *userdata)
{
    return static_cast<MqttConnection *>(userdata);
}

} // namespace

// options must stay declared before broker, whose initialiser reads the member because o has been
// moved from. options.broker must be set.
MqttConnection::MqttConnection(MqttOptions o, const MqttNaming &n)
    : options(std::move(o)), broker(brokerText(*options.broker)),
      availability(availabilityTopic(n)), state(n), retryDelayMs(ReconnectMinS * 1000)
{
}

MqttConnection::~MqttConnection()
{
    stop(false);
    if (mosq)
        mosquitto_destroy(mosq);
}

void MqttConnection::setCallbacks()
{
    mosquitto_connect_callback_set(
        mosq, [](mosquitto *, void *self, int rc) { connectionOf(self)->onConnect(rc); });
    mosquitto_disconnect_callback_set(
        mosq, [](mosquitto *, void *self, int rc) { connectionOf(self)->onDisconnect(rc); });
    mosquitto_log_callback_set(mosq, [](mosquitto *, void *self, int level, const char *text) {
        connectionOf(self)->onLog(level, text);
    });
    mosquitto_publish_callback_set(
        mosq, [](mosquitto *, void *self, int mid) { connectionOf(self)->onPublish(mid); });
}

// True means that the library took the message, not that the broker has it. The retain flag is
// always set, so an empty payload removes what is retained under the topic.
bool MqttConnection::publish(const QByteArray &topic, const QByteArray &payload, int qos, int *mid)
{
    return mosquitto_publish(mosq, mid, topic.constData(), int(payload.size()), payload.constData(),
                             qos, true) == MOSQ_ERR_SUCCESS;
}

void MqttConnection::publishNow(std::unique_lock<std::mutex> &lock, qint64 now)
{
    const bool everything = connectEvent;
    connectEvent = false;
    // The state marks these messages as sent when it hands them out. A send that fails below
    // therefore has to lead to another full round, or the values would wait for their next change
    // or refresh.
    const std::vector<MqttMessage> messages = everything ? state.all(now) : state.due(now);
    lock.unlock();
    bool sent = !everything || publish(availability, QByteArrayLiteral("1"), 1);
    for (auto m = messages.cbegin(); sent && m != messages.cend(); ++m)
        sent = publish(m->topic, m->payload, 0);
    lock.lock();
    // The connection went meanwhile: everything goes again on the next one.
    if (!sent && connected)
        connectEvent = true;
}

bool MqttConnection::turn(std::unique_lock<std::mutex> &lock, int timeoutMs)
{
    // Tells the loss of a connection from an attempt that had not connected yet. onDisconnect()
    // clears connected, so the check after the loop does not report the same loss twice.
    const bool wasConnected = connected;
    lock.unlock();
    // A round that overran its interval makes timeoutMs negative: -30 becomes 0 and does not wait,
    // while 970 becomes 200.
    const int rc = mosquitto_loop(mosq, std::clamp(timeoutMs, 0, LoopWaitMs), 1);
    const bool open = rc == MOSQ_ERR_SUCCESS && mosquitto_socket(mosq) >= 0;
    lock.lock();
    // Some failures close the socket without the disconnect callback.
    if (!open && wasConnected && connected) {
        lock.unlock();
        // A closed socket after a successful loop still needs a nonzero code, because
        // onDisconnect() tells nothing for 0.
        onDisconnect(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc);
        lock.lock();
    }
    return open;
}

void MqttConnection::run(bool underWay)
{
    std::unique_lock<std::mutex> lock(mutex);
    qint64 nextPublishMs = steadyMs();
    while (!stopping) {
        if (!underWay) {
            // The wait releases the mutex, so take() can go on. True means that stopping was set.
            if (wake.wait_for(lock, std::chrono::milliseconds(retryDelayMs),
                              [this] { return stopping; }))
                break;
            // Doubled before the attempt: the waits are 1, 2, 4, 8, 16, then 30 s, as 32 is
            // capped. onConnect() sets it back to 1 s once the broker accepts.
            retryDelayMs = std::min<qint64>(retryDelayMs * 2, ReconnectMaxS * 1000);
            lock.unlock();
            underWay = mosquitto_reconnect_async(mosq) == MOSQ_ERR_SUCCESS;
            lock.lock();
            continue;
        }
        qint64 now = steadyMs();
        if (connected && (connectEvent || now >= nextPublishMs)) {
            publishNow(lock, now);
            // Counted from the start of this round: with everyMs at 1000, a round begun at 5000
            // that takes 30 ms leaves 970 until 6000.
            nextPublishMs = now + options.everyMs;
            now = steadyMs();
        }
        underWay = turn(lock, connected ? int(nextPublishMs - now) : LoopWaitMs);
    }
    if (farewell && connected)
        sayGoodbye(lock);
    lock.unlock();
    mosquitto_disconnect(mosq);
}

void MqttConnection::sayGoodbye(std::unique_lock<std::mutex> &lock)
{
    const std::vector<MqttMessage> messages = state.due(steadyMs());
    lock.unlock();
    for (const MqttMessage &m : messages)
        publish(m.topic, m.payload, 0);
    int mid = 0;
    const bool sent = publish(availability, QByteArrayLiteral("0"), 1, &mid);
    lock.lock();
    if (!sent)
        return;
    // Set before turn() reads the broker's answer, so that onPublish() can match the id. Callbacks
    // run on this thread, so the answer cannot slip in between.
    offlineMid = mid;
    const qint64 deadline = steadyMs() + OfflineWaitMs;
    for (qint64 now = steadyMs(); !offlineAcked && connected && now < deadline; now = steadyMs()) {
        if (!turn(lock, int(deadline - now)))
            break;
    }
}

// Must be called neither with mutex held nor from the client's thread, since it joins a thread
// that needs the mutex to finish.
void MqttConnection::stop(bool goodbye)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        farewell = goodbye;
    }
    wake.notify_all();
    if (client.joinable())
        client.join();
}

void MqttConnection::onConnect(int rc)
{
    QString line;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (rc == 0) {
            connected = true;
            connectEvent = true;
            refusalTold = false;
            refusal.reset();
            retryDelayMs = ReconnectMinS * 1000;
            // Quiet unless a loss, a refusal or a failed start came before; awaitStart() sets down
            // when the run starts without a connection.
            if (down && !starting && !stopping)
                line = Text::tr("broker %1: connected, publishing").arg(broker);
            down = false;
        } else {
            refusal = rc;
            line = refusedDuringRun(refusalText(rc));
        }
    }
    wakeAndTell(line);
}

void MqttConnection::onDisconnect(int rc)
{
    QString line;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        connected = false;
        disconnected = true;
        disconnectRc = rc;
        if (!starting && !stopping && !down && rc != 0) {
            down = true;
            line = Text::tr("broker %1: connection lost (%2); polling goes on, and the "
                            "latest values go out once it is back")
                       .arg(broker, QString::fromUtf8(mosquitto_strerror(rc)));
        }
    }
    wakeAndTell(line);
}

void MqttConnection::onLog(int level, const char *text)
{
    // libmosquitto reports a failed TLS handshake only in its log: "OpenSSL Error[0]:
    // error:0A000086:SSL routines::certificate verify failed".
    if (level != MOSQ_LOG_ERR || !text || !QByteArray(text).contains("OpenSSL Error"))
        return;
    // Keeps the part after the last colon, "certificate verify failed" in the example above.
    const QString reason = QString::fromUtf8(text).section(QLatin1Char(':'), -1).trimmed();
    QString line;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (tlsError.isEmpty())
            tlsError = reason;
        line = refusedDuringRun(tlsText(reason));
    }
    wakeAndTell(line);
}

void MqttConnection::onPublish(int mid)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (offlineMid && *offlineMid == mid)
            offlineAcked = true;
    }
    wake.notify_all();
}

QString MqttConnection::refusedDuringRun(const QString &text)
{
    if (starting || stopping || refusalTold)
        return {};
    refusalTold = true;
    // Keeps the disconnect that follows a refusal from being told as a loss too, and lets
    // onConnect() tell the return. failureText stays set even after that, so finish() still
    // returns false.
    down = true;
    failureText = text;
    return failureText + Text::tr("; retrying");
}

void MqttConnection::wakeAndTell(const QString &line)
{
    wake.notify_all();
    if (!line.isEmpty())
        tell(line);
}

bool MqttConnection::credentialsRefused() const
{
    // refusal is empty before any refusal and again after a successful connection, which makes
    // this false.
    return refusal && isCredentialsRefusal(*refusal);
}

QString MqttConnection::refusalText(int rc) const
{
    if (isCredentialsRefusal(rc))
        return Text::tr("broker %1: the user name or password was refused (%2)")
            .arg(broker, QString::fromUtf8(mosquitto_connack_string(rc)));
    return Text::tr("broker %1: the connection was refused (%2)")
        .arg(broker, QString::fromUtf8(mosquitto_connack_string(rc)));
}

QString MqttConnection::tlsText(const QString &reason) const
{
    return options.caFile.isEmpty()
               ? Text::tr("broker %1: its certificate was not accepted (%2); give the CA "
                          "that signed it with --mqtt-cafile")
                     .arg(broker, reason)
               : Text::tr("broker %1: its certificate was not accepted (%2); is %3 the CA "
                          "that signed it, and does it name the host %4?")
                     .arg(broker, reason, options.caFile, options.broker->host);
}

} // namespace cli
