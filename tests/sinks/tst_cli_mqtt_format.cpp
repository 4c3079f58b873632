// zemra-cli's MQTT output without a broker: the broker URL and --mqtt-id as the parser takes
// them, the topics and JSON metas a dashboard reads, and the publishing rules (what is due
// when) of the sink's state.

#include "cli/options/mqtt_options.h"
#include "cli/options/mqtt_topics.h"
#include "cli/sinks/mqtt_state.h"
#include "device/frames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <map>

using namespace cli;

namespace {

using Published = std::map<QByteArray, QByteArray>;

Published published(const std::vector<MqttMessage> &messages)
{
    Published p;
    for (const MqttMessage &m : messages) {
        // One message per topic in one batch: a second would only hide the first.
        if (p.count(m.topic))
            qWarning("topic twice in one batch: %s", m.topic.constData());
        p[m.topic] = m.payload;
    }
    return p;
}

Observation coordinates(int address, qint32 absolute, qint32 relative, qint32 ref,
                        int model = ModelA)
{
    Observation o;
    o.address = address;
    o.model = model;
    o.request = ObservedRequest::Coordinates;
    o.status = ObservedStatus::Ok;
    o.coordinates = std::array<qint32, 3>{absolute, relative, ref};
    o.turnaroundMs = 4.24;
    return o;
}

Observation failed(int address, ObservedStatus status = ObservedStatus::NoAnswer)
{
    Observation o;
    o.address = address;
    o.request = ObservedRequest::Coordinates;
    o.status = status;
    return o;
}

const QString Dev = QStringLiteral("zemra-ttyUSB0-1");

QByteArray value(const char *control)
{
    return "/devices/zemra-ttyUSB0-1/controls/" + QByteArray(control);
}

QByteArray error(const char *control)
{
    return value(control) + "/meta/error";
}

MqttState stateOf(const QString &port = QStringLiteral("/dev/ttyUSB0"))
{
    return MqttState(MqttNaming{port, QString(), true});
}

} // namespace

class TestCliMqttFormat : public QObject
{
    Q_OBJECT

private slots:
    void brokerUrl_data();
    void brokerUrl();
    void mqttId_data();
    void mqttId();
    void deviceNames_data();
    void deviceNames();
    void metasAreJson_data();
    void metasAreJson();
    void deviceMetaEscapesThePort_data();
    void deviceMetaEscapesThePort();
    void payloads();

    void firstPublicationHasEverything_data();
    void firstPublicationHasEverything();
    void controlsOfADeviceNeverRead();
    void onlyChangesThenARefresh();
    void errorFlagOnlyOnChange();
    void allAgainAfterReconnect();
    void notEveryObservationIsAValue();
};

void TestCliMqttFormat::brokerUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("broker"); // "tls host port", or the refusal's words

    QTest::newRow("host") << "mqtt://localhost"
                          << "0 localhost 1883";
    QTest::newRow("port") << "mqtt://10.0.0.5:1884"
                          << "0 10.0.0.5 1884";
    QTest::newRow("tls default port") << "mqtts://broker.plant"
                                      << "1 broker.plant 8883";
    QTest::newRow("ipv6") << "mqtts://[::1]:8884"
                          << "1 ::1 8884";
    QTest::newRow("scheme in capitals") << "MQTT://Broker/"
                                        << "0 broker 1883";
    QTest::newRow("other scheme") << "tcp://localhost"
                                  << "is not a broker";
    QTest::newRow("no scheme") << "localhost:1883"
                               << "is not a broker";
    QTest::newRow("no host") << "mqtt://"
                             << "is not a broker";
    QTest::newRow("port 0") << "mqtt://host:0"
                            << "is not a broker";
    QTest::newRow("port too big") << "mqtt://host:70000"
                                  << "is not a broker";
    QTest::newRow("port not a number") << "mqtt://host:x"
                                       << "is not a broker";
    QTest::newRow("a path") << "mqtt://host/devices"
                            << "is not a broker";
    QTest::newRow("a query") << "mqtt://host?x=1"
                             << "is not a broker";
    QTest::newRow("junk") << "%%%"
                          << "is not a broker";
    QTest::newRow("empty") << ""
                           << "is not a broker";
    // It would show in the process list.
    QTest::newRow("password in the URL") << "mqtt://user:secret@host"
                                         << "no user or password in the URL";
}

void TestCliMqttFormat::brokerUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, broker);
    QString refusal;
    const auto parsed = parseBrokerUrl(url, &refusal);
    if (!parsed) {
        QVERIFY2(refusal.contains(broker), qPrintable(refusal));
        QVERIFY2(!refusal.contains(QLatin1String("secret")), qPrintable(refusal));
        return;
    }
    QVERIFY(refusal.isEmpty());
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(int(parsed->tls)).arg(parsed->host).arg(parsed->port),
             broker);
}

void TestCliMqttFormat::mqttId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("refusal"); // empty: taken

    QTest::newRow("plain") << "press-3"
                           << "";
    QTest::newRow("Cyrillic") << "пресс_3"
                              << "";
    QTest::newRow("empty") << ""
                           << "give a name";
    QTest::newRow("level separator") << "line/3"
                                     << "'/'";
    QTest::newRow("single-level wildcard") << "line+3"
                                           << "'+'";
    QTest::newRow("multi-level wildcard") << "line#"
                                          << "'#'";
    QTest::newRow("tab") << "line\t3"
                         << "control character";
    QTest::newRow("newline") << "line\n"
                             << "control character";
    QTest::newRow("nul") << QString(QChar(0)) << "control character";
    // Taken as it stands: no placeholder of its own.
    QTest::newRow("percent signs") << "line%1x%2"
                                   << "";
    // What the command line makes of a byte that is not UTF-8, and half a surrogate pair.
    QTest::newRow("not UTF-8") << QString::fromUtf8("line\xff") + "3"
                               << "not valid UTF-8";
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "x"
                                    << "not valid UTF-8";
    QTest::newRow("surrogate pair") << QString::fromUtf8("line\xf0\x9f\x94\xa7") << "";
    // The longest topic is /devices/ID-247/controls/reference_captured/meta/error, 52 bytes
    // beside the id: at most 65,535 in all.
    QTest::newRow("longest id") << QString(65483, 'a') << "";
    QTest::newRow("a byte too long") << QString(65484, 'a') << "leave room for 65483";
    QTest::newRow("Cyrillic, two bytes a letter")
        << QString(32742, QChar(0x043F)) << "the name takes 65484 bytes";
    QTest::newRow("65,600 letters") << QString(65600, 'a') << "the name takes 65600 bytes";
}

void TestCliMqttFormat::mqttId()
{
    QFETCH(QString, id);
    QFETCH(QString, refusal);
    const QString said = mqttIdRefusal(id);
    if (!refusal.isEmpty()) {
        QVERIFY2(said.contains(refusal), qPrintable(said.left(200)));
        QVERIFY(!said.contains(QLatin1Char('\n')));
        return;
    }
    QVERIFY2(said.isEmpty(), qPrintable(said));
    // An id taken makes topics MQTT can carry, whatever the address, and names the device as
    // given.
    const MqttNaming several{QStringLiteral("ttyUSB0"), id, false};
    const QString device = deviceId(several, MaxDeviceAddress);
    QCOMPARE(device, id + QStringLiteral("-247"));
    QVERIFY(controlErrorTopic(device, MqttControl::ReferenceCaptured).size() <= 65535);
    QCOMPARE(QString::fromUtf8(availabilityTopic(several)), "/zemra/" + id + "/online");
}

void TestCliMqttFormat::deviceNames_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("oneDevice");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("availability");

    QTest::newRow("/dev/ttyUSB0") << "/dev/ttyUSB0"
                                  << "" << true << 1 << "zemra-ttyUSB0-1"
                                  << "/zemra/ttyUSB0/online";
    QTest::newRow("ttyUSB0, several") << "ttyUSB0"
                                      << "" << false << 12 << "zemra-ttyUSB0-12"
                                      << "/zemra/ttyUSB0/online";
    // A topic level cannot hold '/', '+' or '#'.
    QTest::newRow("pseudo-terminal") << "/dev/pts/3"
                                     << "" << true << 2 << "zemra-pts_3-2"
                                     << "/zemra/pts_3/online";
    QTest::newRow("odd path") << "/tmp/a+b#c d"
                              << "" << true << 5 << "zemra-_tmp_a_b_c_d-5"
                              << "/zemra/_tmp_a_b_c_d/online";
    QTest::newRow("id, one device") << "ttyUSB0"
                                    << "press-3" << true << 7 << "press-3"
                                    << "/zemra/press-3/online";
    QTest::newRow("id, several") << "ttyUSB0"
                                 << "press-3" << false << 7 << "press-3-7"
                                 << "/zemra/press-3/online";
    // The id and the port are text: a placeholder in them takes no value.
    QTest::newRow("id with placeholders, several") << "ttyUSB0"
                                                   << "line%1x" << false << 2 << "line%1x-2"
                                                   << "/zemra/line%1x/online";
    QTest::newRow("port with a placeholder") << "/tmp/p%1"
                                             << "" << false << 3 << "zemra-_tmp_p_1-3"
                                             << "/zemra/_tmp_p_1/online";
}

void TestCliMqttFormat::deviceNames()
{
    QFETCH(QString, port);
    QFETCH(QString, id);
    QFETCH(bool, oneDevice);
    QFETCH(int, address);
    QFETCH(QString, device);
    QFETCH(QString, availability);
    const MqttNaming naming{port, id, oneDevice};
    QCOMPARE(deviceId(naming, address), device);
    QCOMPARE(QString::fromUtf8(availabilityTopic(naming)), availability);
    QVERIFY(mqttIdRefusal(deviceId(naming, address)).isEmpty());
    QCOMPARE(QString::fromUtf8(controlErrorTopic(device, MqttControl::ReferenceCaptured)),
             QStringLiteral("/devices/%1/controls/reference_captured/meta/error").arg(device));
    QCOMPARE(QString::fromUtf8(deviceMetaTopic(device)),
             QStringLiteral("/devices/%1/meta").arg(device));
}

void TestCliMqttFormat::metasAreJson_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("titleEn");

    QTest::newRow("absolute") << int(MqttControl::Absolute) << "absolute"
                              << "value"
                              << ""
                              << "Absolute coordinate";
    QTest::newRow("relative") << int(MqttControl::Relative) << "relative"
                              << "value"
                              << ""
                              << "Relative coordinate";
    QTest::newRow("reference") << int(MqttControl::Reference) << "reference"
                               << "value"
                               << ""
                               << "Last reference mark";
    QTest::newRow("reference_captured")
        << int(MqttControl::ReferenceCaptured) << "reference_captured"
        << "switch"
        << ""
        << "Reference mark captured";
    QTest::newRow("errors") << int(MqttControl::Errors) << "errors"
                            << "value"
                            << ""
                            << "Failed reads";
    QTest::newRow("turnaround") << int(MqttControl::Turnaround) << "turnaround"
                                << "value"
                                << "ms"
                                << "Turnaround";
}

void TestCliMqttFormat::metasAreJson()
{
    QFETCH(int, control);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, units);
    QFETCH(QString, titleEn);
    const auto c = MqttControl(control);
    QCOMPARE(QString::fromUtf8(controlTopic(Dev, c)),
             QStringLiteral("/devices/zemra-ttyUSB0-1/controls/") + name);
    QJsonParseError why{};
    const QJsonDocument doc = QJsonDocument::fromJson(controlMetaPayload(c), &why);
    QVERIFY2(doc.isObject(), qPrintable(why.errorString()));
    const QJsonObject meta = doc.object();
    QCOMPARE(meta.value("type").toString(), type);
    QCOMPARE(meta.value("units").toString(), units);
    QCOMPARE(meta.contains("units"), !units.isEmpty());
    QCOMPARE(meta.value("readonly").toBool(false), true);
    QCOMPARE(meta.value("order").toInt(), control + 1);
    QCOMPARE(meta.value("title").toObject().value("en").toString(), titleEn);
    QVERIFY(!meta.value("title").toObject().value("ru").toString().isEmpty());
}

void TestCliMqttFormat::deviceMetaEscapesThePort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("titleEn");
    QTest::addColumn<QString>("titleRu");
    QTest::addColumn<QString>("availability");

    QTest::newRow("ttyUSB0") << "/dev/ttyUSB0" << int(ModelA) << 1
                             << "ZEMRA-A at ttyUSB0, address 1"
                             << "ЗЕМРА-А на ttyUSB0, адрес 1"
                             << "/zemra/ttyUSB0/online";
    // A port name with a quote and a backslash must not break the JSON.
    QTest::newRow("quote and backslash")
        << "/tmp/a\"b\\c" << int(ModelB) << 12 << "ZEMRA-B at /tmp/a\"b\\c, address 12"
        << "ЗЕМРА-Б на /tmp/a\"b\\c, адрес 12"
        << "/zemra/_tmp_a_b_c/online";
    // Nor a placeholder take the address.
    QTest::newRow("percent signs")
        << "/tmp/p%1%3" << int(ModelA) << 7 << "ZEMRA-A at /tmp/p%1%3, address 7"
        << "ЗЕМРА-А на /tmp/p%1%3, адрес 7"
        << "/zemra/_tmp_p_1_3/online";
}

void TestCliMqttFormat::deviceMetaEscapesThePort()
{
    QFETCH(QString, port);
    QFETCH(int, model);
    QFETCH(int, address);
    QFETCH(QString, titleEn);
    QFETCH(QString, titleRu);
    QFETCH(QString, availability);
    QJsonParseError why{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(deviceMetaPayload({port, QString(), true}, model, address), &why);
    QVERIFY2(doc.isObject(), qPrintable(why.errorString()));
    const QJsonObject meta = doc.object();
    QCOMPARE(meta.value("driver").toString(), QStringLiteral("zemra-cli"));
    QCOMPARE(meta.value("title").toObject().value("en").toString(), titleEn);
    QCOMPARE(meta.value("title").toObject().value("ru").toString(), titleRu);
    QCOMPARE(meta.value("availability").toString(), availability);
}

void TestCliMqttFormat::payloads()
{
    QCOMPARE(integerPayload(-2147483647 - 1), QByteArray("-2147483648"));
    QCOMPARE(integerPayload(0), QByteArray("0"));
    QCOMPARE(switchPayload(true), QByteArray("1"));
    QCOMPARE(switchPayload(false), QByteArray("0"));
    QCOMPARE(millisecondsPayload(15), QByteArray("15.0"));
    QCOMPARE(millisecondsPayload(7.96), QByteArray("8.0"));
    QCOMPARE(millisecondsPayload(0.34), QByteArray("0.3"));
}

void TestCliMqttFormat::firstPublicationHasEverything_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("captured");

    QTest::newRow("ЗЕМРА-А") << int(ModelA) << true;
    // No reference-mark capture: no such control at all.
    QTest::newRow("ЗЕМРА-Б") << int(ModelB) << false;
}

void TestCliMqttFormat::firstPublicationHasEverything()
{
    QFETCH(int, model);
    QFETCH(bool, captured);
    MqttState state = stateOf();
    state.take(coordinates(1, 1500, 300, 1200, model));
    Observation mark;
    mark.address = 1;
    mark.model = model;
    mark.request = ObservedRequest::ReferenceMark;
    mark.status = ObservedStatus::Ok;
    mark.captured = true;
    state.take(mark);

    const Published p = published(state.due(1000));
    QVERIFY(p.count("/devices/zemra-ttyUSB0-1/meta"));
    QCOMPARE(p.at(value("absolute")), QByteArray("1500"));
    QCOMPARE(p.at(value("relative")), QByteArray("300"));
    QCOMPARE(p.at(value("reference")), QByteArray("1200"));
    QCOMPARE(p.at(value("errors")), QByteArray("0"));
    QCOMPARE(p.at(value("turnaround")), QByteArray("4.2"));
    QCOMPARE(p.count(value("reference_captured")), std::size_t(captured));
    QCOMPARE(p.count(value("reference_captured") + "/meta"), std::size_t(captured));
    if (captured)
        QCOMPARE(p.at(value("reference_captured")), QByteArray("1"));
    // A retained "r" that an earlier run left is cleared; errors never has one.
    QCOMPARE(p.at(error("absolute")), QByteArray());
    QCOMPARE(p.at(error("turnaround")), QByteArray());
    QCOMPARE(p.count(error("errors")), std::size_t(0));
    const int controls = captured ? 6 : 5;
    // The device's meta, a meta and a value per control, an error flag per control but one.
    QCOMPARE(int(p.size()), 1 + controls + controls + (controls - 1));
}

void TestCliMqttFormat::controlsOfADeviceNeverRead()
{
    // A device that has not answered yet: its controls, flagged, and the count of failures.
    MqttState state = stateOf();
    state.take(failed(1));
    Published p = published(state.due(0));
    QCOMPARE(p.at(value("errors")), QByteArray("1"));
    QCOMPARE(p.at(error("absolute")), QByteArray("r"));
    QCOMPARE(p.at(error("reference_captured")), QByteArray("r"));
    QVERIFY(p.count(value("absolute") + "/meta"));
    QCOMPARE(p.count(value("absolute")), std::size_t(0));
    // No turnaround measured (watch never has one): no such control, until one comes.
    QCOMPARE(p.count(value("turnaround") + "/meta"), std::size_t(0));
    QCOMPARE(p.count(error("turnaround")), std::size_t(0));
    Observation answer = coordinates(1, 1, 1, 1);
    answer.turnaroundMs.reset();
    state.take(answer);
    p = published(state.due(10));
    QCOMPARE(p.count(value("turnaround") + "/meta"), std::size_t(0));
    QCOMPARE(p.at(error("absolute")), QByteArray());
    QCOMPARE(p.at(value("absolute")), QByteArray("1"));
    state.take(coordinates(1, 1, 1, 1));
    p = published(state.due(20));
    QCOMPARE(
        p, (Published{{value("turnaround") + "/meta", controlMetaPayload(MqttControl::Turnaround)},
                      {value("turnaround"), "4.2"},
                      {error("turnaround"), ""}}));
}

void TestCliMqttFormat::onlyChangesThenARefresh()
{
    MqttState state = stateOf();
    state.take(coordinates(1, 100, 100, 0));
    state.due(0);
    // The same values again: nothing is due until a minute has passed.
    state.take(coordinates(1, 100, 100, 0));
    QVERIFY(state.due(200).empty());
    state.take(coordinates(1, 130, 100, 0));
    QCOMPARE(published(state.due(400)), (Published{{value("absolute"), "130"}}));
    // Taken several times between two publications: only the latest goes.
    state.take(coordinates(1, 140, 101, 0));
    state.take(coordinates(1, 150, 102, 0));
    QCOMPARE(published(state.due(600)),
             (Published{{value("absolute"), "150"}, {value("relative"), "102"}}));
    QVERIFY(state.due(MqttState::RefreshMs - 1).empty());
    // Unchanged for a minute: again, each counted from its own last publication.
    const Published refresh = published(state.due(MqttState::RefreshMs));
    QCOMPARE(refresh.count(value("reference")), std::size_t(1));
    QCOMPARE(refresh.count(value("errors")), std::size_t(1));
    QCOMPARE(refresh.count(value("absolute")), std::size_t(0));
    QCOMPARE(published(state.due(MqttState::RefreshMs + 600)).count(value("absolute")),
             std::size_t(1));
}

void TestCliMqttFormat::errorFlagOnlyOnChange()
{
    MqttState state = stateOf();
    state.take(coordinates(1, 100, 100, 0));
    state.due(0);
    state.take(failed(1));
    Published p = published(state.due(200));
    QCOMPARE(p.at(value("errors")), QByteArray("1"));
    for (const char *control :
         {"absolute", "relative", "reference", "reference_captured", "turnaround"})
        QCOMPARE(p.at(error(control)), QByteArray("r"));
    QCOMPARE(p.count(value("absolute")), std::size_t(0));
    // Still failing, in other ways: the count moves, the flag is not sent again.
    state.take(failed(1, ObservedStatus::BadCrc));
    state.take(failed(1, ObservedStatus::Exception));
    QCOMPARE(published(state.due(400)), (Published{{value("errors"), "3"}}));
    QCOMPARE(published(state.due(400)), Published{});
    state.take(failed(1, ObservedStatus::WrongLength));
    state.take(coordinates(1, 100, 100, 0));
    p = published(state.due(600));
    QCOMPARE(p.at(value("errors")), QByteArray("4"));
    QCOMPARE(p.at(error("absolute")), QByteArray());
    QCOMPARE(p.at(error("reference_captured")), QByteArray());
    // The value did not change while the device was silent.
    QCOMPARE(p.count(value("absolute")), std::size_t(0));
}

void TestCliMqttFormat::allAgainAfterReconnect()
{
    MqttState state = stateOf();
    state.take(coordinates(1, 100, 100, 0));
    state.take(coordinates(2, 5, 5, 0));
    const Published first = published(state.due(0));
    QVERIFY(state.due(10).empty());
    state.take(failed(2));
    state.take(coordinates(1, 100, 100, 0));
    // A broker that restarted without persistence knows nothing: every meta, value and flag.
    Published again = published(state.all(20));
    QCOMPARE(again.size(), first.size());
    QCOMPARE(again.at(value("absolute")), QByteArray("100"));
    QCOMPARE(again.at("/devices/zemra-ttyUSB0-2/controls/errors"), QByteArray("1"));
    QCOMPARE(again.at("/devices/zemra-ttyUSB0-2/controls/absolute/meta/error"), QByteArray("r"));
    QVERIFY(again.count("/devices/zemra-ttyUSB0-2/meta"));
    QVERIFY(state.due(30).empty());
}

void TestCliMqttFormat::notEveryObservationIsAValue()
{
    MqttState state = stateOf();
    // None of these is a read of a device's values.
    Observation write = coordinates(1, 1, 1, 1);
    write.request = ObservedRequest::Settings;
    Observation broadcast = failed(0, ObservedStatus::Broadcast);
    Observation unasked = coordinates(3, 1, 1, 1);
    unasked.status = ObservedStatus::Unasked;
    Observation search = failed(4);
    search.request = ObservedRequest::ReferenceSearch;
    for (const Observation &o : {write, broadcast, unasked, search})
        state.take(o);
    QVERIFY(state.due(0).empty());

    // A turnaround that the adapter hid is no measurement.
    Observation hidden = coordinates(1, 1, 1, 1);
    hidden.turnaroundHidden = true;
    state.take(hidden);
    const Published p = published(state.due(10));
    QCOMPARE(p.at(value("absolute")), QByteArray("1"));
    QCOMPARE(p.count(value("turnaround")), std::size_t(0));
}

QTEST_GUILESS_MAIN(TestCliMqttFormat)
#include "tst_cli_mqtt_format.moc"
