// The PDUs taken apart layout by layout, each length and count checked against the others.

#include "link/modbus_decode.h"

#include <string>

namespace rtu {

namespace {

// The bytes after the function code.
struct Data
{
    // Points into the caller's PDU and owns nothing, so a Data is good only while that buffer
    // lives. After a lone function code the size is 0 and nothing may be read through it.
    const std::uint8_t *at;
    std::size_t size;

    // Neither byte() nor word() checks its index: each caller must have compared size first.
    int byte(std::size_t i) const { return at[i]; }
    // High byte first: 0x01 0x2C gives 300.
    int word(std::size_t i) const { return at[i] << 8 | at[i + 1]; }
    // An index at or past the end gives an empty vector, so callers need no check of their own
    // here.
    std::vector<std::uint8_t> from(std::size_t i) const
    {
        return i < size ? std::vector<std::uint8_t>(at + i, at + size)
                        : std::vector<std::uint8_t>();
    }
};

std::string sizeFault(std::size_t size, std::size_t expected)
{
    return std::to_string(size) + " data bytes, not " + std::to_string(expected);
}

// The byte count against the bytes that follow it.
std::string countFault(std::size_t count, std::size_t follow)
{
    return "byte count " + std::to_string(count) + ", " + std::to_string(follow) + " bytes follow";
}

// Whether fewer than n data bytes came; the fault says so.
bool tooShort(const Data &d, std::size_t n, std::string &fault)
{
    if (d.size >= n)
        return false;
    fault = sizeFault(d.size, n);
    return true;
}

// Copies n registers starting at data byte from. The caller must already know that from + 2 * n
// bytes are there, which listFault or a size check settles beforehand.
std::vector<std::uint16_t> wordsOf(const Data &d, std::size_t from, std::size_t n)
{
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < n; ++i)
        words.push_back(std::uint16_t(d.word(from + 2 * i)));
    return words;
}

// The first n bits, least significant bit of the first byte first.
std::vector<bool> bitsOf(const Data &d, std::size_t from, std::size_t n)
{
    std::vector<bool> bits;
    // Bit 10, for instance, is bit 2 of the second byte. Unused high bits of the last byte are
    // never looked at.
    for (std::size_t i = 0; i < n; ++i)
        bits.push_back((d.byte(from + i / 8) >> (i % 8) & 1) != 0);
    return bits;
}

// What a counted list (byte count at `at`, the bytes after it) of n items of width bytes
// each must hold; a fault when it does not.
std::string listFault(const Data &d, std::size_t at, long items, int width)
{
    // The count byte itself must be there before it is read.
    if (d.size <= at)
        return sizeFault(d.size, at + 1);
    const std::size_t count = std::size_t(d.byte(at));
    // Equality, not a minimum: surplus bytes are as much a fault as missing ones. Once this holds,
    // the list can be read to its end without further checks.
    if (d.size != at + 1 + count)
        return countFault(count, d.size - at - 1);
    // Tested ahead of the quantity, since registers must come in pairs even when nobody knows how
    // many were asked for.
    if (width == 2 && count % 2 != 0)
        return "odd register bytes: " + std::to_string(count);
    // A negative quantity means it is unknown; the byte count has then passed all that can be
    // checked.
    if (items < 0)
        return {};
    // Bits round up to whole bytes: 10 bits need (10 + 7) / 8 = 2 bytes, while 10 registers need
    // 20.
    const std::size_t expected = width == 2 ? std::size_t(items) * 2 : (std::size_t(items) + 7) / 8;
    if (count != expected)
        return "byte count " + std::to_string(count) + " for " + std::to_string(items) +
               (width == 2 ? " registers" : " bits");
    return {};
}

void takeRequestWrite(DecodedRequest &r, const Data &d, bool registers)
{
    // Five bytes are the least: address, quantity and the byte count that listFault reads at index
    // 4.
    if (tooShort(d, 5, r.fault))
        return;
    // Stored before the list is checked, so a request with a faulty list still tells which range
    // it named.
    r.first = d.word(0);
    r.count = d.word(2);
    r.fault = listFault(d, 4, r.count, registers ? 2 : 1);
    if (!r.fault.empty())
        return;
    if (registers)
        r.words = wordsOf(d, 5, std::size_t(r.count));
    else
        r.bits = bitsOf(d, 5, std::size_t(r.count));
}

// Four words come ahead of the byte count at index 8, hence the minimum of 9. The list is held
// against the written quantity; the read quantity is only stored, for the answer to be checked
// against later.
void takeReadWrite(DecodedRequest &r, const Data &d)
{
    if (tooShort(d, 9, r.fault))
        return;
    r.first = d.word(0);
    r.count = d.word(2);
    r.writeFirst = d.word(4);
    r.writeCount = d.word(6);
    r.fault = listFault(d, 8, r.writeCount, 2);
    if (r.fault.empty())
        r.words = wordsOf(d, 9, std::size_t(r.writeCount));
}

void takeInterfaceRequest(DecodedRequest &r, const Data &d)
{
    if (tooShort(d, 1, r.fault))
        return;
    r.sub = d.byte(0);
    // Another MEI type has no layout here: only sub is set, without a fault, and its data stays in
    // raw.
    if (unsigned(r.sub) != ReadDeviceIdMei)
        return;
    if (d.size != 3) {
        r.fault = sizeFault(d.size, 3);
        return;
    }
    r.readCode = d.byte(1);
    r.objectId = d.byte(2);
}

// The layouts of a fixed size: the size they need.
std::size_t fixedSize(Layout layout)
{
    switch (layout) {
    case Layout::Nothing:
        return 0;
    case Layout::StatusByte:
        return 1;
    case Layout::FifoPointer:
        return 2;
    case Layout::Range:
    case Layout::AddressValue:
    case Layout::SubFunction:
    case Layout::EventCounter:
        return 4;
    case Layout::MaskWrite:
        return 6;
    // Zero stands for a layout of variable size. Layout::Nothing gives zero too, which is why
    // isFixed tests it by name.
    default:
        return 0;
    }
}

bool isFixed(Layout layout)
{
    return layout == Layout::Nothing || fixedSize(layout) > 0;
}

// The fixed layouts, which both directions share.
void takeFixed(Layout layout, const Data &d, int &first, int &count, int &sub,
               std::vector<std::uint16_t> &words)
{
    // Reads without checking: the caller has compared the data size with fixedSize(layout). Fields
    // that the layout lacks keep their initial -1 or stay empty.
    switch (layout) {
    case Layout::Range:
        first = d.word(0);
        count = d.word(2);
        break;
    case Layout::AddressValue:
    case Layout::FifoPointer:
        first = d.word(0);
        // A FIFO pointer is two bytes long, so only the other layout has a second word to read.
        if (layout == Layout::AddressValue)
            words = {std::uint16_t(d.word(2))};
        break;
    case Layout::SubFunction:
        sub = d.word(0);
        words = {std::uint16_t(d.word(2))};
        break;
    case Layout::MaskWrite:
        first = d.word(0);
        words = wordsOf(d, 2, 2);
        break;
    default:
        break;
    }
}

// Needs r.row set. A fixed layout must match its size exactly before any field is read; the others
// check their own lengths.
void takeRequest(DecodedRequest &r, const Data &d)
{
    const Layout layout = r.row->request;
    if (isFixed(layout)) {
        if (d.size != fixedSize(layout))
            r.fault = sizeFault(d.size, fixedSize(layout));
        else
            takeFixed(layout, d, r.first, r.count, r.sub, r.words);
        return;
    }
    switch (layout) {
    case Layout::RangeBits:
    case Layout::RangeRegisters:
        takeRequestWrite(r, d, layout == Layout::RangeRegisters);
        break;
    case Layout::ReadWriteRanges:
        takeReadWrite(r, d);
        break;
    case Layout::Interface:
        takeInterfaceRequest(r, d);
        break;
    default:
        break;
    }
}

} // namespace

DecodedRequest decodeRequest(const std::uint8_t *pdu, std::size_t length)
{
    DecodedRequest r;
    if (length == 0) {
        r.fault = "no function code";
        return r;
    }
    r.code = pdu[0];
    r.row = functionRow(r.code);
    const Data d{pdu + 1, length - 1};
    // Filled before the table is consulted, so the bytes are there for an unknown function and for
    // a malformed request as well.
    r.raw = d.from(0);
    if (r.row != nullptr)
        takeRequest(r, d);
    return r;
}

namespace {

void takeCountedBits(DecodedAnswer &a, const Data &d, const DecodedRequest *request)
{
    // Without a request the quantity is -1, which makes listFault check the byte count alone.
    const long asked = request != nullptr ? request->count : -1;
    a.fault = listFault(d, 0, asked, 1);
    // If 10 bits were asked for, two bytes come and the six padding bits are dropped; with no
    // request all 16 are given.
    if (a.fault.empty())
        a.bits = bitsOf(d, 1, asked >= 0 ? std::size_t(asked) : (d.size - 1) * 8);
}

void takeCountedRegisters(DecodedAnswer &a, const Data &d, const DecodedRequest *request)
{
    // For a read/write request, count is the quantity read, not the one written, so it is the
    // right one to hold the answer to.
    const long asked = request != nullptr ? request->count : -1;
    a.fault = listFault(d, 0, asked, 2);
    if (a.fault.empty())
        a.words = wordsOf(d, 1, (d.size - 1) / 2);
}

void takeCountedBytes(DecodedAnswer &a, const Data &d)
{
    a.fault = listFault(d, 0, -1, 1);
    if (a.fault.empty())
        a.bytes = d.from(1);
}

void takeEventLog(DecodedAnswer &a, const Data &d)
{
    a.fault = listFault(d, 0, -1, 1);
    // The byte count and three words make 7 bytes. A count of 5 agrees with its 5 bytes and passes
    // listFault, yet would leave the last word short.
    if (a.fault.empty() && d.size < 7)
        a.fault = "byte count " + std::to_string(d.byte(0)) + " leaves no room for the counts";
    if (!a.fault.empty())
        return;
    a.status = d.word(1);
    a.eventCount = d.word(3);
    a.messageCount = d.word(5);
    a.bytes = d.from(7);
}

// The byte count is a whole word here, so listFault does not fit. It covers the value count as
// well: 3 values give a byte count of 2 + 2 * 3 = 8, and 10 data bytes in all.
void takeFifo(DecodedAnswer &a, const Data &d)
{
    if (tooShort(d, 4, a.fault))
        return;
    const std::size_t count = std::size_t(d.word(0));
    if (d.size != 2 + count)
        a.fault = countFault(count, d.size - 2);
    else if (count != 2 + 2 * std::size_t(d.word(2)))
        a.fault = "byte count " + std::to_string(count) + " for " + std::to_string(d.word(2)) +
                  " FIFO values";
    else
        a.words = wordsOf(d, 4, std::size_t(d.word(2)));
}

// The objects of a read device identification answer, from `at` to the end.
std::string takeObjects(DecodedAnswer &a, const Data &d, std::size_t at, int objects)
{
    for (int i = 0; i < objects; ++i) {
        // The id and length bytes must both be there before the length is read; the next check
        // then covers the value. Objects taken before a fault stay in the list.
        if (at + 2 > d.size)
            return "object " + std::to_string(i + 1) + " of " + std::to_string(objects) +
                   " cut off";
        const std::size_t length = std::size_t(d.byte(at + 1));
        if (at + 2 + length > d.size)
            return "object " + std::to_string(d.byte(at)) + " of " + std::to_string(length) +
                   " bytes cut off";
        // Built from a byte range, so a zero byte inside a value does not cut it short.
        a.objects.push_back({d.byte(at), std::string(d.at + at + 2, d.at + at + 2 + length)});
        at += 2 + length;
    }
    // The object count and the data must end together; leftovers are a fault.
    return at == d.size ? std::string() : std::to_string(d.size - at) + " bytes after the objects";
}

void takeInterfaceAnswer(DecodedAnswer &a, const Data &d)
{
    if (tooShort(d, 1, a.fault))
        return;
    a.sub = d.byte(0);
    if (unsigned(a.sub) != ReadDeviceIdMei) {
        a.bytes = d.from(1);
        return;
    }
    if (tooShort(d, 6, a.fault))
        return;
    a.readCode = d.byte(1);
    a.conformity = d.byte(2);
    a.moreFollows = d.byte(3) == 0xFF;
    // The next object's id is kept only when more follows; otherwise -1 marks that there is none.
    a.nextObject = a.moreFollows ? d.byte(4) : -1;
    a.fault = takeObjects(a, d, 6, d.byte(5));
}

// Whether a write's echo or confirmation says what the request asked. Diagnostics echo only
// the sub-function: their data is the count asked for.
std::string echoFault(const DecodedAnswer &a, const DecodedRequest *request)
{
    if (request == nullptr)
        return {};
    // The SubFunction layout sets first on neither side, so both are still -1 and this comparison
    // passes.
    bool same = a.first == request->first;
    if (a.row->answer == Layout::Range)
        same = same && a.count == request->count;
    else if (a.row->answer == Layout::SubFunction)
        same = same && a.sub == request->sub;
    else
        same = same && a.words == request->words;
    return same ? std::string() : "the answer does not echo the request";
}

void takeAnswer(DecodedAnswer &a, const Data &d, const DecodedRequest *request)
{
    const Layout layout = a.row->answer;
    if (isFixed(layout)) {
        // Returns before a field is read, since takeFixed trusts the size.
        if (d.size != fixedSize(layout)) {
            a.fault = sizeFault(d.size, fixedSize(layout));
            return;
        }
        takeFixed(layout, d, a.first, a.count, a.sub, a.words);
        if (layout == Layout::StatusByte)
            a.status = d.byte(0);
        // takeFixed leaves this layout alone; its two words are the status and the event count.
        if (layout == Layout::EventCounter) {
            a.status = d.word(0);
            a.eventCount = d.word(2);
            a.words.clear();
        }
        // These two layouts report the device's state instead of repeating the request, so there
        // is no echo to compare.
        if (layout != Layout::StatusByte && layout != Layout::EventCounter)
            a.fault = echoFault(a, request);
        return;
    }
    switch (layout) {
    case Layout::CountedBits:
        takeCountedBits(a, d, request);
        break;
    case Layout::CountedRegisters:
        takeCountedRegisters(a, d, request);
        break;
    case Layout::CountedBytes:
        takeCountedBytes(a, d);
        break;
    case Layout::EventLog:
        takeEventLog(a, d);
        break;
    case Layout::FifoQueue:
        takeFifo(a, d);
        break;
    case Layout::Interface:
        takeInterfaceAnswer(a, d);
        break;
    default:
        a.bytes = d.from(0);
        break;
    }
}

} // namespace

DecodedAnswer decodeAnswer(const std::uint8_t *pdu, std::size_t length,
                           const DecodedRequest *request)
{
    DecodedAnswer a;
    if (length == 0) {
        a.fault = "no function code";
        return a;
    }
    a.code = pdu[0];
    const Data d{pdu + 1, length - 1};
    // With no request the answer is compared with its own function code and passes.
    const unsigned asked = request != nullptr ? request->code : a.code & 0x7Fu;
    // The top bit is masked off so that an exception to function 3, code 0x83, still counts as an
    // answer to function 3.
    if ((a.code & 0x7Fu) != asked) {
        a.fault = "an answer of function " + std::to_string(a.code & 0x7Fu);
        a.bytes = d.from(0);
        return a;
    }
    // An exception carries one byte whatever the function, so it is settled before the table's
    // layout is applied; row stays nullptr.
    if ((a.code & 0x80u) != 0) {
        if (d.size == 1)
            a.exception = d.byte(0);
        else
            a.fault = sizeFault(d.size, 1);
        return a;
    }
    a.row = functionRow(a.code);
    // A malformed request gives no reliable quantity or echo to check against, so its answer is
    // kept raw, as is that of a function the table lacks.
    if (a.row == nullptr || (request != nullptr && !request->fault.empty()))
        a.bytes = d.from(0);
    else
        takeAnswer(a, d, request);
    // The raw data replaces whatever bytes held. Other fields may keep values taken before the
    // fault was found, so a reader must look at fault first.
    if (!a.fault.empty())
        a.bytes = d.from(0);
    return a;
}

} // namespace rtu
