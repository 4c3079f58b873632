/*
 * Shows a Modbus request and its answer as texts such as "name=21.5 V", using a device's profile.
 * profileReadsOf turns the exchange into reads of a table, treating written values like read ones;
 * decodeRead matches them with the profile's fields, and valueText formats each result. An
 * exchange that is incomplete, faulty or answered by an exception gives no texts at all.
 */
#include "cli/profiles/exchange_values.h"

#include "link/modbus_decode.h"
#include "link/modbus_text.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace cli {

namespace {

const std::uint8_t *bytesOf(const QByteArray &pdu)
{
    return reinterpret_cast<const std::uint8_t *>(pdu.constData());
}

// The table a function reads (true) or writes (false), by its code; none for the rest.
std::optional<std::pair<RegisterKind, bool>> tableOf(unsigned code)
{
    switch (code) {
    case 1:
        return {{RegisterKind::Coil, true}};
    case 2:
        return {{RegisterKind::DiscreteInput, true}};
    case 3:
        return {{RegisterKind::Holding, true}};
    case 4:
        return {{RegisterKind::Input, true}};
    case 5:
    case 15:
        return {{RegisterKind::Coil, false}};
    case 6:
    case 16:
        return {{RegisterKind::Holding, false}};
    default:
        return std::nullopt;
    }
}

ProfileRead readOf(RegisterKind kind, int first, const std::vector<std::uint16_t> &words,
                   const std::vector<bool> &bits)
{
    ProfileRead read;
    read.kind = kind;
    read.first = first;
    read.words = words;
    read.bits = bits;
    return read;
}

// A write of one coil carries its state as a register's value: 0xFF00 on, 0x0000 off.
std::vector<bool> singleCoil(const rtu::DecodedRequest &request)
{
    return {!request.words.empty() && request.words.front() == 0xFF00};
}

// The coil functions fill different parts of the request: code 5 has its state in words, code 15
// in bits. For coils the words are left empty, so that only the bits reach decoding.
ProfileRead writeOf(RegisterKind kind, const rtu::DecodedRequest &request)
{
    if (request.code == 5)
        return readOf(kind, request.first, {}, singleCoil(request));
    return readOf(kind, request.first,
                  kind == RegisterKind::Coil ? std::vector<std::uint16_t>{} : request.words,
                  request.bits);
}

// Shortest text that reads back as the same float: a float32 as the device sent it.
QString floatText(float value)
{
    char text[32];
    // to_chars without a precision gives the shortest form: the float nearest 0.1 prints as 0.1,
    // where fifteen digits of it as a double would print 0.100000001490116. The longest float fits
    // easily in 32 characters.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QString::fromLatin1(text, int(end - text));
}

QString numberText(const Field &field, double value)
{
    // Once scaled, the value is no longer the device's own float, so it goes the way of a double.
    if (field.type == DataType::Float32 && !field.scaled())
        return floatText(float(value));
    // Fifteen digits: a scale's rounding (215 * 0.1) does not show, a double's value does.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return QString::fromLatin1(text);
}

QString valueOnly(const Field &field, const ProfileValue &value)
{
    if (const auto *b = std::get_if<bool>(&value))
        return QLatin1String(*b ? "true" : "false");
    if (const auto *i = std::get_if<std::int64_t>(&value))
        return QString::number(*i);
    if (const auto *u = std::get_if<std::uint64_t>(&value))
        return QString::number(*u);
    if (const auto *d = std::get_if<double>(&value))
        return numberText(field, *d);
    if (const auto *s = std::get_if<QByteArray>(&value))
        return QString::fromStdString(rtu::quoted(s->toStdString()));
    // Reached when the value holds nothing, which gives an empty text.
    return {};
}

} // namespace

std::vector<ProfileRead> profileReadsOf(const QByteArray &requestPdu, const QByteArray &answerPdu)
{
    if (requestPdu.isEmpty() || answerPdu.isEmpty())
        return {};
    const rtu::DecodedRequest request =
        rtu::decodeRequest(bytesOf(requestPdu), std::size_t(requestPdu.size()));
    // The answer is decoded with its request at hand, since an answer to a Modbus read does not
    // carry the address it was read from.
    const rtu::DecodedAnswer answer =
        rtu::decodeAnswer(bytesOf(answerPdu), std::size_t(answerPdu.size()), &request);
    // An exception of 0 or more means the device refused, so the values of a refused write are not
    // shown as if it had taken them.
    if (!request.fault.empty() || !answer.fault.empty() || answer.exception >= 0)
        return {};
    // Function 23 reads and writes holding registers in one exchange, each with its own start
    // address, so it gives two reads: first what the answer carried, then what the request wrote.
    if (request.code == 23)
        return {readOf(RegisterKind::Holding, request.first, answer.words, {}),
                readOf(RegisterKind::Holding, request.writeFirst, request.words, {})};
    const auto table = tableOf(request.code);
    if (!table)
        return {};
    const auto [kind, reads] = *table;
    // Values come from the answer for a read but from the request for a write, because the answer
    // to a write of several registers or coils repeats only the address and the count.
    if (reads)
        return {readOf(kind, request.first, answer.words, answer.bits)};
    return {writeOf(kind, request)};
}

QString valueText(const DecodedValue &value)
{
    // field must not be null; decodeRead sets it for every value it returns.
    const Field &field = *value.field;
    // A partial value holds nothing, so it is named as partial before any formatting and gets no
    // unit.
    if (value.status == ValueStatus::Partial)
        return field.name + QLatin1String("=partial");
    QString text = field.name + QLatin1Char('=') + valueOnly(field, value.value);
    if (!field.unit.isEmpty())
        text += QLatin1Char(' ') + field.unit;
    return text;
}

QStringList exchangeValues(const Profile &profile, const QByteArray &requestPdu,
                           const QByteArray &answerPdu)
{
    QStringList texts;
    // Texts follow the order of the reads and, within each read, the profile's order. A field that
    // function 23 both writes and reads appears twice.
    for (const ProfileRead &read : profileReadsOf(requestPdu, answerPdu))
        for (const DecodedValue &value : decodeRead(profile, read))
            texts << valueText(value);
    return texts;
}

} // namespace cli
