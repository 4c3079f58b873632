/*
 * Turns one TOML table into a Field, and a title table into its two texts. The keys are read in an
 * order where later steps lean on earlier ones: the register kind limits the type, the type
 * decides whether a byte order, bits or a length may be given, and type and bits together decide
 * whether arithmetic is allowed. The check of the last register comes at the end because the width
 * depends on type and length. A mistake leaves through fail(), which throws FieldError, so the
 * caller gets a complete Field or none.
 */
#include "cli/profiles/field_reader.h"

#include "cli/common/text.h"
#include "cli/profiles/data_type.h"
#include "cli/profiles/toml_fields.h"

#include <QRegularExpression>

namespace cli {

namespace {

constexpr int MaxAddress = 0xFFFF;
constexpr int MaxBit = 15;
// The most registers one read carries: a longer string is never read whole.
constexpr int MaxStringRegisters = 125;

struct KindName
{
    const char *name;
    RegisterKind kind;
};

// Names match exactly, case included; "discrete" and "discrete_input" mean the same table. The
// message in readKind lists the accepted names by hand, so a change here has to be made there too.
constexpr KindName KindNames[] = {
    {"holding", RegisterKind::Holding},
    {"input", RegisterKind::Input},
    {"coil", RegisterKind::Coil},
    {"discrete", RegisterKind::DiscreteInput},
    {"discrete_input", RegisterKind::DiscreteInput},
};

bool bitKind(RegisterKind kind)
{
    return kind == RegisterKind::Coil || kind == RegisterKind::DiscreteInput;
}

// Without the key the kind is Holding. A key that is present must hold one of the names in
// KindNames: an unknown one fails and does not fall back to the default.
RegisterKind readKind(const toml::value &table)
{
    const toml::value *value = find(table, "register");
    if (value == nullptr)
        return RegisterKind::Holding;
    const QString name = stringOf(*value, "register");
    for (const KindName &entry : KindNames) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    fail(*value, "register",
         Text::tr("unknown register kind \"%1\": holding, input, coil or discrete").arg(name));
}

int readAddress(const toml::value &table)
{
    const toml::value &value = required(table, "address");
    const std::int64_t address = integerOf(value, "address");
    // Compared in 64 bits, before the cast: 4294967296 is refused here, where a narrowing to int
    // first could have turned it into 0.
    if (address < 0 || address > MaxAddress)
        fail(value, "address", Text::tr("%1 is outside 0..65535").arg(address));
    return static_cast<int>(address);
}

// A coil or a discrete input is a BOOL, with or without the word; a register is anything else.
DataType readType(const toml::value &table, RegisterKind kind)
{
    // A coil without a type is settled here. A type that is written goes on to the checks below,
    // so a wrong one on a coil is an error and is not quietly ignored.
    if (bitKind(kind) && find(table, "type") == nullptr)
        return DataType::Bool;
    const toml::value &value = required(table, "type");
    const QString name = stringOf(value, "type");
    const std::optional<DataType> type = parseDataType(name.toStdString());
    if (!type)
        fail(value, "type", Text::tr("unknown type \"%1\"").arg(name));
    if (bitKind(kind) && *type != DataType::Bool)
        fail(value, "type", Text::tr("a coil or a discrete input is one bit: type BOOL"));
    if (!bitKind(kind) && *type == DataType::Bool)
        fail(value, "type",
             Text::tr("BOOL is for a coil or a discrete input; a bit of a "
                      "register is type BIT"));
    return *type;
}

// An absent key gives bigEndian() of the type's byte count, which is 0 for a type without an
// order. A key that is given must fit that count exactly: "CDAB" orders four bytes and is refused
// for a two-byte type.
ByteOrder readOrder(const toml::value &table, DataType type)
{
    const int bytes = orderBytes(type);
    const toml::value *value = find(table, "byte_order");
    if (value == nullptr)
        return bigEndian(bytes);
    const QString name = stringOf(*value, "byte_order");
    if (bytes == 0)
        fail(*value, "byte_order", Text::tr("%1 has no byte order").arg(dataTypeName(type)));
    const std::optional<ByteOrder> order = parseByteOrder(name.toStdString());
    if (!order || order->bytes != bytes)
        fail(*value, "byte_order",
             Text::tr("byte order \"%1\" does not fit %2: one of %3")
                 .arg(name, dataTypeName(type), orderNames(bytes)));
    return *order;
}

// A key that one type must have and every other type must not: the value where it must be,
// none where it must not.
const toml::value *keyOfType(const toml::value &table, const char *key, bool ofThisType,
                             const QString &otherwise)
{
    // The pointer leads into the parsed table and owns nothing, so it is good only while that
    // table lives.
    if (ofThisType)
        return &required(table, key);
    if (const toml::value *value = find(table, key))
        fail(*value, key, otherwise);
    return nullptr;
}

void checkBit(const toml::value &value, std::int64_t bit)
{
    if (bit < 0 || bit > MaxBit)
        fail(value, "bit", Text::tr("bit %1 is outside 0..15").arg(bit));
}

// `bit = 3`, or a range `bit = "4-7"`, lowest bit first.
void readBits(const toml::value &table, Field &field)
{
    const toml::value *given =
        keyOfType(table, "bit", field.type == DataType::Bit, Text::tr("bit is for type BIT"));
    if (given == nullptr)
        return;
    const toml::value &bit = *given;
    // A single bit is a range of one: bit = 3 sets firstBit and lastBit to 3, just as "3-3" does.
    // The 64-bit value is checked before it is narrowed.
    if (bit.is_integer()) {
        checkBit(bit, bit.as_integer());
        field.firstBit = field.lastBit = static_cast<int>(bit.as_integer());
        return;
    }
    static const QRegularExpression range(QStringLiteral("^(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch match = range.match(stringOf(bit, "bit"));
    if (!match.hasMatch())
        fail(bit, "bit", Text::tr("expected a bit (3) or a range of bits (\"4-7\")"));
    field.firstBit = match.captured(1).toInt();
    field.lastBit = match.captured(2).toInt();
    checkBit(bit, field.firstBit);
    checkBit(bit, field.lastBit);
    // "4-7" gives 4 and 7, while "7-4" stops here. overlap() in profile_file.cpp compares bit
    // ranges on the assumption that firstBit is not above lastBit.
    if (field.firstBit > field.lastBit)
        fail(bit, "bit", Text::tr("the range of bits begins with its lowest bit"));
}

// A string must state its length; for the other types the key is an error and Field keeps its
// default length of 1.
void readLength(const toml::value &table, Field &field)
{
    const toml::value *given = keyOfType(table, "length", field.type == DataType::String,
                                         Text::tr("length is for type STRING"));
    if (given == nullptr)
        return;
    const toml::value &length = *given;
    const std::int64_t registers = integerOf(length, "length");
    if (registers < 1 || registers > MaxStringRegisters)
        fail(length, "length", Text::tr("%1 registers: a string has 1 to 125").arg(registers));
    field.length = static_cast<int>(registers);
}

// A bool, a bit and a string have no arithmetic.
void readScale(const toml::value &table, Field &field)
{
    // A range of bits is a small number and may be scaled, a single bit may not. This looks at
    // firstBit and lastBit, so readBits has to run before it.
    const bool plain = field.type == DataType::Bool || field.type == DataType::String ||
                       (field.type == DataType::Bit && field.firstBit == field.lastBit);
    for (const char *key : {"scale", "offset"}) {
        // The presence of the key is the mistake, whatever it holds: even scale = 1 is refused on
        // a string.
        const toml::value *value = find(table, key);
        if (value != nullptr && plain)
            fail(*value, key, Text::tr("%1 has no %2").arg(dataTypeName(field.type), key));
    }
    // The defaults 1 and 0 are the ones Field::scaled() takes for no arithmetic.
    field.scale = optionalNumber(table, "scale").value_or(1);
    field.offset = optionalNumber(table, "offset").value_or(0);
}

void checkEnd(const toml::value &table, const Field &field)
{
    // The last register is address + width - 1: a string of length 2 at 65534 ends on 65535 and
    // passes, at 65535 it would end on 65536 and fails. The find() cannot come back null, since
    // readAddress has already required the key.
    if (field.address + field.width() - 1 > MaxAddress)
        fail(*find(table, "address"), "address", Text::tr("the value runs past register 65535"));
}

} // namespace

// Serves both a field's title and the profile's own. A missing table, or a missing language in it,
// leaves that text empty; a language other than the two is an unknown key.
Title readTitle(const toml::value &table, const char *key)
{
    const toml::value *value = find(table, key);
    if (value == nullptr)
        return {};
    checkTable(*value, key);
    checkKeys(*value, {"en", "ru"});
    return {optionalString(*value, "en").value_or(QString()),
            optionalString(*value, "ru").value_or(QString())};
}

Field readField(const toml::value &entry)
{
    // Has to come first: the helpers below open the entry as a table, and toml11 would throw an
    // error of its own for another type, not a FieldError.
    checkTable(entry, "fields");
    // A misspelt optional key is reported here; without this check its default would silently
    // apply.
    checkKeys(entry, {"name", "register", "address", "type", "byte_order", "length", "bit", "scale",
                      "offset", "unit", "title"});
    Field field;
    field.line = tableLine(entry);
    field.name = stringOf(required(entry, "name"), "name");
    if (field.name.isEmpty())
        fail(*find(entry, "name"), "name", Text::tr("empty"));
    field.kind = readKind(entry);
    field.address = readAddress(entry);
    field.type = readType(entry, field.kind);
    field.order = readOrder(entry, field.type);
    readBits(entry, field);
    readLength(entry, field);
    readScale(entry, field);
    field.unit = optionalString(entry, "unit").value_or(QString());
    field.title = readTitle(entry, "title");
    checkEnd(entry, field);
    return field;
}

} // namespace cli
