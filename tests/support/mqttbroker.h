#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// mosquitto on 127.0.0.1 for a test: a plain listener and a TLS one on free ports, no
// persistence (a restarted broker knows nothing), optionally a password file made with
// mosquitto_passwd; the CA and the server certificate (for 127.0.0.1 and localhost) are made
// with openssl (or for another host), with a second CA that signed nothing of it. Ended by its own
// pid.
class MqttBroker
{
public:
    struct Settings
    {
        bool password = false;  // only User with Password may connect
        bool tls = false;       // a TLS listener too, on tlsPort()
        int port = 0;           // the plain listener's port; 0: a free one
        bool otherHost = false; // the server certificate names another host than 127.0.0.1
    };
    static constexpr char User[] = "line4";
    static constexpr char Password[] = "s3cret pass";

    MqttBroker() = default;
    ~MqttBroker();
    MqttBroker(const MqttBroker &) = delete;
    MqttBroker &operator=(const MqttBroker &) = delete;

    // Whether mosquitto, mosquitto_passwd and openssl are there.
    static QString missingTools();

    // Picks the ports, writes the files and starts the broker; waits until it accepts
    // connections.
    bool start(const Settings &settings);
    // Starts it again on the same ports after stop() or kill().
    bool restart();
    // SIGKILL: the broker vanishes as a crashed one does.
    void kill();
    // SIGTERM, then waits.
    void stop();
    bool isRunning() const { return process.state() == QProcess::Running; }

    QString errorString() const { return error; }
    int port() const { return plainPort; }
    int tlsPort() const { return securePort; }
    QString url() const;    // mqtt://127.0.0.1:PORT
    QString tlsUrl() const; // mqtts://127.0.0.1:TLSPORT
    QString caFile() const;
    QString otherCaFile() const;
    // A file holding text, in the broker's folder.
    QString writeFile(const QString &name, const QByteArray &text) const;
    QString log();

private:
    bool makeCertificates(bool otherHost);
    bool launch();

    QTemporaryDir dir;
    QProcess process;
    QByteArray output;
    QString error;
    int plainPort = 0;
    int securePort = 0;
};

// A free TCP port on 127.0.0.1: bound to port 0, read back, closed.
int freeLocalPort();
