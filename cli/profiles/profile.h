#pragma once

// A device profile: the named values a device's registers hold, as a profile file
// (profile_file.h) describes them and decodeRead (decode.h) reads them from a master's read.

#include <QString>
#include <QVector>

#include <cstdint>

namespace cli {

// The four tables of a Modbus device.
enum class RegisterKind
{
    Coil,
    DiscreteInput,
    Holding,
    Input
};

// What one value is, and so how many registers (or bits) it takes.
enum class DataType
{
    Bool, // a coil or a discrete input
    Bit,  // one bit or a range of bits of a register
    UInt16,
    Int16,
    UInt32,
    Int32,
    UInt64,
    Int64,
    Float32,
    Float64,
    String, // `length` registers, two characters each
};

// The order the bytes of a value arrive in: for each byte on the wire (registers in address
// order, each high byte first as Modbus sends it), the place in the value it holds, 0 for the
// most significant. "CDAB" is {2, 3, 0, 1}.
struct ByteOrder
{
    std::uint8_t place[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int bytes = 0; // 2, 4 or 8; 0 for none (a bit or a bool)
};

struct Title
{
    QString en;
    QString ru;
};

// One named value of the device.
struct Field
{
    QString name;
    RegisterKind kind = RegisterKind::Holding;
    int address = 0;
    DataType type = DataType::UInt16;
    ByteOrder order;
    int length = 1;   // registers of a string; 1 for any other register type
    int firstBit = 0; // a Bit field: bits firstBit..lastBit of its register
    int lastBit = 0;
    double scale = 1;
    double offset = 0;
    QString unit;
    Title title;
    int line = 0; // where the file names it, for the messages that point at it

    // Registers (or bits, for a coil or a discrete input) from address that the value takes.
    int width() const;
    bool scaled() const { return scale != 1 || offset != 0; }
};

struct Profile
{
    QString file;
    QString name;
    Title title;
    QVector<Field> fields; // by kind, then address, then first bit
};

} // namespace cli
