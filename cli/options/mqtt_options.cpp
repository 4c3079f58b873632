/*
 * Checks and takes apart what the command line says about the broker, and words the refusals.
 * parseBrokerUrl turns a URL into a BrokerUrl, or returns none and fills in the refusal;
 * brokerText goes the other way for messages. mqttIdRefusal tests a device name before it becomes
 * part of a topic, and measures it through controlErrorTopic, so its limit follows the topic
 * layout.
 */
#include "cli/options/mqtt_options.h"

#include "cli/common/text.h"
#include "cli/options/mqtt_topics.h"
#include "device/frames.h"

#include <QUrl>

namespace cli {

std::optional<BrokerUrl> parseBrokerUrl(const QString &text, QString *refusal)
{
    // refusal may be null, for a caller that wants only the yes or no.
    const auto refuse = [&](const QString &why) -> std::optional<BrokerUrl> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    const QString usage =
        Text::tr("--mqtt: '%1' is not a broker; give mqtt://HOST[:PORT] (port %2 unless "
                 "given) or mqtts://HOST[:PORT] for TLS (port %3)")
            .arg(text, QString::number(MqttPort), QString::number(MqttTlsPort));
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // A text without a scheme can still parse: localhost:1883 is read as scheme localhost and path
    // 1883, and the empty host gives it away.
    if (!url.isValid() || url.host().isEmpty())
        return refuse(usage);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
        return refuse(usage);
    if (!url.userInfo().isEmpty())
        return refuse(Text::tr("--mqtt: no user or password in the URL, where the process "
                               "list shows it; give --mqtt-user and --mqtt-password-file or "
                               "ZEMRA_MQTT_PASSWORD"));
    // A lone trailing slash names the same broker; a longer path, a query or a fragment has no
    // place in BrokerUrl and would be dropped unseen.
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return refuse(usage);
    BrokerUrl broker;
    broker.tls = scheme == QLatin1String("mqtts");
    broker.host = url.host();
    // QUrl takes a port of 0, which no broker listens on.
    broker.port = url.port(broker.tls ? MqttTlsPort : MqttPort);
    if (broker.port < 1 || broker.port > 65535)
        return refuse(usage);
    return broker;
}

namespace {

// MQTT's limit on a topic: a two-byte length before its UTF-8.
constexpr int MaxTopicBytes = 65535;

// The longest topic a run publishes with this id: the capture flag's error of the device
// ID-247 (the address is appended once a run names or hears several devices).
int longestTopicBytes(const QString &id)
{
    // With address 247 the topic adds 52 bytes to the id: 9 for /devices/, 4 for -247, 10 for
    // /controls/, 18 for reference_captured and 11 for /meta/error.
    const QString device = id + QLatin1Char('-') + QString::number(MaxDeviceAddress);
    return int(controlErrorTopic(device, MqttControl::ReferenceCaptured).size());
}

// The command line is decoded as UTF-8: a byte that is not becomes U+FFFD.
bool validUtf8(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QChar::ReplacementCharacter)
            return false;
        // A character beyond U+FFFF takes two QChars: the pair is stepped over together, while
        // half of one has no UTF-8 form.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

} // namespace

QString mqttIdRefusal(const QString &id)
{
    if (id.isEmpty())
        return Text::tr("--mqtt-id: give a name, such as press-3");
    if (!validUtf8(id))
        return Text::tr("--mqtt-id: the name is not valid UTF-8, which MQTT topics are");
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#'))
            return Text::tr("--mqtt-id: '%1' holds '%2', which MQTT topics reserve; use "
                            "letters, digits, '-' or '_'")
                .arg(id, QString(c));
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return Text::tr("--mqtt-id: the name holds a control character");
    }
    // Counted in bytes, not characters. An id of 65500 bytes makes a topic of 65552, 17 over, so
    // the message offers 65500 - 17 = 65483.
    const int over = longestTopicBytes(id) - MaxTopicBytes;
    if (over > 0)
        return Text::tr("--mqtt-id: the name takes %1 bytes of UTF-8, and MQTT topics of at "
                        "most %2 bytes leave room for %3")
            .arg(QString::number(id.toUtf8().size()), QString::number(MaxTopicBytes),
                 QString::number(id.toUtf8().size() - over));
    return {};
}

QString brokerText(const BrokerUrl &url)
{
    // QUrl gives an IPv6 host without its brackets; they go back on, or its colons would run into
    // the port's.
    const QString host = url.host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + url.host + QLatin1Char(']')
                             : url.host;
    return QStringLiteral("%1://%2:%3")
        .arg(url.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), host,
             QString::number(url.port));
}

} // namespace cli
