/*
 * Runs mosquitto as a child process for tests, with its configuration, password file and
 * certificates in a temporary folder. start() fixes the ports, generates those files with command
 * line tools and ends in launch(), which returns true once the listeners accept TCP connections.
 * restart() goes straight to launch(), so it depends on the configuration and ports an earlier
 * start() left behind. Failures leave their text in error, while the broker's own messages gather
 * in output across runs.
 */
#include "mqttbroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int StartMs = 15000;

// Blocks for up to 60 seconds. A tool that cannot be started, overruns, crashes or exits with a
// code other than 0 gives false, with its output in why; success leaves why untouched.
bool run(const QString &program, const QStringList &args, QString &why)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why = QStringLiteral("%1 %2 failed: %3")
                  .arg(program, args.join(QLatin1Char(' ')),
                       QString::fromLocal8Bit(p.readAll()) + p.errorString());
        return false;
    }
    return true;
}

// A bare TCP connect, closed at once: it shows that the port listens, not that a TLS handshake or
// a login would succeed.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

int freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // sin_port stays 0 from the value initialization, so bind() lets the kernel choose and
    // getsockname() reads the choice back. After a failure the result is 0, which start() takes as
    // no free port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

MqttBroker::~MqttBroker()
{
    stop();
}

QString MqttBroker::missingTools()
{
    QStringList missing;
    for (const char *tool : {"mosquitto", "mosquitto_passwd", "openssl"}) {
        const QString name = QLatin1String(tool);
        // The second search covers systems that keep the broker in /usr/sbin, outside a user's
        // PATH; launch() looks in the same order.
        if (QStandardPaths::findExecutable(name).isEmpty() &&
            QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin")}).isEmpty())
            missing << name;
    }
    return missing.join(QStringLiteral(", "));
}

QString MqttBroker::url() const
{
    return QStringLiteral("mqtt://127.0.0.1:%1").arg(plainPort);
}

QString MqttBroker::tlsUrl() const
{
    return QStringLiteral("mqtts://127.0.0.1:%1").arg(securePort);
}

QString MqttBroker::caFile() const
{
    return dir.filePath(QStringLiteral("ca.crt"));
}

QString MqttBroker::otherCaFile() const
{
    return dir.filePath(QStringLiteral("other-ca.crt"));
}

QString MqttBroker::writeFile(const QString &name, const QByteArray &text) const
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
    return file.fileName();
}

QString MqttBroker::log()
{
    // readAll() empties the process's buffer, so the text is appended to output and each call
    // returns the whole log, runs before a restart included.
    output += process.readAll();
    return QString::fromLocal8Bit(output);
}

bool MqttBroker::makeCertificates(bool otherHost)
{
    const QString openssl = QStringLiteral("openssl");
    const auto path = [this](const char *name) { return dir.filePath(QLatin1String(name)); };
    // Both CAs are self-signed, but only ca signs the server certificate below, so a client given
    // only other-ca finds no chain to it.
    for (const char *ca : {"ca", "other-ca"})
        if (!run(openssl,
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                  QStringLiteral("/CN=zemra test %1").arg(QLatin1String(ca)), "-keyout",
                  path(ca) + ".key", "-out", path(ca) + ".crt"},
                 error))
            return false;
    writeFile(QStringLiteral("server.ext"), otherHost
                                                ? "subjectAltName=DNS:broker.elsewhere.example\n"
                                                : "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    return run(openssl,
               {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                path("server.key"), "-out", path("server.csr")},
               error) &&
           run(openssl,
               {"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"), "-CAkey",
                path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", path("server.ext"),
                "-out", path("server.crt")},
               error);
}

bool MqttBroker::start(const Settings &settings)
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    plainPort = settings.port != 0 ? settings.port : freeLocalPort();
    // Port 0 also stands for no TLS listener: launch() then probes the plain port alone.
    securePort = settings.tls ? freeLocalPort() : 0;
    if (plainPort == 0 || (settings.tls && securePort == 0)) {
        error = QStringLiteral("no free port");
        return false;
    }
    // With per_listener_settings false, the access rules below hold for both listeners. Logging
    // goes to stderr, which launch() merges into the stream that log() reads.
    QByteArray config = "per_listener_settings false\n"
                        "persistence false\n"
                        "log_dest stderr\n"
                        "log_type error\nlog_type warning\nlog_type notice\n";
    // Started by root, mosquitto would become the user mosquitto and could not read the
    // test's files.
    if (const passwd *me = ::getpwuid(::geteuid()))
        config += QByteArray("user ") + QByteArray(me->pw_name) + "\n";
    if (settings.password) {
        const QString file = dir.filePath(QStringLiteral("passwords"));
        if (!run(QStringLiteral("mosquitto_passwd"),
                 {"-c", "-b", file, QLatin1String(User), QLatin1String(Password)}, error))
            return false;
        config += "allow_anonymous false\npassword_file " + QFile::encodeName(file) + "\n";
    } else {
        config += "allow_anonymous true\n";
    }
    config += "listener " + QByteArray::number(plainPort) + " 127.0.0.1\n";
    if (settings.tls) {
        if (!makeCertificates(settings.otherHost))
            return false;
        config += "listener " + QByteArray::number(securePort) + " 127.0.0.1\n" + "cafile " +
                  QFile::encodeName(caFile()) + "\n" + "certfile " +
                  QFile::encodeName(dir.filePath(QStringLiteral("server.crt"))) + "\n" +
                  "keyfile " + QFile::encodeName(dir.filePath(QStringLiteral("server.key"))) + "\n";
    }
    // Written last, when the ports, password file and certificates it names are settled; restart()
    // has mosquitto read the same file again.
    writeFile(QStringLiteral("mosquitto.conf"), config);
    return launch();
}

bool MqttBroker::restart()
{
    return launch();
}

bool MqttBroker::launch()
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                                 {QStringLiteral("/usr/sbin")});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("-c"), dir.filePath(QStringLiteral("mosquitto.conf"))});
    if (!process.waitForStarted(StartMs)) {
        error = QStringLiteral("mosquitto did not start: %1").arg(process.errorString());
        return false;
    }
    // Listening once a connection is accepted on each port.
    const QDeadlineTimer limit(StartMs);
    // StartMs applies anew here: up to 15 s for the process to start, then 15 s more for the
    // ports. A broker that exits early ends the loop without waiting out the limit, and its log
    // goes into error.
    while (!limit.hasExpired() && process.state() == QProcess::Running) {
        if (accepts(plainPort) && (securePort == 0 || accepts(securePort)))
            return true;
        QTest::qWait(20);
    }
    error = QStringLiteral("mosquitto does not listen: %1").arg(log());
    return false;
}

void MqttBroker::kill()
{
    // Without a process, processId() is 0, and kill(0, SIGKILL) would hit the test's own process
    // group.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(5000);
    log();
}

void MqttBroker::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000))
        kill();
    log();
}
