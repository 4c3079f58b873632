#include "cli/sinks/mqtt_sink.h"

#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/text.h"
#include "cli/sinks/mqtt_state.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace cli {

namespace {

// The broker hears from us at least this often; a silent connection is taken for dead after
// one and a half of it, and the broker then sends the last will.
constexpr int KeepAliveS = 10;
// The backoff between attempts to connect, doubling from the first to the last.
constexpr unsigned ReconnectMinS = 1;
constexpr unsigned ReconnectMaxS = 30;
// finish() waits this long for the broker to acknowledge the offline mark.
constexpr int OfflineWaitMs = 2000;
// The longest the client's thread waits in mosquitto_loop(): how soon it sees the end.
constexpr int LoopWaitMs = 200;
// The system's CA certificates, for mqtts:// without --mqtt-cafile.
constexpr char SystemCaPath[] = "/etc/ssl/certs";
// MQTT 3.1.1 CONNACK codes: the user name or password refused, or not authorised.
constexpr int ConnackBadCredentials = 4;
constexpr int ConnackNotAuthorised = 5;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Threads started while this lives do not take the stop signals, which the poll loop
// watches, nor SIGPIPE from a write to a broker that has gone: that write fails instead.
class QuietSignals
{
public:
    QuietSignals()
    {
        sigset_t quiet;
        sigemptyset(&quiet);
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
            sigaddset(&quiet, signal);
        pthread_sigmask(SIG_BLOCK, &quiet, &previous);
    }
    ~QuietSignals() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    QuietSignals(const QuietSignals &) = delete;
    QuietSignals &operator=(const QuietSignals &) = delete;

private:
    sigset_t previous{};
};

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

struct MqttSink::Connection
{
    Connection(MqttOptions o, const MqttNaming &n)
        : options(std::move(o)), broker(brokerText(*options.broker)),
          availability(availabilityTopic(n)), state(n)
    {
    }

    ~Connection()
    {
        stop(false);
        if (mosq)
            mosquitto_destroy(mosq);
    }

    const MqttOptions options;
    const QString broker;
    const QByteArray availability;
    // Once client runs, only its thread calls libmosquitto, so every callback runs there and
    // the library needs no locking of its own (no mosquitto_threaded_set).
    mosquitto *mosq = nullptr;
    std::thread client;

    std::mutex mutex;
    std::condition_variable wake;
    // Under mutex from here on. Never held while calling libmosquitto: its callbacks take it.
    MqttState state;
    bool starting = true;
    bool stopping = false;
    bool farewell = false; // the end publishes the last values and the offline mark first
    bool connected = false;
    bool connectEvent = false; // a new connection: everything goes out
    bool down = false;         // the loss was told; the return will be
    bool refusalTold = false;
    bool disconnected = false; // since the start: the start's attempt has failed
    int disconnectRc = 0;
    std::optional<int> refusal; // the broker's CONNACK code, when it refused
    QString tlsError;           // OpenSSL's reason, when the handshake failed
    QString failureText;        // what the summary names as the output's failure
    qint64 retryDelayMs = ReconnectMinS * 1000;
    std::optional<int> offlineMid;
    bool offlineAcked = false;

    bool publish(const QByteArray &topic, const QByteArray &payload, int qos, int *mid = nullptr)
    {
        return mosquitto_publish(mosq, mid, topic.constData(), int(payload.size()),
                                 payload.constData(), qos, true) == MOSQ_ERR_SUCCESS;
    }

    // Sends everything on a new connection, else what is due; lock is released meanwhile.
    void publishNow(std::unique_lock<std::mutex> &lock, qint64 now)
    {
        const bool everything = connectEvent;
        connectEvent = false;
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

    // One turn of libmosquitto's loop: reads, writes, keepalive, and the callbacks. True
    // while a connection is open or under way.
    bool turn(std::unique_lock<std::mutex> &lock, int timeoutMs)
    {
        const bool wasConnected = connected;
        lock.unlock();
        const int rc = mosquitto_loop(mosq, std::clamp(timeoutMs, 0, LoopWaitMs), 1);
        const bool open = rc == MOSQ_ERR_SUCCESS && mosquitto_socket(mosq) >= 0;
        lock.lock();
        // Some failures close the socket without the disconnect callback.
        if (!open && wasConnected && connected) {
            lock.unlock();
            onDisconnect(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : rc);
            lock.lock();
        }
        return open;
    }

    // The client's thread: drives the connection, reconnects with a backoff, and publishes
    // what is due every --mqtt-every ms and everything at once on a new connection. Every
    // wait ends within LoopWaitMs of stopping, or at once for the wait between attempts.
    void run(bool underWay)
    {
        std::unique_lock<std::mutex> lock(mutex);
        qint64 nextPublishMs = steadyMs();
        while (!stopping) {
            if (!underWay) {
                if (wake.wait_for(lock, std::chrono::milliseconds(retryDelayMs),
                                  [this] { return stopping; }))
                    break;
                retryDelayMs = std::min<qint64>(retryDelayMs * 2, ReconnectMaxS * 1000);
                lock.unlock();
                underWay = mosquitto_reconnect_async(mosq) == MOSQ_ERR_SUCCESS;
                lock.lock();
                continue;
            }
            qint64 now = steadyMs();
            if (connected && (connectEvent || now >= nextPublishMs)) {
                publishNow(lock, now);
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

    // The last values, then the bus offline, its PUBACK awaited within OfflineWaitMs; a
    // clean goodbye afterwards sends no last will.
    void sayGoodbye(std::unique_lock<std::mutex> &lock)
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
        offlineMid = mid;
        const qint64 deadline = steadyMs() + OfflineWaitMs;
        for (qint64 now = steadyMs(); !offlineAcked && connected && now < deadline;
             now = steadyMs()) {
            if (!turn(lock, int(deadline - now)))
                break;
        }
    }

    // Ends the client's thread; farewell as for finish(). The thread is joined, never
    // cancelled or left behind: a thread cancelled inside libmosquitto unwinds through its C
    // frames, and on i386 that crashed the program.
    void stop(bool goodbye)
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

    void onConnect(int rc)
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
                if (down && !starting && !stopping)
                    line = Text::tr("broker %1: connected, publishing").arg(broker);
                down = false;
            } else {
                refusal = rc;
                if (!starting && !stopping && !refusalTold) {
                    refusalTold = true;
                    down = true;
                    failureText = refusalText(rc);
                    line = failureText + Text::tr("; retrying");
                }
            }
        }
        wake.notify_all();
        if (!line.isEmpty())
            tell(line);
    }

    void onDisconnect(int rc)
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
        wake.notify_all();
        if (!line.isEmpty())
            tell(line);
    }

    void onLog(int level, const char *text)
    {
        // libmosquitto reports a failed TLS handshake only in its log: "OpenSSL Error[0]:
        // error:0A000086:SSL routines::certificate verify failed".
        if (level != MOSQ_LOG_ERR || !text || !QByteArray(text).contains("OpenSSL Error"))
            return;
        const QString reason = QString::fromUtf8(text).section(QLatin1Char(':'), -1).trimmed();
        QString line;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (tlsError.isEmpty())
                tlsError = reason;
            if (!starting && !stopping && !refusalTold) {
                refusalTold = true;
                down = true;
                failureText = tlsText(reason);
                line = failureText + Text::tr("; retrying");
            }
        }
        wake.notify_all();
        if (!line.isEmpty())
            tell(line);
    }

    void onPublish(int mid)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (offlineMid && *offlineMid == mid)
                offlineAcked = true;
        }
        wake.notify_all();
    }

    QString refusalText(int rc) const
    {
        if (rc == ConnackBadCredentials || rc == ConnackNotAuthorised)
            return Text::tr("broker %1: the user name or password was refused (%2)")
                .arg(broker, QString::fromUtf8(mosquitto_connack_string(rc)));
        return Text::tr("broker %1: the connection was refused (%2)")
            .arg(broker, QString::fromUtf8(mosquitto_connack_string(rc)));
    }

    QString tlsText(const QString &reason) const
    {
        return options.caFile.isEmpty()
                   ? Text::tr("broker %1: its certificate was not accepted (%2); give the CA "
                              "that signed it with --mqtt-cafile")
                         .arg(broker, reason)
                   : Text::tr("broker %1: its certificate was not accepted (%2); is %3 the CA "
                              "that signed it, and does it name the host %4?")
                         .arg(broker, reason, options.caFile, options.broker->host);
    }
};

namespace {

MqttSink::Connection *connectionOf(void *userdata)
{
    return static_cast<MqttSink::Connection *>(userdata);
}

} // namespace

MqttSink::MqttSink(std::unique_ptr<Connection> c) : connection(std::move(c)) {}

MqttSink::~MqttSink() = default;

std::unique_ptr<MqttSink> MqttSink::open(const MqttOptions &options, const MqttNaming &naming,
                                         int *exitStatus)
{
    *exitStatus = ExitOk;
    QByteArray password;
    if (!options.passwordFile.isEmpty()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            tell(Text::tr("--mqtt-password-file: cannot read %1: %2")
                     .arg(options.passwordFile, file.errorString()));
            *exitStatus = ExitUsage;
            return {};
        }
        password = file.readLine();
        while (password.endsWith('\n') || password.endsWith('\r'))
            password.chop(1);
    } else if (!options.user.isEmpty()) {
        password = qgetenv("ZEMRA_MQTT_PASSWORD");
    }
    if (!options.caFile.isEmpty() && !QFileInfo(options.caFile).isReadable()) {
        tell(Text::tr("--mqtt-cafile: cannot read %1").arg(options.caFile));
        *exitStatus = ExitUsage;
        return {};
    }

    initLibrary();
    auto c = std::make_unique<Connection>(options, naming);
    const QByteArray clientId = QStringLiteral("zemra-cli-%1-%2")
                                    .arg(QSysInfo::machineHostName(), QString::number(::getpid()))
                                    .toUtf8();
    c->mosq = mosquitto_new(clientId.constData(), true, c.get());
    if (!c->mosq) {
        tell(Text::tr("mqtt: cannot start the client: %1").arg(QString::fromUtf8(strerror(errno))));
        *exitStatus = ExitOutputFailed;
        return {};
    }
    mosquitto_connect_callback_set(
        c->mosq, [](mosquitto *, void *self, int rc) { connectionOf(self)->onConnect(rc); });
    mosquitto_disconnect_callback_set(
        c->mosq, [](mosquitto *, void *self, int rc) { connectionOf(self)->onDisconnect(rc); });
    mosquitto_log_callback_set(c->mosq, [](mosquitto *, void *self, int level, const char *text) {
        connectionOf(self)->onLog(level, text);
    });
    mosquitto_publish_callback_set(
        c->mosq, [](mosquitto *, void *self, int mid) { connectionOf(self)->onPublish(mid); });
    // The broker marks the bus offline when the connection dies without a goodbye.
    mosquitto_will_set(c->mosq, c->availability.constData(), 1, "0", 1, true);
    if (!options.user.isEmpty())
        mosquitto_username_pw_set(c->mosq, options.user.toUtf8().constData(),
                                  password.isEmpty() ? nullptr : password.constData());
    const BrokerUrl &url = *options.broker;
    if (url.tls) {
        const QByteArray caFile = QFile::encodeName(options.caFile);
        const int rc =
            mosquitto_tls_set(c->mosq, caFile.isEmpty() ? nullptr : caFile.constData(),
                              caFile.isEmpty() ? SystemCaPath : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            tell(Text::tr("mqtt: TLS cannot be set up: %1")
                     .arg(QString::fromUtf8(mosquitto_strerror(rc))));
            *exitStatus = ExitOutputFailed;
            return {};
        }
        // The certificate chain and the host name are checked; nothing turns that off.
        mosquitto_tls_opts_set(c->mosq, 1, nullptr, nullptr);
        mosquitto_tls_insecure_set(c->mosq, false);
    }

    const QByteArray host = url.host.toUtf8();
    const int connectRc = mosquitto_connect_async(c->mosq, host.constData(), url.port, KeepAliveS);
    const int connectErrno = errno;
    // The client's thread does not run yet: nothing else touches c.
    QString warning;
    if (connectRc == MOSQ_ERR_TLS) {
        tell(c->tlsText(c->tlsError.isEmpty() ? QString::fromUtf8(mosquitto_strerror(connectRc))
                                              : c->tlsError));
        *exitStatus = ExitOutputFailed;
        return {};
    }
    if (connectRc != MOSQ_ERR_SUCCESS)
        warning = connectRc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(connectErrno))
                                              : QString::fromUtf8(mosquitto_strerror(connectRc));
    try {
        const QuietSignals quiet;
        Connection *const raw = c.get();
        const bool underWay = connectRc == MOSQ_ERR_SUCCESS;
        c->client = std::thread([raw, underWay] { raw->run(underWay); });
    } catch (const std::system_error &) {
        tell(Text::tr("mqtt: cannot start the client's thread"));
        *exitStatus = ExitOutputFailed;
        return {};
    }
    std::unique_lock<std::mutex> lock(c->mutex);
    if (connectRc == MOSQ_ERR_SUCCESS) {
        c->wake.wait_for(lock, std::chrono::milliseconds(ConnectWaitMs), [&c] {
            return c->connected || c->refusal || !c->tlsError.isEmpty() || c->disconnected;
        });
    }
    const bool credentials =
        c->refusal && (*c->refusal == ConnackBadCredentials || *c->refusal == ConnackNotAuthorised);
    if (!c->tlsError.isEmpty() || credentials) {
        const QString why =
            c->tlsError.isEmpty() ? c->refusalText(*c->refusal) : c->tlsText(c->tlsError);
        lock.unlock();
        c->stop(false);
        tell(why);
        *exitStatus = ExitOutputFailed;
        return {};
    }
    if (connectRc == MOSQ_ERR_SUCCESS && !c->connected)
        warning = c->refusal        ? QString::fromUtf8(mosquitto_connack_string(*c->refusal))
                  : c->disconnected ? QString::fromUtf8(mosquitto_strerror(c->disconnectRc))
                                    : Text::tr("no answer within %1 s").arg(ConnectWaitMs / 1000);
    c->down = !c->connected;
    c->starting = false;
    lock.unlock();
    if (!warning.isEmpty())
        tell(Text::tr("broker %1: cannot reach it (%2); polling goes on, and the "
                      "connection is retried in the background")
                 .arg(c->broker, warning));
    return std::unique_ptr<MqttSink>(new MqttSink(std::move(c)));
}

void MqttSink::take(const Observation &observation)
{
    const std::lock_guard<std::mutex> lock(connection->mutex);
    connection->state.take(observation);
}

bool MqttSink::finish()
{
    connection->stop(true);
    failed = connection->failureText;
    connection.reset();
    return failed.isEmpty();
}

QString MqttSink::failure() const
{
    if (!connection)
        return failed;
    const std::lock_guard<std::mutex> lock(connection->mutex);
    return connection->failureText;
}

} // namespace cli
