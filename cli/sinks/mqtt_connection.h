#pragma once

// One broker connection of the MQTT sink: libmosquitto's client, the thread that drives its
// loop, reconnects with a backoff and publishes what is due, and the state the sink's take()
// updates. libmosquitto's callbacks reach it through its user data.

#include "cli/options/mqtt_options.h"
#include "cli/options/mqtt_topics.h"
#include "cli/sinks/mqtt_state.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct mosquitto;

namespace cli {

struct MqttConnection
{
    MqttConnection(MqttOptions o, const MqttNaming &n);
    ~MqttConnection();
    MqttConnection(const MqttConnection &) = delete;
    MqttConnection &operator=(const MqttConnection &) = delete;

    // Sets libmosquitto's callbacks on mosq, which must be made already, with this as their
    // user data.
    void setCallbacks();
    // The client's thread: drives the connection, reconnects with a backoff, and publishes
    // what is due every --mqtt-every ms and everything at once on a new connection. Every
    // wait ends within LoopWaitMs of stopping, or at once for the wait between attempts.
    void run(bool underWay);
    // Ends the client's thread; goodbye: the last values and the offline mark go first. The
    // thread is joined, never cancelled or left behind: a thread cancelled inside
    // libmosquitto unwinds through its C frames, and on i386 that crashed the program.
    void stop(bool goodbye);

    // Under mutex: the broker refused the user name or password.
    bool credentialsRefused() const;
    QString refusalText(int rc) const;
    QString tlsText(const QString &reason) const;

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
    qint64 retryDelayMs;
    std::optional<int> offlineMid;
    bool offlineAcked = false;

private:
    bool publish(const QByteArray &topic, const QByteArray &payload, int qos, int *mid = nullptr);
    // Sends everything on a new connection, else what is due; lock is released meanwhile.
    void publishNow(std::unique_lock<std::mutex> &lock, qint64 now);
    // One turn of libmosquitto's loop: reads, writes, keepalive, and the callbacks. True
    // while a connection is open or under way.
    bool turn(std::unique_lock<std::mutex> &lock, int timeoutMs);
    // The last values, then the bus offline, its PUBACK awaited within OfflineWaitMs; a
    // clean goodbye afterwards sends no last will.
    void sayGoodbye(std::unique_lock<std::mutex> &lock);

    void onConnect(int rc);
    void onDisconnect(int rc);
    void onLog(int level, const char *text);
    void onPublish(int mid);
    // Under mutex: a refusal during the run, said once until the next connection; the line
    // to tell, or "" when it was told already.
    QString refusedDuringRun(const QString &text);
    // Wakes the waits on the connection, then tells line unless it is "".
    void wakeAndTell(const QString &line);
};

} // namespace cli
