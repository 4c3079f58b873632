/*
 * Turns the observations of a run into the messages the broker still lacks. take() overwrites the
 * latest value of each control and sends nothing, so a value replaced between two calls of due()
 * is not published. due() compares each slot with what it last handed out and marks it as
 * published at once; all() wipes those marks and then runs due(). There is no lock here: the
 * connection's mutex guards both sides.
 */
#include "cli/sinks/mqtt_state.h"

#include "device/frames.h"

#include <utility>

namespace cli {

namespace {

// The order in which due() emits a device's controls; a control left out here would not be
// published.
constexpr MqttControl everyControl[] = {
    MqttControl::Absolute,          MqttControl::Relative, MqttControl::Reference,
    MqttControl::ReferenceCaptured, MqttControl::Errors,   MqttControl::Turnaround,
};

bool isRead(ObservedRequest request)
{
    return request == ObservedRequest::Coordinates || request == ObservedRequest::ReferenceMark;
}

} // namespace

MqttState::MqttState(MqttNaming naming) : names(std::move(naming)) {}

// The reference returned holds only until the next device is added. The model heard first stays,
// whatever a later observation of the same address says.
MqttState::Device &MqttState::deviceAt(int address, int model)
{
    for (Device &device : devices)
        if (device.address == address)
            return device;
    Device device;
    device.address = address;
    device.model = model;
    device.id = deviceId(names, address);
    // Gives the error count a value from the start, so a device that has not failed yet publishes
    // 0.
    device.controls[std::size_t(MqttControl::Errors)].value = integerPayload(0);
    devices.push_back(std::move(device));
    return devices.back();
}

void MqttState::take(const Observation &o)
{
    // Only the reads carry the device's values; a write, a broadcast or an answer whose
    // request went unheard tells nothing of the device's state.
    if (!isRead(o.request) || o.status == ObservedStatus::Unasked ||
        o.status == ObservedStatus::Broadcast || o.address < MinDeviceAddress ||
        o.address > MaxDeviceAddress)
        return;
    Device &device = deviceAt(o.address, o.model);
    const auto set = [&device](MqttControl control, QByteArray payload) {
        device.controls[std::size_t(control)].value = std::move(payload);
    };
    // The last good values stay; only the count and the flag change. After two failures and a good
    // read the count remains 2, while failing is false again.
    if (isFailedRead(o.status)) {
        ++device.errors;
        device.failing = true;
        set(MqttControl::Errors, integerPayload(device.errors));
        return;
    }
    device.failing = false;
    if (o.coordinates) {
        set(MqttControl::Absolute, integerPayload((*o.coordinates)[0]));
        set(MqttControl::Relative, integerPayload((*o.coordinates)[1]));
        set(MqttControl::Reference, integerPayload((*o.coordinates)[2]));
    }
    if (o.captured && modelHasControl(device.model, MqttControl::ReferenceCaptured))
        set(MqttControl::ReferenceCaptured, switchPayload(*o.captured));
    if (o.turnaroundMs && !o.turnaroundHidden)
        set(MqttControl::Turnaround, millisecondsPayload(*o.turnaroundMs));
}

bool MqttState::shows(const Device &device, MqttControl control)
{
    return modelHasControl(device.model, control) &&
           (control != MqttControl::Turnaround ||
            device.controls[std::size_t(control)].value.has_value());
}

std::vector<MqttMessage> MqttState::due(qint64 nowMs)
{
    std::vector<MqttMessage> messages;
    for (Device &device : devices) {
        if (!device.metaSent) {
            messages.push_back({deviceMetaTopic(device.id),
                                deviceMetaPayload(names, device.model, device.address)});
            device.metaSent = true;
        }
        for (const MqttControl control : everyControl) {
            if (!shows(device, control))
                continue;
            Slot &slot = device.controls[std::size_t(control)];
            if (!slot.metaSent) {
                messages.push_back(
                    {controlMetaTopic(device.id, control), controlMetaPayload(control)});
                slot.metaSent = true;
            }
            // Only on a change: the retained flag stays until the device answers again, and
            // the first publication of a run clears one that an earlier run left behind.
            if (controlFromReads(control) && slot.flagged != device.failing) {
                // An unset flagged differs from both true and false, so the first round sends one
                // either way. A failure then gives "r", further failures give nothing, and the
                // next good read sends the empty payload.
                messages.push_back({controlErrorTopic(device.id, control),
                                    device.failing ? QByteArrayLiteral("r") : QByteArray()});
                slot.flagged = device.failing;
            }
            // The metas and the flag above go out even when no value has been read yet.
            if (!slot.value)
                continue;
            // A value sent at 10000 and unchanged is skipped at 69999 and sent again at 70000; a
            // changed one goes at once.
            if (slot.sent && *slot.value == slot.published &&
                nowMs - slot.publishedAtMs < RefreshMs)
                continue;
            messages.push_back({controlTopic(device.id, control), *slot.value});
            slot.published = *slot.value;
            slot.publishedAtMs = nowMs;
            slot.sent = true;
        }
    }
    return messages;
}

std::vector<MqttMessage> MqttState::all(qint64 nowMs)
{
    for (Device &device : devices) {
        device.metaSent = false;
        for (Slot &slot : device.controls) {
            // published keeps its old text, but due() ignores it while sent is false.
            slot.sent = false;
            slot.metaSent = false;
            slot.flagged.reset();
        }
    }
    return due(nowMs);
}

} // namespace cli
