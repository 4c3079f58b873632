// The public Modbus functions, their layouts and lengths, and the names of the numbers that
// their PDUs carry.

#include "link/modbus_functions.h"

#include <algorithm>
#include <iterator>

namespace rtu {

namespace {

using L = Layout;

// The reads are answered with a byte count and the bytes it counts; the writes of one value
// echo the request, the writes of several answer with first and quantity. The file records
// are not taken apart, and the encapsulated transport's length depends on its MEI type.
constexpr FunctionRow Rows[] = {
    {0x01, "read coils", L::Range, L::CountedBits, fixedLength(8), countedLength(5, 2)},
    {0x02, "read discrete inputs", L::Range, L::CountedBits, fixedLength(8), countedLength(5, 2)},
    {0x03, "read holding", L::Range, L::CountedRegisters, fixedLength(8), countedLength(5, 2)},
    {0x04, "read input", L::Range, L::CountedRegisters, fixedLength(8), countedLength(5, 2)},
    {0x05, "write single coil", L::AddressValue, L::AddressValue, fixedLength(8), fixedLength(8)},
    {0x06, "write single register", L::AddressValue, L::AddressValue, fixedLength(8),
     fixedLength(8)},
    {0x07, "read exception status", L::Nothing, L::StatusByte, fixedLength(4), fixedLength(5)},
    {0x08, "diagnostics", L::SubFunction, L::SubFunction, fixedLength(8), fixedLength(8)},
    {0x0B, "get comm event counter", L::Nothing, L::EventCounter, fixedLength(4), fixedLength(8)},
    {0x0C, "get comm event log", L::Nothing, L::EventLog, fixedLength(4), countedLength(5, 2)},
    {0x0F, "write coils", L::RangeBits, L::Range, countedLength(9, 6), fixedLength(8)},
    {0x10, "write registers", L::RangeRegisters, L::Range, countedLength(9, 6), fixedLength(8)},
    {0x11, "report server id", L::Nothing, L::CountedBytes, fixedLength(4), countedLength(5, 2)},
    {0x14, "read file record", L::Raw, L::Raw, UnknownLength, countedLength(5, 2)},
    {0x15, "write file record", L::Raw, L::Raw, UnknownLength, countedLength(5, 2)},
    {0x16, "mask write register", L::MaskWrite, L::MaskWrite, fixedLength(10), fixedLength(10)},
    {0x17, "read/write registers", L::ReadWriteRanges, L::CountedRegisters, countedLength(13, 10),
     countedLength(5, 2)},
    {0x18, "read FIFO queue", L::FifoPointer, L::FifoQueue, fixedLength(6), countedLength(6, 2, 2)},
    {0x2B, "encapsulated interface transport", L::Interface, L::Interface, UnknownLength,
     UnknownLength},
};

// A number and its name are kept as a pair since the tables below have gaps, so a position in a
// table says nothing about the number.
struct Name
{
    unsigned number;
    const char *name;
};

// 7 and 9 have no entry, so exceptionName(7) gives nullptr and the decoded text shows the bare
// number, "exception 7".
constexpr Name Exceptions[] = {
    {1, "illegal function"},
    {2, "illegal data address"},
    {3, "illegal data value"},
    {4, "server device failure"},
    {5, "acknowledge"},
    {6, "server device busy"},
    {8, "memory parity error"},
    {10, "gateway path unavailable"},
    {11, "gateway target device failed to respond"},
};

// The numbers jump from 4 to 10 and from 18 to 20. Sub-function 5, say, finds no name, and the
// request's text falls back to "sub-function 5".
constexpr Name Diagnostics[] = {
    {0, "return query data"},
    {1, "restart communications option"},
    {2, "return diagnostic register"},
    {3, "change ASCII input delimiter"},
    {4, "force listen only mode"},
    {10, "clear counters and diagnostic register"},
    {11, "return bus message count"},
    {12, "return bus communication error count"},
    {13, "return bus exception error count"},
    {14, "return server message count"},
    {15, "return server no response count"},
    {16, "return server NAK count"},
    {17, "return server busy count"},
    {18, "return bus character overrun count"},
    {20, "clear overrun counter and flag"},
};

// Ids from 7 up have no name here; the text calls them "object 7" and, from 0x80, "private object
// 128".
constexpr Name DeviceObjects[] = {
    {0, "vendor name"},  {1, "product code"}, {2, "major/minor revision"},  {3, "vendor URL"},
    {4, "product name"}, {5, "model name"},   {6, "user application name"},
};

// The text treats code 4 apart: its object id is worded as the one object asked for, with the
// other codes as where to start from.
constexpr Name ReadDeviceIdCodes[] = {
    {1, "basic"},
    {2, "regular"},
    {3, "extended"},
    {4, "one object"},
};

// N is deduced from the array passed in, so tables of different sizes share this lookup and need
// no end marker.
template <std::size_t N> const char *nameIn(const Name (&names)[N], unsigned number)
{
    // A linear search that takes the first match: the tables need not be sorted, but a number
    // listed twice would show only its first name.
    const auto found = std::find_if(std::begin(names), std::end(names),
                                    [number](const Name &n) { return n.number == number; });
    // The name points at a string literal, so it stays valid for the whole run and is not the
    // caller's to free.
    return found == std::end(names) ? nullptr : found->name;
}

} // namespace

const FunctionRow *functionRow(unsigned code)
{
    // The code is compared at its full width, not cut to a byte: 0x103 matches no row instead of
    // passing for 0x03.
    const auto row = std::find_if(std::begin(Rows), std::end(Rows),
                                  [code](const FunctionRow &r) { return r.code == code; });
    // The pointer leads into the constant table itself, so callers may keep it but not free it.
    return row == std::end(Rows) ? nullptr : row;
}

const char *exceptionName(unsigned code)
{
    return nameIn(Exceptions, code);
}

const char *diagnosticsName(unsigned subFunction)
{
    return nameIn(Diagnostics, subFunction);
}

const char *deviceObjectName(unsigned objectId)
{
    return nameIn(DeviceObjects, objectId);
}

const char *readDeviceIdName(unsigned readCode)
{
    return nameIn(ReadDeviceIdCodes, readCode);
}

} // namespace rtu
