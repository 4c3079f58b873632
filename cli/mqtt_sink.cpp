#include "mqtt_sink.h"

#include "commands.h"
#include "mqtt_state.h"
#include "text.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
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
// libmosquitto's reconnect backoff, exponential between these.
constexpr unsigned ReconnectMinS = 1;
constexpr unsigned ReconnectMaxS = 30;
// finish() waits this long for the broker to acknowledge the offline mark.
constexpr int OfflineWaitMs = 2000;
// The end of the run waits this long for libmosquitto's thread to end.
constexpr int LoopStopWaitMs = 3000;
// The system's CA certificates, for mqtts:// without --mqtt-cafile.
constexpr char SystemCaPath[] = "/etc/ssl/certs";
// MQTT 3.1.1 CONNACK codes: the user name or password refused, or not authorised.
constexpr int ConnackBadCredentials = 4;
constexpr int ConnackNotAuthorised = 5;

// For intervals only: setting the system clock cannot shorten or stretch a refresh or a retry
// delay.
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
    // A new thread inherits the signal mask of its creator, so blocking here also covers the
    // thread that libmosquitto starts by itself.
    QuietSignals()
    {
        sigset_t quiet;
        sigemptyset(&quiet);
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
            sigaddset(&quiet, signal);
        pthread_sigmask(SIG_BLOCK, &quiet, &previous);
    }
    // Restores the saved mask instead of unblocking the three, so a signal blocked before stays
    // blocked. A mask belongs to one thread: the object must die on the thread that made it.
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
    // o is moved from at once, so broker is read from options instead. That works because options
    // is declared before broker, and members are initialised in the order of declaration.
    Connection(MqttOptions o, const MqttNaming &n)
        : options(std::move(o)), broker(brokerText(*options.broker)),
          availability(availabilityTopic(n)), state(n)
    {
    }

    ~Connection()
    {
        if (mosq)
            mosquitto_destroy(mosq);
    }

    // Const, like the next two, so every thread may read it without the mutex.
    const MqttOptions options;
    const QString broker;
    const QByteArray availability;
    mosquitto *mosq = nullptr;
    std::thread publisher;

    std::mutex mutex;
    std::condition_variable wake;
    // Under mutex from here on.
    MqttState state;
    // While set, the callbacks only record what happened and tell nothing; open() reads the record
    // and reports it.
    bool starting = true;
    bool stopping = false;
    bool connected = false;
    bool connectEvent = false; // a new connection: the publisher sends everything
    bool down = false;         // the loss was told; the return will be
    // One refusal is told for a whole series of retries; a successful connection clears this, so a
    // later series is told again.
    bool refusalTold = false;
    bool disconnected = false; // since the start: the start's attempt has failed
    int disconnectRc = 0;
    std::optional<int> refusal; // the broker's CONNACK code, when it refused
    QString tlsError;           // OpenSSL's reason, when the handshake failed
    // Stays set after a later successful connection, so finish() still returns false.
    QString failureText;        // what the summary names as the output's failure
    bool loopNeedsKick = false; // the first attempt failed before libmosquitto's loop had it
    qint64 nextKickMs = 0;
    qint64 kickDelayMs = ReconnectMinS * 1000;
    std::optional<int> offlineMid;
    bool offlineAcked = false;

    // True means that libmosquitto took the message, not that the broker has it. Callers hold no
    // lock here, so take() can go on updating the state meanwhile.
    bool publish(const QByteArray &topic, const QByteArray &payload, int qos, int *mid = nullptr)
    {
        return mosquitto_publish(mosq, mid, topic.constData(), int(payload.size()),
                                 payload.constData(), qos, true) == MOSQ_ERR_SUCCESS;
    }

    // The publisher thread: what is due, every --mqtt-every ms, and everything at once on a
    // new connection.
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            // The timeout is the normal tick; the predicate only cuts it short for a stop or a new
            // connection.
            wake.wait_for(lock, std::chrono::milliseconds(options.everyMs),
                          [this] { return stopping || connectEvent; });
            if (stopping)
                break;
            const qint64 now = steadyMs();
            if (loopNeedsKick && now >= nextKickMs) {
                // Callbacks set off by the call take the same mutex.
                lock.unlock();
                const int rc = mosquitto_reconnect_async(mosq);
                lock.lock();
                loopNeedsKick = rc != MOSQ_ERR_SUCCESS;
                // open() sets the first wait to 1000 ms; those after it are 2000, 4000, 8000,
                // 16000 and then 30000, where 32000 is capped. Each may last longer, since it is
                // checked only when this loop wakes.
                kickDelayMs = std::min<qint64>(kickDelayMs * 2, ReconnectMaxS * 1000);
                nextKickMs = now + kickDelayMs;
            }
            if (!connected)
                continue;
            const bool everything = connectEvent;
            // Cleared before the lock is released, so a connection that comes up during the
            // sending sets it again and gets its own full pass.
            connectEvent = false;
            // Both calls mark the messages as sent while building the list, before one has left.
            // The next due() would not repeat a failed one, so a failure needs the full pass asked
            // for below.
            const std::vector<MqttMessage> messages = everything ? state.all(now) : state.due(now);
            lock.unlock();
            // The "1" goes first and replaces a retained "0" from the last will or an earlier run.
            // If it fails, no value follows.
            bool sent = !everything || publish(availability, QByteArrayLiteral("1"), 1);
            for (auto m = messages.cbegin(); sent && m != messages.cend(); ++m)
                sent = publish(m->topic, m->payload, 0);
            lock.lock();
            // The connection went meanwhile: everything goes again on the next one.
            if (!sent && connected)
                connectEvent = true;
        }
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
            // rc is 0 for a disconnect that we asked for. If down is already set, the trouble has
            // been told, so one outage gives one line.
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

    // Reads only const members, so it works with the mutex held, as in onLog(), or free. arg()
    // with several arguments fills all places in one pass, so a percent sign in a path is not
    // taken for a place marker.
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

    // Ends our thread and libmosquitto's; true once both have ended. The library's thread is
    // never cancelled: a thread cancelled inside the library unwinds through its C frames,
    // and on i386 that crashed the program. A disconnected client's loop ends by itself, at
    // once from its wait between attempts; only a connect under way to a host that does not
    // answer can hold it, and the program does not wait for that long: false then, and the
    // connection must be left as it is, since the library's thread still uses it.
    bool stopThreads()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (publisher.joinable())
            publisher.join();
        mosquitto_disconnect(mosq);
        auto ended = std::make_shared<std::promise<void>>();
        std::future<void> loopEnded = ended->get_future();
        {
            const QuietSignals quiet;
            std::thread([m = mosq, ended] {
                mosquitto_loop_stop(m, false);
                ended->set_value();
            }).detach();
        }
        return loopEnded.wait_for(std::chrono::milliseconds(LoopStopWaitMs)) ==
               std::future_status::ready;
    }
};

namespace {

// Ends a connection's threads and frees it; one whose library thread is still held by a
// connect under way is left to the end of the process.
void endConnection(std::unique_ptr<MqttSink::Connection> &connection)
{
    if (connection->stopThreads())
        connection.reset();
    else
        static_cast<void>(connection.release());
}

MqttSink::Connection *connectionOf(void *userdata)
{
    return static_cast<MqttSink::Connection *>(userdata);
}

} // namespace

MqttSink::MqttSink(std::unique_ptr<Connection> c) : connection(std::move(c)) {}

MqttSink::~MqttSink()
{
    if (connection)
        endConnection(connection);
}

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
    const QByteArray clientId =
        QStringLiteral("zemra-cli-%1-%2").arg(QSysInfo::machineHostName()).arg(::getpid()).toUtf8();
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
    mosquitto_reconnect_delay_set(c->mosq, ReconnectMinS, ReconnectMaxS, true);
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
    std::unique_lock<std::mutex> lock(c->mutex);
    QString warning;
    if (connectRc == MOSQ_ERR_TLS) {
        lock.unlock();
        tell(c->tlsText(c->tlsError.isEmpty() ? QString::fromUtf8(mosquitto_strerror(connectRc))
                                              : c->tlsError));
        *exitStatus = ExitOutputFailed;
        return {};
    }
    if (connectRc != MOSQ_ERR_SUCCESS) {
        // libmosquitto's loop takes over only once an attempt is under way.
        c->loopNeedsKick = true;
        c->nextKickMs = steadyMs() + c->kickDelayMs;
        warning = connectRc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(connectErrno))
                                              : QString::fromUtf8(mosquitto_strerror(connectRc));
    }
    {
        const QuietSignals quiet;
        lock.unlock();
        if (mosquitto_loop_start(c->mosq) != MOSQ_ERR_SUCCESS) {
            tell(Text::tr("mqtt: cannot start the client's thread"));
            *exitStatus = ExitOutputFailed;
            return {};
        }
        lock.lock();
        if (connectRc == MOSQ_ERR_SUCCESS) {
            c->wake.wait_for(lock, std::chrono::milliseconds(ConnectWaitMs), [&c] {
                return c->connected || c->refusal || !c->tlsError.isEmpty() || c->disconnected;
            });
        }
        const bool credentials = c->refusal && (*c->refusal == ConnackBadCredentials ||
                                                *c->refusal == ConnackNotAuthorised);
        if (!c->tlsError.isEmpty() || credentials) {
            const QString why =
                c->tlsError.isEmpty() ? c->refusalText(*c->refusal) : c->tlsText(c->tlsError);
            lock.unlock();
            endConnection(c);
            tell(why);
            *exitStatus = ExitOutputFailed;
            return {};
        }
        if (connectRc == MOSQ_ERR_SUCCESS && !c->connected)
            warning = c->refusal ? QString::fromUtf8(mosquitto_connack_string(*c->refusal))
                      : c->disconnected
                          ? QString::fromUtf8(mosquitto_strerror(c->disconnectRc))
                          : Text::tr("no answer within %1 s").arg(ConnectWaitMs / 1000);
        c->down = !c->connected;
        c->starting = false;
        Connection *raw = c.get();
        c->publisher = std::thread([raw] { raw->run(); });
    }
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
    Connection &c = *connection;
    {
        const std::lock_guard<std::mutex> lock(c.mutex);
        c.stopping = true;
    }
    c.wake.notify_all();
    if (c.publisher.joinable())
        c.publisher.join();

    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.connected) {
        // The last values, then the bus offline; a clean goodbye sends no last will.
        const std::vector<MqttMessage> messages = c.state.due(steadyMs());
        lock.unlock();
        for (const MqttMessage &m : messages)
            c.publish(m.topic, m.payload, 0);
        int mid = 0;
        const bool sent = c.publish(c.availability, QByteArrayLiteral("0"), 1, &mid);
        lock.lock();
        if (sent) {
            c.offlineMid = mid;
            c.wake.wait_for(lock, std::chrono::milliseconds(OfflineWaitMs),
                            [&c] { return c.offlineAcked || !c.connected; });
        }
    }
    failed = c.failureText;
    lock.unlock();
    endConnection(connection);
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
