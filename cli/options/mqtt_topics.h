#pragma once

// The MQTT topics and payloads of watch and monitor, as a home-automation or SCADA dashboard
// reads them: a device is /devices/<id>, each value /devices/<id>/controls/<name> with a
// retained meta beside it. Pure: tested as tables, without a broker.

#include <QByteArray>
#include <QString>

#include <optional>

namespace cli {

// The values of a device, in the order a dashboard lists them.
enum class MqttControl
{
    Absolute,
    Relative,
    Reference,         // the last reference mark
    ReferenceCaptured, // ЗЕМРА-А only: 0 or 1
    Errors,            // failed reads of this run
    Turnaround,        // ms, one decimal
};
constexpr int MqttControlCount = 6;

// "absolute", "relative", "reference", "reference_captured", "errors", "turnaround".
const char *controlName(MqttControl control);
// Whether the device's model has the control: ЗЕМРА-Б has no reference-mark capture.
bool modelHasControl(int model, MqttControl control);
// Whether a failed read leaves the control without a current value (all but errors).
bool controlFromReads(MqttControl control);

// How the devices of one run are named.
struct MqttNaming
{
    QString port;     // as given: /dev/ttyUSB0 or ttyUSB0
    QString id;       // --mqtt-id, or empty
    bool oneDevice{}; // the run names one address: the id is the device's own
};

// The port's name without /dev/, with what a topic cannot hold replaced by '_'.
QString portName(const QString &port);
// zemra-<port>-<address>; with --mqtt-id ID: ID for one device, ID-<address> for several.
QString deviceId(const MqttNaming &naming, int address);
// The run's availability: "1" while zemra-cli publishes, "0" (the last will) once it has
// ended or lost its connection. /zemra/<--mqtt-id or port name>/online.
QByteArray availabilityTopic(const MqttNaming &naming);

QByteArray deviceTopic(const QString &id);
QByteArray deviceMetaTopic(const QString &id);
QByteArray controlTopic(const QString &id, MqttControl control);
QByteArray controlMetaTopic(const QString &id, MqttControl control);
// "r" while reads of the device fail, empty (which clears the retained "r") once it answers.
QByteArray controlErrorTopic(const QString &id, MqttControl control);

// {"driver":"zemra-cli","title":{"en":"ZEMRA-A at ttyUSB0, address 1","ru":...},
//  "availability":"/zemra/ttyUSB0/online"}
QByteArray deviceMetaPayload(const MqttNaming &naming, int model, int address);
// {"type":"value","readonly":true,"order":1,"title":{"en":...,"ru":...}}, "units" where the
// value has one.
QByteArray controlMetaPayload(MqttControl control);

// A value as its topic carries it: a whole number, 0 or 1, or milliseconds with one decimal.
QByteArray integerPayload(qint64 value);
QByteArray switchPayload(bool on);
QByteArray millisecondsPayload(double ms);

} // namespace cli
