// The decoded request and answer put in words, long lists in rows under the line.

#include "link/modbus_text.h"

#include "link/modbus_decode.h"

#include <algorithm>
#include <cstdio>

namespace rtu {

namespace {

// digits is a minimum width, padded with zeros: hex(10, 4) gives "000A", and a larger value keeps
// its further digits.
std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string registerText(std::uint16_t value)
{
    return std::to_string(value) + " 0x" + hex(value, 4);
}

std::string name(const char *known, const std::string &otherwise)
{
    return known != nullptr ? std::string(known) : otherwise;
}

std::string objectName(int id)
{
    return name(deviceObjectName(unsigned(id)),
                (id >= 0x80 ? "private object " : "object ") + std::to_string(id));
}

std::string exceptionText(int code)
{
    const char *known = exceptionName(unsigned(code));
    return "exception " + std::to_string(code) + (known ? std::string(" ") + known : "");
}

// Builds the line and its rows.
class Writer
{
public:
    void say(const std::string &text) { out.line += text; }

    // items on the line after ": " when there are at most inlineMax of them, else in rows
    // of perRow, each led by label and its first item's address (or "+offset" when
    // first < 0), the items of a row put together with separator. An item spans step
    // addresses.
    void list(const std::vector<std::string> &items, std::size_t inlineMax, std::size_t perRow,
              const std::string &label, int first, const std::string &separator, long step = 1)
    {
        if (items.size() <= inlineMax) {
            // An empty list adds nothing, not even the ": ", so a caller that announces the list
            // first must check for itself.
            if (!items.empty())
                say(": " + joined(items, 0, items.size(), separator));
            return;
        }
        for (std::size_t i = 0; i < items.size(); i += perRow) {
            // i counts items, not addresses. For bits an item is a group of eight, so the second
            // row, at i = 8, starts 64 addresses after the first.
            const long offset = long(i) * step;
            const std::string at =
                first >= 0 ? std::to_string(first + offset) : "+" + std::to_string(offset);
            out.rows.push_back(label + at + ": " +
                               joined(items, i, std::min(items.size(), i + perRow), separator));
        }
    }

    void registers(const std::vector<std::uint16_t> &words, int first,
                   const std::string &label = {})
    {
        std::vector<std::string> items;
        for (const std::uint16_t w : words)
            items.push_back(registerText(w));
        list(items, 4, 8, label, first, ", ");
    }

    // Bits in groups of eight, the first address's bit first.
    void bits(const std::vector<bool> &values, int first)
    {
        std::vector<std::string> groups;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // A new group opens before its first bit is added, so back() has a group to append to;
            // ten bits give one group of eight and one of two.
            if (i % 8 == 0)
                groups.emplace_back();
            groups.back() += values[i] ? '1' : '0';
        }
        list(groups, 4, 8, {}, first, " ", 8);
    }

    void bytes(const std::vector<std::uint8_t> &values, const std::string &label = {})
    {
        std::vector<std::string> items;
        for (const std::uint8_t b : values)
            items.push_back(hex(b, 2));
        // Raw bytes carry no address; first = -1 makes list lead the rows with offsets, +0, +16
        // and so on.
        list(items, 16, 16, label, -1, " ");
    }

    void objects(const std::vector<DeviceObject> &values)
    {
        std::vector<std::string> items;
        for (const DeviceObject &o : values)
            items.push_back(objectName(o.id) + " " + quoted(o.value));
        // With one object a row, the +0, +1 in front is the place in this answer, not the object's
        // id, which objectName puts in the item.
        list(items, 3, 1, {}, -1, ", ");
    }

    ExchangeText out;

private:
    static std::string joined(const std::vector<std::string> &items, std::size_t from,
                              std::size_t to, const std::string &separator)
    {
        std::string text;
        for (std::size_t i = from; i < to; ++i)
            text += (i > from ? separator : std::string()) + items[i];
        return text;
    }
};

std::string range(int first, int count)
{
    return std::to_string(first) + "+" + std::to_string(count);
}

std::string coilValue(std::uint16_t value)
{
    if (value == 0xFF00)
        return "on";
    if (value == 0x0000)
        return "off";
    return "0x" + hex(value, 4) + " (neither on nor off)";
}

void sayIdentificationRequest(Writer &w, const DecodedRequest &r)
{
    if (unsigned(r.sub) != ReadDeviceIdMei) {
        w.say(std::string(r.row->name) + " MEI " + std::to_string(r.sub));
        // The first raw byte is left out because the MEI type has just been said in words; raw
        // must hold at least that byte.
        w.bytes(std::vector<std::uint8_t>(r.raw.begin() + 1, r.raw.end()));
        return;
    }
    w.say("read device identification " +
          name(readDeviceIdName(unsigned(r.readCode)), "read code " + std::to_string(r.readCode)) +
          (r.readCode == 4 ? ", object " : ", from ") + objectName(r.objectId));
}

// Needs a request with a row and no fault, as exchangeText checks first: the row is dereferenced
// and words[0] or words[1] read without a test of their own.
void sayRequest(Writer &w, const DecodedRequest &r)
{
    const std::string title = r.row->name;
    switch (r.row->request) {
    case Layout::Range:
        return w.say(title + " " + range(r.first, r.count));
    case Layout::AddressValue:
        // Codes 0x05 and 0x06 share this layout, so the code decides the wording: 0xFF00 reads
        // "on" for a coil but "65280 0xFF00" for a register.
        return w.say(title + " " + std::to_string(r.first) + " = " +
                     (r.code == 0x05 ? coilValue(r.words[0]) : registerText(r.words[0])));
    case Layout::RangeBits:
        w.say(title + " " + range(r.first, r.count));
        return w.bits(r.bits, r.first);
    case Layout::RangeRegisters:
        w.say(title + " " + range(r.first, r.count));
        return w.registers(r.words, r.first);
    case Layout::MaskWrite:
        return w.say(title + " " + std::to_string(r.first) + ": and 0x" + hex(r.words[0], 4) +
                     " or 0x" + hex(r.words[1], 4));
    case Layout::ReadWriteRanges:
        w.say(title + " write " + range(r.writeFirst, r.writeCount));
        // More than four words go to rows, which are kept apart from the line, so the "; read"
        // said next still follows the write range directly.
        w.registers(r.words, r.writeFirst, "write ");
        return w.say("; read " + range(r.first, r.count));
    case Layout::SubFunction:
        return w.say(
            title + " " +
            name(diagnosticsName(unsigned(r.sub)), "sub-function " + std::to_string(r.sub)) +
            ", data 0x" + hex(r.words[0], 4));
    case Layout::FifoPointer:
        return w.say(title + " " + std::to_string(r.first));
    case Layout::Interface:
        return sayIdentificationRequest(w, r);
    case Layout::Raw:
        w.say(title);
        return w.bytes(r.raw);
    default:
        return w.say(title);
    }
}

std::string statusWord(int status)
{
    if (status == 0xFFFF)
        return "busy";
    if (status == 0)
        return "ready";
    return "status 0x" + hex(unsigned(status), 4);
}

void sayIdentification(Writer &w, const DecodedAnswer &a)
{
    if (unsigned(a.sub) != ReadDeviceIdMei) {
        w.say(": MEI " + std::to_string(a.sub));
        return w.bytes(a.bytes);
    }
    w.objects(a.objects);
    if (a.moreFollows)
        w.say("; more from " + objectName(a.nextObject));
}

// Called only once sayAnswerApart has returned false, so the request has a row and no fault. Its
// first address is what places the bits and registers of a read, as those answers carry none of
// their own.
void sayAnswer(Writer &w, const DecodedAnswer &a, const DecodedRequest &r)
{
    switch (a.row->answer) {
    case Layout::CountedBits:
        return w.bits(a.bits, r.first);
    case Layout::CountedRegisters:
        // Both halves of this function can leave rows in one list, so the labels "write " and
        // "read " tell them apart. The 4 matches the limit in registers; up to there no row is
        // made.
        if (a.words.size() > 4 && r.row->request == Layout::ReadWriteRanges)
            return w.registers(a.words, r.first, "read ");
        return w.registers(a.words, r.first);
    case Layout::SubFunction:
        return w.say(": " + registerText(a.words[0]));
    case Layout::StatusByte:
        return w.say(": 0x" + hex(unsigned(a.status), 2));
    case Layout::EventCounter:
        return w.say(": " + statusWord(a.status) + ", " + std::to_string(a.eventCount) + " events");
    case Layout::EventLog:
        w.say(": " + statusWord(a.status) + ", " + std::to_string(a.eventCount) + " events, " +
              std::to_string(a.messageCount) + " messages");
        // bytes puts ": " before a short list, giving "; events: 01 02"; without this test an
        // empty log would end in a bare "; events".
        if (!a.bytes.empty())
            w.say("; events");
        return w.bytes(a.bytes, "events ");
    case Layout::CountedBytes:
        return w.say(": " + std::to_string(a.bytes.size()) + " bytes " +
                     quoted(std::string(a.bytes.begin(), a.bytes.end())));
    case Layout::FifoQueue:
        w.say(": " + std::to_string(a.words.size()) + " values");
        return w.registers(a.words, -1);
    case Layout::Interface:
        return sayIdentification(w, a);
    case Layout::Raw:
        w.say("; answer");
        return w.bytes(a.bytes);
    default:
        return; // a write's echo or confirmation: the status says it came
    }
}

// An answer the request's decoding cannot read: an exception, a fault, another function,
// or one to a request that is itself malformed or unknown. False when none of these.
bool sayAnswerApart(Writer &w, const DecodedAnswer &a, const DecodedRequest &r)
{
    if (a.exception >= 0) {
        w.say(": " + exceptionText(a.exception));
        return true;
    }
    if (!a.fault.empty()) {
        w.say(": malformed answer (" + a.fault + ")");
        w.bytes(a.bytes);
        return true;
    }
    // An answer is laid out in fields only beside a request that was understood; otherwise its
    // bytes are shown as they came.
    if (r.row != nullptr && r.fault.empty())
        return false;
    w.say("; answer");
    w.bytes(a.bytes);
    return true;
}

} // namespace

// The request is written first and the answer appended to the same Writer, so the order of the say
// calls is the order of the words on the line. The answer is decoded against the request, so r is
// decoded first and handed on even when it has a fault.
ExchangeText exchangeText(const std::uint8_t *request, std::size_t requestLength,
                          const std::uint8_t *answer, std::size_t answerLength)
{
    Writer w;
    const DecodedRequest r = decodeRequest(request, requestLength);
    // A missing row has to be tested before the fault, since the next branch takes the name from
    // the row.
    if (r.row == nullptr) {
        w.say("unknown function");
        w.bytes(r.raw);
    } else if (!r.fault.empty()) {
        w.say(std::string(r.row->name) + ": malformed request (" + r.fault + ")");
        w.bytes(r.raw);
    } else {
        sayRequest(w, r);
    }
    if (answer == nullptr)
        return w.out;
    const DecodedAnswer a = decodeAnswer(answer, answerLength, &r);
    if (!sayAnswerApart(w, a, r))
        sayAnswer(w, a, r);
    return w.out;
}

std::string joinedText(const ExchangeText &text)
{
    std::string joined = text.line;
    for (const std::string &row : text.rows)
        joined += "\n  " + row;
    return joined;
}

std::string quoted(const std::string &value)
{
    std::string text = "\"";
    for (const char c : value) {
        // char may be signed: without the cast a byte such as 0xE9 would turn negative, pass for a
        // control character and be printed as FFFFFFE9.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped as well, so a device's own backslash and n cannot be mistaken
        // for the \n written for a line feed.
        if (c == '"' || c == '\\')
            text += std::string("\\") + c;
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte > 0x7E)
            text += "\\x" + hex(byte, 2);
        else
            text += c;
    }
    return text + "\"";
}

} // namespace rtu
