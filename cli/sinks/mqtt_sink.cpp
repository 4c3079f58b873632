#include "cli/sinks/mqtt_sink.h"

#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/text.h"
#include "cli/sinks/mqtt_connection.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace cli {

namespace {

// The broker hears from us at least this often; a silent connection is taken for dead after
// one and a half of it, and the broker then sends the last will.
constexpr int KeepAliveS = 10;
// The system's CA certificates, for mqtts:// without --mqtt-cafile.
constexpr char SystemCaPath[] = "/etc/ssl/certs";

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

// The password: the first line of --mqtt-password-file, else ZEMRA_MQTT_PASSWORD for a user;
// and the CA file, readable. False once told why not.
bool readCredentials(const MqttOptions &options, QByteArray *password)
{
    if (!options.passwordFile.isEmpty()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            tell(Text::tr("--mqtt-password-file: cannot read %1: %2")
                     .arg(options.passwordFile, file.errorString()));
            return false;
        }
        *password = file.readLine();
        while (password->endsWith('\n') || password->endsWith('\r'))
            password->chop(1);
    } else if (!options.user.isEmpty()) {
        *password = qgetenv("ZEMRA_MQTT_PASSWORD");
    }
    if (!options.caFile.isEmpty() && !QFileInfo(options.caFile).isReadable()) {
        tell(Text::tr("--mqtt-cafile: cannot read %1").arg(options.caFile));
        return false;
    }
    return true;
}

// For mqtts://: the CA file given, or the system's; false once told why not.
bool setUpTls(MqttConnection &c)
{
    const QByteArray caFile = QFile::encodeName(c.options.caFile);
    const int rc =
        mosquitto_tls_set(c.mosq, caFile.isEmpty() ? nullptr : caFile.constData(),
                          caFile.isEmpty() ? SystemCaPath : nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
        tell(Text::tr("mqtt: TLS cannot be set up: %1")
                 .arg(QString::fromUtf8(mosquitto_strerror(rc))));
        return false;
    }
    // The certificate chain and the host name are checked; nothing turns that off.
    mosquitto_tls_opts_set(c.mosq, 1, nullptr, nullptr);
    mosquitto_tls_insecure_set(c.mosq, false);
    return true;
}

// libmosquitto's client for c: its callbacks, the last will, the user and the TLS of
// options. False once told why not.
bool makeClient(MqttConnection &c, const QByteArray &password)
{
    const QByteArray clientId = QStringLiteral("zemra-cli-%1-%2")
                                    .arg(QSysInfo::machineHostName(), QString::number(::getpid()))
                                    .toUtf8();
    c.mosq = mosquitto_new(clientId.constData(), true, &c);
    if (!c.mosq) {
        tell(Text::tr("mqtt: cannot start the client: %1").arg(QString::fromUtf8(strerror(errno))));
        return false;
    }
    c.setCallbacks();
    // The broker marks the bus offline when the connection dies without a goodbye.
    mosquitto_will_set(c.mosq, c.availability.constData(), 1, "0", 1, true);
    if (!c.options.user.isEmpty())
        mosquitto_username_pw_set(c.mosq, c.options.user.toUtf8().constData(),
                                  password.isEmpty() ? nullptr : password.constData());
    return !c.options.broker->tls || setUpTls(c);
}

// How the first attempt to connect went.
struct Attempt
{
    bool failed = false;   // told: the run does not start
    bool underWay = false; // the broker's answer is awaited
    QString warning;       // why the broker cannot be reached yet, for the warning
};

// Starts connecting, then the client's thread that drives it.
Attempt connectAndStart(MqttConnection &c)
{
    Attempt attempt;
    const BrokerUrl &url = *c.options.broker;
    const QByteArray host = url.host.toUtf8();
    const int rc = mosquitto_connect_async(c.mosq, host.constData(), url.port, KeepAliveS);
    const int connectErrno = errno;
    // The client's thread does not run yet: nothing else touches c.
    if (rc == MOSQ_ERR_TLS) {
        tell(c.tlsText(c.tlsError.isEmpty() ? QString::fromUtf8(mosquitto_strerror(rc))
                                            : c.tlsError));
        attempt.failed = true;
        return attempt;
    }
    attempt.underWay = rc == MOSQ_ERR_SUCCESS;
    if (!attempt.underWay)
        attempt.warning = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(connectErrno))
                                               : QString::fromUtf8(mosquitto_strerror(rc));
    try {
        const QuietSignals quiet;
        MqttConnection *const raw = &c;
        const bool underWay = attempt.underWay;
        c.client = std::thread([raw, underWay] { raw->run(underWay); });
    } catch (const std::system_error &) {
        tell(Text::tr("mqtt: cannot start the client's thread"));
        attempt.failed = true;
    }
    return attempt;
}

// Waits up to ConnectWaitMs for the broker's answer. False once told that the credentials
// or the certificate were refused; otherwise the run starts, with a warning when the broker
// is not reached yet.
bool awaitStart(MqttConnection &c, Attempt attempt)
{
    std::unique_lock<std::mutex> lock(c.mutex);
    if (attempt.underWay) {
        c.wake.wait_for(lock, std::chrono::milliseconds(MqttSink::ConnectWaitMs), [&c] {
            return c.connected || c.refusal || !c.tlsError.isEmpty() || c.disconnected;
        });
    }
    if (!c.tlsError.isEmpty() || c.credentialsRefused()) {
        const QString why =
            c.tlsError.isEmpty() ? c.refusalText(*c.refusal) : c.tlsText(c.tlsError);
        lock.unlock();
        c.stop(false);
        tell(why);
        return false;
    }
    if (attempt.underWay && !c.connected)
        attempt.warning =
            c.refusal ? QString::fromUtf8(mosquitto_connack_string(*c.refusal))
            : c.disconnected
                ? QString::fromUtf8(mosquitto_strerror(c.disconnectRc))
                : Text::tr("no answer within %1 s").arg(MqttSink::ConnectWaitMs / 1000);
    c.down = !c.connected;
    c.starting = false;
    lock.unlock();
    if (!attempt.warning.isEmpty())
        tell(Text::tr("broker %1: cannot reach it (%2); polling goes on, and the "
                      "connection is retried in the background")
                 .arg(c.broker, attempt.warning));
    return true;
}

} // namespace

MqttSink::MqttSink(std::unique_ptr<MqttConnection> c) : connection(std::move(c)) {}

MqttSink::~MqttSink() = default;

std::unique_ptr<MqttSink> MqttSink::open(const MqttOptions &options, const MqttNaming &naming,
                                         int *exitStatus)
{
    *exitStatus = ExitOk;
    QByteArray password;
    if (!readCredentials(options, &password)) {
        *exitStatus = ExitUsage;
        return {};
    }
    initLibrary();
    auto c = std::make_unique<MqttConnection>(options, naming);
    if (!makeClient(*c, password)) {
        *exitStatus = ExitOutputFailed;
        return {};
    }
    const Attempt attempt = connectAndStart(*c);
    if (attempt.failed || !awaitStart(*c, attempt)) {
        *exitStatus = ExitOutputFailed;
        return {};
    }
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
