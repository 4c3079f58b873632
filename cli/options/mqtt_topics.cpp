/*
 * Builds the topics and payloads of the MQTT output as byte arrays, without sending anything.
 * deviceId settles a device's name from the run's MqttNaming, and the topic functions extend one
 * another from it: device, then control, then meta and error. controlRows holds the name, type,
 * units and titles of the controls, and rowOf picks a row by the enum's value, so the table must
 * keep the order of MqttControl. No state is kept between calls.
 */
#include "cli/options/mqtt_topics.h"

#include "device/frames.h"
#include "device/line_values.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cli {

namespace {

struct ControlRow
{
    MqttControl control;
    const char *name;
    const char *type; // value or switch
    // Null where the value has no unit; controlMetaPayload then leaves the key out.
    const char *units;
    const char *titleEn;
    const char *titleRu;
};

// The dashboard's titles are data for any reader, in both languages at once, whatever the
// locale zemra-cli runs under.
constexpr ControlRow controlRows[] = {
    {MqttControl::Absolute, "absolute", "value", nullptr, "Absolute coordinate",
     "Абсолютная координата"},
    {MqttControl::Relative, "relative", "value", nullptr, "Relative coordinate",
     "Относительная координата"},
    {MqttControl::Reference, "reference", "value", nullptr, "Last reference mark",
     "Последняя нуль-метка"},
    {MqttControl::ReferenceCaptured, "reference_captured", "switch", nullptr,
     "Reference mark captured", "Нуль-метка захвачена"},
    {MqttControl::Errors, "errors", "value", nullptr, "Failed reads", "Неудачные чтения"},
    {MqttControl::Turnaround, "turnaround", "value", "ms", "Turnaround", "Время ответа"},
};
// Catches a table and a count that have drifted apart, but not rows in the wrong order.
static_assert(std::size(controlRows) == MqttControlCount);

const ControlRow &rowOf(MqttControl control)
{
    return controlRows[int(control)];
}

QJsonObject title(const QString &en, const QString &ru)
{
    return QJsonObject{{QStringLiteral("en"), en}, {QStringLiteral("ru"), ru}};
}

QByteArray json(const QJsonObject &object)
{
    // Compact puts the object on one line. QJsonObject sorts its keys, so the order of insertion
    // does not show in the payload.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray topic(const QString &text)
{
    return text.toUtf8();
}

} // namespace

const char *controlName(MqttControl control)
{
    return rowOf(control).name;
}

bool modelHasControl(int model, MqttControl control)
{
    // Any model other than ModelA counts as one without capture.
    return model == ModelA || control != MqttControl::ReferenceCaptured;
}

bool controlFromReads(MqttControl control)
{
    return control != MqttControl::Errors;
}

QString portName(const QString &port)
{
    QString name = port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port;
    // isLetterOrNumber alone would let Cyrillic letters through, hence the limit to ASCII.
    // /dev/serial/by-id/x becomes serial_by-id_x.
    for (QChar &c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('_') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    return name;
}

QString deviceId(const MqttNaming &naming, int address)
{
    // Concatenated, not arg(): a '%1' in the id is text.
    const QString suffix = QLatin1Char('-') + QString::number(address);
    if (naming.id.isEmpty())
        return QStringLiteral("zemra-") + portName(naming.port) + suffix;
    // With the id press-3 and address 5: press-3 when the run names one address, press-3-5 when it
    // names several.
    return naming.oneDevice ? naming.id : naming.id + suffix;
}

QByteArray availabilityTopic(const MqttNaming &naming)
{
    // The address is left out: the devices of a run share one availability topic.
    return topic(QStringLiteral("/zemra/%1/online")
                     .arg(naming.id.isEmpty() ? portName(naming.port) : naming.id));
}

QByteArray deviceTopic(const QString &id)
{
    return topic(QStringLiteral("/devices/") + id);
}

QByteArray deviceMetaTopic(const QString &id)
{
    return deviceTopic(id) + "/meta";
}

QByteArray controlTopic(const QString &id, MqttControl control)
{
    return deviceTopic(id) + "/controls/" + controlName(control);
}

QByteArray controlMetaTopic(const QString &id, MqttControl control)
{
    return controlTopic(id, control) + "/meta";
}

QByteArray controlErrorTopic(const QString &id, MqttControl control)
{
    return controlTopic(id, control) + "/meta/error";
}

QByteArray deviceMetaPayload(const MqttNaming &naming, int model, int address)
{
    // The title shows the port as it is, not through portName: JSON text may hold what a topic may
    // not.
    const QString port =
        naming.port.startsWith(QLatin1String("/dev/")) ? naming.port.mid(5) : naming.port;
    return json(QJsonObject{
        {QStringLiteral("driver"), QStringLiteral("zemra-cli")},
        {QStringLiteral("title"),
         title(QStringLiteral("%1 at %2, address %3")
                   .arg(QLatin1String(modelLatinName(model)), port, QString::number(address)),
               QStringLiteral("%1 на %2, адрес %3")
                   .arg(QString::fromUtf8(modelName(model)), port, QString::number(address)))},
        {QStringLiteral("availability"), QString::fromUtf8(availabilityTopic(naming))},
    });
}

QByteArray controlMetaPayload(MqttControl control)
{
    const ControlRow &row = rowOf(control);
    // The order counts from 1, so Absolute is 1 and Turnaround 6; moving an enumerator changes
    // what the dashboard is told.
    QJsonObject meta{
        {QStringLiteral("type"), QLatin1String(row.type)},
        {QStringLiteral("readonly"), true},
        {QStringLiteral("order"), int(control) + 1},
        {QStringLiteral("title"),
         title(QString::fromUtf8(row.titleEn), QString::fromUtf8(row.titleRu))},
    };
    if (row.units)
        meta.insert(QStringLiteral("units"), QLatin1String(row.units));
    return json(meta);
}

QByteArray integerPayload(qint64 value)
{
    return QByteArray::number(value);
}

QByteArray switchPayload(bool on)
{
    return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

QByteArray millisecondsPayload(double ms)
{
    // The decimal point does not depend on the locale: 12.34 becomes 12.3.
    return QByteArray::number(ms, 'f', 1);
}

} // namespace cli
