// Device profiles: every data type in every byte order against values encoded elsewhere
// (Python's struct for the table, libmodbus's setters at run time), scale and offset, bit
// fields, strings, partial reads, every mistake a profile file can hold with its
// file:line:field message, and the shipped profiles against zemra-cli's own decoding.

#include "cli/profiles/decode.h"
#include "cli/profiles/exchange_values.h"
#include "cli/profiles/profile_file.h"
#include "device/frames.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

#ifdef ZEMRA_TEST_LIBMODBUS
#include <modbus.h>
#endif

#include <cstdint>
#include <vector>

using namespace cli;

using Words = std::vector<std::uint16_t>;
// Both types are cells of the data tables below, so QTest needs their metatypes; the declarations
// must stay at global scope.
Q_DECLARE_METATYPE(Words)
Q_DECLARE_METATYPE(cli::ProfileValue)

namespace {

// Tags the text with the alternative the value holds, so 5 from a signed field and 5 from an
// unsigned one read differently. The expected strings given to named() rely on these tags.
QString describe(const ProfileValue &value)
{
    struct Describe
    {
        QString operator()(std::monostate) const { return QStringLiteral("none"); }
        QString operator()(bool b) const { return b ? "true" : "false"; }
        QString operator()(std::int64_t i) const { return QString::number(i) + " (signed)"; }
        QString operator()(std::uint64_t u) const { return QString::number(u) + " (unsigned)"; }
        // Seventeen digits tell any two doubles apart, but 0.1 comes out as 0.10000000000000001.
        // Expected strings therefore use numbers that binary holds exactly, such as 230.5 or 1.25.
        QString operator()(double d) const { return QString::number(d, 'g', 17) + " (number)"; }
        // Latin-1 maps each byte to one character, so bytes that are no valid UTF-8 still show up
        // in a failure message.
        QString operator()(const QByteArray &s) const { return '"' + QString::fromLatin1(s) + '"'; }
    };
    return std::visit(Describe{}, value);
}

// For profiles the tests themselves write and expect to be good. QVERIFY cannot be used in a
// function that returns a value, so a refused text aborts the whole run with the parser's message.
Profile profileOf(const QByteArray &text)
{
    const ProfileLoad load = parseProfile(text, QStringLiteral("test.toml"));
    if (!load.profile)
        qFatal("profile refused: %s", qPrintable(load.error));
    return *load.profile;
}

// A profile of one holding register value.
Profile oneField(const QByteArray &keys)
{
    // The keys are appended to the open [[fields]] table, so they must be whole lines, each ending
    // in a newline.
    return profileOf("[[fields]]\nname = \"v\"\nregister = \"holding\"\naddress = 0\n" + keys);
}

// Builds what a read of registers hands to the decoder: words[0] is the register at address first,
// words[1] the next one. The bits stay empty.
ProfileRead registers(RegisterKind kind, int first, Words words)
{
    ProfileRead read;
    read.kind = kind;
    read.first = first;
    read.words = std::move(words);
    return read;
}

ProfileRead holding(int first, Words words)
{
    return registers(RegisterKind::Holding, first, std::move(words));
}

// Coil reads carry bits instead of words, bits[0] being the coil at first. A test that needs
// discrete inputs changes the kind afterwards.
ProfileRead coils(int first, std::vector<bool> bits)
{
    ProfileRead read;
    read.kind = RegisterKind::Coil;
    read.first = first;
    read.bits = std::move(bits);
    return read;
}

// The one value a read gives of a one-field profile.
ProfileValue onlyValue(const Profile &profile, const ProfileRead &read)
{
    const std::vector<DecodedValue> values = decodeRead(profile, read);
    // No value, several values or a partial one all come back as a default ProfileValue, so the
    // caller's comparison fails with a message instead of reading past the end.
    if (values.size() != 1 || values[0].status != ValueStatus::Ok)
        return {};
    return values[0].value;
}

// "name=value" of every value of a read, or "name:partial".
QStringList named(const Profile &profile, const ProfileRead &read)
{
    QStringList list;
    // Keeps the order decodeRead returns, so comparing with a fixed list checks the order of the
    // values as well.
    for (const DecodedValue &v : decodeRead(profile, read)) {
        list << (v.status == ValueStatus::Partial ? v.field->name + ":partial"
                                                  : v.field->name + '=' + describe(v.value));
    }
    return list;
}

// The same value: a scaled number within the fifteen digits the monitor shows, for the
// i386 build's x87 rounds a scale and an offset in its own way (-100 * 0.1 + 5 is -5 there
// only to fifteen digits); anything else exactly.
bool sameValue(const ProfileValue &actual, const ProfileValue &expected)
{
    // The tolerance applies only when both sides hold a double. A double against an integer goes
    // to the variant's own ==, which tells the alternatives apart, so a wrong kind of value fails
    // even if the number is right.
    const auto *a = std::get_if<double>(&actual);
    const auto *e = std::get_if<double>(&expected);
    if (a == nullptr || e == nullptr)
        return actual == expected;
    // Relative for large values and absolute below 1: an expected 230.12 allows about 2.3e-12, an
    // expected 0 allows 1e-14.
    return std::abs(*a - *e) <= 1e-14 * std::max(1.0, std::abs(*e));
}

// A macro, so that QVERIFY2 returns from the test itself and reports the line of the comparison.
// Both arguments appear twice in the expansion, so they must have no side effects.
#define COMPARE_VALUE(actual, expected)                                                            \
    QVERIFY2(sameValue((actual), (expected)),                                                      \
             qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)))

QString shipped(const char *name)
{
    // ZEMRA_PROFILES_DIR has to be a string literal, since it is joined to the slash at compile
    // time.
    return QStringLiteral(ZEMRA_PROFILES_DIR "/") + QLatin1String(name);
}

// zemra-cli's own decoding of the coordinates read's answer that carries words.
Coordinates builtIn(int model, const Words &words)
{
    // Function 3 and a byte count of 12, followed by six registers of two bytes: 14 bytes in all.
    std::uint8_t pdu[14] = {0x03, 0x0C};
    // The high byte goes first, as Modbus sends registers: 0xFA10 becomes FA 10. Reads six words,
    // so a row with fewer would run past its end.
    for (std::size_t i = 0; i < 6; ++i) {
        pdu[2 + 2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        pdu[3 + 2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    }
    return decodeCoordinates(model, pdu);
}

} // namespace

// Most tests take one path: profile text goes through parseProfile or loadProfile, decodeRead
// applies the profile to a made-up read, and the helpers above turn the result into one value or a
// list of strings. The mistakes stop at the parser and check its message; exchangeValues starts
// from whole request and answer PDUs. Slots with a _data partner run once per row, and the column
// names and types of such a pair must agree.
class TestProfiles : public QObject
{
    Q_OBJECT

private slots:
    void orders_data();
    void orders();
    void libmodbusOrders_data();
    void libmodbusOrders();
    void scaleAndOffset_data();
    void scaleAndOffset();
    void bitFields_data();
    void bitFields();
    void strings_data();
    void strings();
    void partialReads_data();
    void partialReads();
    void mistakes_data();
    void mistakes();
    void unreadableFile();
    void sharedRegistersAllowed();
    void zemraProfiles_data();
    void zemraProfiles();
    void zemraRefMark();
    void powerMeterExample();
    void exchangeValues_data();
    void exchangeValues();
};

// Rows made by Python: struct.pack(">fmt", value), then the bytes on the wire in the order's
// letters, A the most significant.
void TestProfiles::orders_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("order");
    QTest::addColumn<Words>("words");
    // The kind of the expected value counts as much as its number: unsigned types give
    // std::uint64_t, signed ones std::int64_t and floats double, whatever their width in
    // registers.
    QTest::addColumn<ProfileValue>("expected");
    QTest::newRow("UINT16 AB 0xBEEF")
        << "UINT16"
        << "AB" << Words{0xBEEF} << ProfileValue(std::uint64_t(0xBEEF));
    QTest::newRow("UINT16 BA 0xBEEF")
        << "UINT16"
        << "BA" << Words{0xEFBE} << ProfileValue(std::uint64_t(0xBEEF));
    // -12345 is 0xCFC7 in two's complement; BA swaps the two bytes of the register to 0xC7CF.
    QTest::newRow("INT16 AB -12345") << "INT16"
                                     << "AB" << Words{0xCFC7} << ProfileValue(std::int64_t(-12345));
    QTest::newRow("INT16 BA -12345") << "INT16"
                                     << "BA" << Words{0xC7CF} << ProfileValue(std::int64_t(-12345));
    QTest::newRow("UINT32 ABCD 0xDEADBEEF")
        << "UINT32"
        << "ABCD" << Words{0xDEAD, 0xBEEF} << ProfileValue(std::uint64_t(0xDEADBEEF));
    // With A = DE, B = AD, C = BE and D = EF, the order CDAB sends BE EF DE AD: the registers
    // trade places while the bytes within each stay.
    QTest::newRow("UINT32 CDAB 0xDEADBEEF")
        << "UINT32"
        << "CDAB" << Words{0xBEEF, 0xDEAD} << ProfileValue(std::uint64_t(0xDEADBEEF));
    // BADC is the other half of the matter: the registers keep their places and the bytes within
    // each are swapped, giving AD DE EF BE.
    QTest::newRow("UINT32 BADC 0xDEADBEEF")
        << "UINT32"
        << "BADC" << Words{0xADDE, 0xEFBE} << ProfileValue(std::uint64_t(0xDEADBEEF));
    QTest::newRow("UINT32 DCBA 0xDEADBEEF")
        << "UINT32"
        << "DCBA" << Words{0xEFBE, 0xADDE} << ProfileValue(std::uint64_t(0xDEADBEEF));
    // -1520 is 0xFFFFFA10. Its halves differ, so taking the registers in the wrong order gives
    // another number, and the top bit must carry into the 64-bit result as a sign.
    QTest::newRow("INT32 ABCD -1520")
        << "INT32"
        << "ABCD" << Words{0xFFFF, 0xFA10} << ProfileValue(std::int64_t(-1520));
    QTest::newRow("INT32 CDAB -1520")
        << "INT32"
        << "CDAB" << Words{0xFA10, 0xFFFF} << ProfileValue(std::int64_t(-1520));
    QTest::newRow("INT32 BADC -1520")
        << "INT32"
        << "BADC" << Words{0xFFFF, 0x10FA} << ProfileValue(std::int64_t(-1520));
    QTest::newRow("INT32 DCBA -1520")
        << "INT32"
        << "DCBA" << Words{0x10FA, 0xFFFF} << ProfileValue(std::int64_t(-1520));
    // Only the sign bit is set, so a misplaced byte turns the lowest value into a small number or
    // zero.
    QTest::newRow("INT32 ABCD INT32_MIN")
        << "INT32"
        << "ABCD" << Words{0x8000, 0x0000} << ProfileValue(std::int64_t(INT32_MIN));
    QTest::newRow("INT32 CDAB INT32_MIN")
        << "INT32"
        << "CDAB" << Words{0x0000, 0x8000} << ProfileValue(std::int64_t(INT32_MIN));
    QTest::newRow("INT32 BADC INT32_MIN")
        << "INT32"
        << "BADC" << Words{0x0080, 0x0000} << ProfileValue(std::int64_t(INT32_MIN));
    QTest::newRow("INT32 DCBA INT32_MIN")
        << "INT32"
        << "DCBA" << Words{0x0000, 0x0080} << ProfileValue(std::int64_t(INT32_MIN));
    // Above INT64_MAX and with eight different bytes: going through a signed integer or a double
    // would change it.
    QTest::newRow("UINT64 ABCDEFGH 0xF123456789ABCDEFull")
        << "UINT64"
        << "ABCDEFGH" << Words{0xF123, 0x4567, 0x89AB, 0xCDEF}
        << ProfileValue(std::uint64_t(0xF123456789ABCDEFull));
    QTest::newRow("UINT64 GHEFCDAB 0xF123456789ABCDEFull")
        << "UINT64"
        << "GHEFCDAB" << Words{0xCDEF, 0x89AB, 0x4567, 0xF123}
        << ProfileValue(std::uint64_t(0xF123456789ABCDEFull));
    QTest::newRow("UINT64 BADCFEHG 0xF123456789ABCDEFull")
        << "UINT64"
        << "BADCFEHG" << Words{0x23F1, 0x6745, 0xAB89, 0xEFCD}
        << ProfileValue(std::uint64_t(0xF123456789ABCDEFull));
    QTest::newRow("UINT64 HGFEDCBA 0xF123456789ABCDEFull")
        << "UINT64"
        << "HGFEDCBA" << Words{0xEFCD, 0xAB89, 0x6745, 0x23F1}
        << ProfileValue(std::uint64_t(0xF123456789ABCDEFull));
    // The pattern 0xFEDCBA9876543210, again with eight different bytes, so no two orders can give
    // the same registers.
    QTest::newRow("INT64 ABCDEFGH -81985529216486896ll")
        << "INT64"
        << "ABCDEFGH" << Words{0xFEDC, 0xBA98, 0x7654, 0x3210}
        << ProfileValue(std::int64_t(-81985529216486896ll));
    QTest::newRow("INT64 GHEFCDAB -81985529216486896ll")
        << "INT64"
        << "GHEFCDAB" << Words{0x3210, 0x7654, 0xBA98, 0xFEDC}
        << ProfileValue(std::int64_t(-81985529216486896ll));
    QTest::newRow("INT64 BADCFEHG -81985529216486896ll")
        << "INT64"
        << "BADCFEHG" << Words{0xDCFE, 0x98BA, 0x5476, 0x1032}
        << ProfileValue(std::int64_t(-81985529216486896ll));
    QTest::newRow("INT64 HGFEDCBA -81985529216486896ll")
        << "INT64"
        << "HGFEDCBA" << Words{0x1032, 0x5476, 0x98BA, 0xDCFE}
        << ProfileValue(std::int64_t(-81985529216486896ll));
    // The literal is a float widened to double. The double -1234.5678 is a different number, since
    // a float cannot hold it exactly, and it would fall outside the tolerance.
    QTest::newRow("FLOAT32 ABCD -1234.5678f")
        << "FLOAT32"
        << "ABCD" << Words{0xC49A, 0x522B} << ProfileValue(double(-1234.5678f));
    QTest::newRow("FLOAT32 CDAB -1234.5678f")
        << "FLOAT32"
        << "CDAB" << Words{0x522B, 0xC49A} << ProfileValue(double(-1234.5678f));
    QTest::newRow("FLOAT32 BADC -1234.5678f")
        << "FLOAT32"
        << "BADC" << Words{0x9AC4, 0x2B52} << ProfileValue(double(-1234.5678f));
    QTest::newRow("FLOAT32 DCBA -1234.5678f")
        << "FLOAT32"
        << "DCBA" << Words{0x2B52, 0x9AC4} << ProfileValue(double(-1234.5678f));
    QTest::newRow("FLOAT64 ABCDEFGH 6.02214076e23")
        << "FLOAT64"
        << "ABCDEFGH" << Words{0x44DF, 0xE185, 0xCA57, 0xC517} << ProfileValue(6.02214076e23);
    QTest::newRow("FLOAT64 GHEFCDAB 6.02214076e23")
        << "FLOAT64"
        << "GHEFCDAB" << Words{0xC517, 0xCA57, 0xE185, 0x44DF} << ProfileValue(6.02214076e23);
    QTest::newRow("FLOAT64 BADCFEHG 6.02214076e23")
        << "FLOAT64"
        << "BADCFEHG" << Words{0xDF44, 0x85E1, 0x57CA, 0x17C5} << ProfileValue(6.02214076e23);
    QTest::newRow("FLOAT64 HGFEDCBA 6.02214076e23")
        << "FLOAT64"
        << "HGFEDCBA" << Words{0x17C5, 0x57CA, 0x85E1, 0xDF44} << ProfileValue(6.02214076e23);
}

void TestProfiles::orders()
{
    QFETCH(QString, type);
    QFETCH(QString, order);
    QFETCH(Words, words);
    QFETCH(ProfileValue, expected);
    const Profile profile =
        oneField(QStringLiteral("type = \"%1\"\nbyte_order = \"%2\"\n").arg(type, order).toUtf8());
    COMPARE_VALUE(onlyValue(profile, holding(0, words)), expected);
    // The type's name in any case, and its short form, read alike.
    const Profile lower = oneField(
        QStringLiteral("type = \"%1\"\nbyte_order = \"%2\"\n").arg(type.toLower(), order).toUtf8());
    // Only the type's name is in lower case here; the letters of the byte order stay capitals.
    COMPARE_VALUE(onlyValue(lower, holding(0, words)), expected);
}

void TestProfiles::libmodbusOrders_data()
{
    // No row may form a NaN in any of the four orders: the test compares the floats with ==, and a
    // NaN equals nothing.
    QTest::addColumn<Words>("words");
    QTest::newRow("-1 big-endian") << Words{0xBF80, 0x0000};
    QTest::newRow("-1 words swapped") << Words{0x0000, 0xBF80};
    QTest::newRow("230.1 and more") << Words{0x4366, 0x1999};
    QTest::newRow("every byte apart") << Words{0x1234, 0xC1FE};
    // As 0x00800001 this is the float just above the smallest normal one; with the registers
    // swapped, 0x00010080, it is subnormal.
    QTest::newRow("a tiny number") << Words{0x0080, 0x0001};
}

// libmodbus decodes the same registers in its four float orders (its getters: the setters of
// Debian's 3.1.6 mirror the bytes of each register), and encodes big-endian integers.
void TestProfiles::libmodbusOrders()
{
#ifndef ZEMRA_TEST_LIBMODBUS
    // The slot is still there without the library, so the run reports these rows as skipped
    // instead of leaving them out.
    QSKIP("built without libmodbus");
#else
    QFETCH(Words, words);
    struct Getter
    {
        const char *order;
        float (*get)(const std::uint16_t *);
    };
    // Pairs a profile's byte order with the libmodbus function that reads the same order, so both
    // decode the same two registers.
    const Getter getters[] = {{"ABCD", modbus_get_float_abcd},
                              {"CDAB", modbus_get_float_cdab},
                              {"BADC", modbus_get_float_badc},
                              {"DCBA", modbus_get_float_dcba}};
    for (const Getter &getter : getters) {
        const Profile profile = oneField(
            QStringLiteral("type = \"FLOAT32\"\nbyte_order = \"%1\"\n").arg(getter.order).toUtf8());
        const double expected = getter.get(words.data());
        // Exact on purpose: a float fits a double without rounding, so there is nothing to
        // forgive. On failure the message names the order.
        QVERIFY2(onlyValue(profile, holding(0, words)) == ProfileValue(expected), getter.order);
    }
    // A negative 64-bit integer made of the row's words, all four registers different.
    const std::int64_t integer = -((std::int64_t(words[0]) << 24) | words[1]) * 1000003;
    // The setter writes four registers through the pointer, so the vector needs its size
    // beforehand.
    Words wide(4);
    // libmodbus's setter macros narrow without a cast.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
    MODBUS_SET_INT64_TO_INT16(wide.data(), 0, integer);
    // No byte_order is given, which checks that big-endian is the default.
    COMPARE_VALUE(onlyValue(oneField("type = \"INT64\"\n"), holding(0, wide)),
                  ProfileValue(integer));
    // Overwrites the row's own words with the low 32 bits of the integer, so it has to come after
    // the last use of the original words.
    MODBUS_SET_INT32_TO_INT16(words.data(), 0, static_cast<std::int32_t>(integer));
#pragma GCC diagnostic pop
    // S32 is the short name of INT32. The expected value is the same narrowed integer, which may
    // turn out positive although the 64-bit one is negative.
    COMPARE_VALUE(onlyValue(oneField("type = \"S32\"\n"), holding(0, words)),
                  ProfileValue(std::int64_t(static_cast<std::int32_t>(integer))));
#endif
}

void TestProfiles::scaleAndOffset_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<Words>("words");
    QTest::addColumn<ProfileValue>("expected");
    // 0xFF9C is -100, and the scale comes before the offset: -100 * 0.1 + 5 = -5. The other way
    // round it would be (-100 + 5) * 0.1 = -9.5.
    QTest::newRow("INT16 x0.1 +5") << QByteArray("type = \"INT16\"\nscale = 0.1\noffset = 5\n")
                                   << Words{0xFF9C} << ProfileValue(-100 * 0.1 + 5);
    QTest::newRow("UINT16 x0.01") << QByteArray("type = \"UINT16\"\nscale = 0.01\n") << Words{23012}
                                  << ProfileValue(23012 * 0.01);
    // An offset alone is enough to turn an unsigned integer into a number: 65 - 40 gives the
    // double 25.
    QTest::newRow("UINT16 offset only")
        << QByteArray("type = \"UINT16\"\noffset = -40\n") << Words{65} << ProfileValue(25.0);
    // A scale written as a TOML integer is accepted. The registers make 0x00010000 = 65536, so the
    // result is 655360.
    QTest::newRow("integer scale") << QByteArray("type = \"UINT32\"\nscale = 10\n")
                                   << Words{0x0001, 0x0000} << ProfileValue(655360.0);
    QTest::newRow("FLOAT32 x1000") << QByteArray("type = \"FLOAT32\"\nscale = 1000\n")
                                   << Words{0x3F80, 0x0000} << ProfileValue(1000.0);
    // Bits 8 to 15 of 0x0AFF are 0x0A = 10, halved to 5. The low byte of ones would show if the
    // range were cut wrongly.
    QTest::newRow("bits x0.5") << QByteArray("type = \"BIT\"\nbit = \"8-15\"\nscale = 0.5\n")
                               << Words{0x0AFF} << ProfileValue(5.0);
    // A scale of exactly 1 must leave the integer alone: UINT64_MAX does not fit a double and
    // would round up to 2 to the 64th.
    QTest::newRow("unscaled stays exact")
        << QByteArray("type = \"UINT64\"\nscale = 1.0\n") << Words{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}
        << ProfileValue(std::uint64_t(UINT64_MAX));
}

void TestProfiles::scaleAndOffset()
{
    QFETCH(QByteArray, keys);
    QFETCH(Words, words);
    QFETCH(ProfileValue, expected);
    COMPARE_VALUE(onlyValue(oneField(keys), holding(0, words)), expected);
}

void TestProfiles::bitFields_data()
{
    QTest::addColumn<QByteArray>("bit");
    QTest::addColumn<ProfileValue>("expected");
    // 1010 0000 0000 0101
    QTest::newRow("bit 0") << QByteArray("0") << ProfileValue(true);
    QTest::newRow("bit 1") << QByteArray("1") << ProfileValue(false);
    QTest::newRow("bit 2") << QByteArray("2") << ProfileValue(true);
    QTest::newRow("bit 14") << QByteArray("14") << ProfileValue(false);
    QTest::newRow("bit 15") << QByteArray("15") << ProfileValue(true);
    // A range is a quoted string and gives an unsigned number, shifted down so that its lowest bit
    // counts 1: bits 0-3 are 0101 = 5.
    QTest::newRow("bits 0-3") << QByteArray("\"0-3\"") << ProfileValue(std::uint64_t(5));
    QTest::newRow("bits 4-11") << QByteArray("\"4-11\"") << ProfileValue(std::uint64_t(0));
    // The top four bits, 1010, give 10 and not 0xA000, since the range is moved down to bit 0.
    QTest::newRow("bits 12-15") << QByteArray("\"12-15\"") << ProfileValue(std::uint64_t(10));
    // A range of a single bit is a truth value, like a bare bit number.
    QTest::newRow("bits 13-13") << QByteArray("\"13-13\"") << ProfileValue(true);
    QTest::newRow("bits 0-15") << QByteArray("\"0-15\"") << ProfileValue(std::uint64_t(0xA005));
}

void TestProfiles::bitFields()
{
    QFETCH(QByteArray, bit);
    QFETCH(ProfileValue, expected);
    const QByteArray text = "[[fields]]\nname = \"v\"\nregister = \"input\"\naddress = 7\n"
                            "type = \"BIT\"\nbit = " +
                            bit + "\n";
    const Profile profile = profileOf(text);
    // The read starts one register before the field. Its neighbour is all ones, so taking the
    // wrong register would give true for a bit that should be false.
    COMPARE_VALUE(onlyValue(profile, registers(RegisterKind::Input, 6, {0xFFFF, 0xA005})),
                  expected);
    // A holding register at the same address is another table.
    QVERIFY(decodeRead(profile, holding(6, {0xFFFF, 0xA005})).empty());
}

void TestProfiles::strings_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<Words>("words");
    QTest::addColumn<ProfileValue>("expected");
    // Two characters to a register, the first in the high byte: 0x5A45 is "ZE". The NULs that fill
    // the rest are dropped.
    QTest::newRow("AB, NUL padded") << QByteArray("AB") << Words{0x5A45, 0x4D52, 0x4100, 0x0000}
                                    << ProfileValue(QByteArray("ZEMRA"));
    QTest::newRow("BA, NUL padded") << QByteArray("BA") << Words{0x455A, 0x524D, 0x0041, 0x0000}
                                    << ProfileValue(QByteArray("ZEMRA"));
    // NULs are cut from the front as well, even where the text then begins in the middle of a
    // register.
    QTest::newRow("NULs before") << QByteArray("AB") << Words{0x0000, 0x0041, 0x4243, 0x4400}
                                 << ProfileValue(QByteArray("ABCD"));
    // The length 3 must be given, for a QByteArray made from a plain literal would stop at the NUL
    // and expect just "A".
    QTest::newRow("a NUL inside stays") << QByteArray("AB") << Words{0x4100, 0x4200, 0x0000, 0x0000}
                                        << ProfileValue(QByteArray("A\0B", 3));
    // An empty string is a value like others, not a missing one.
    QTest::newRow("all NUL") << QByteArray("AB") << Words{0, 0, 0, 0} << ProfileValue(QByteArray());
    // Only NULs count as padding: the leading space and the six after the A are kept.
    QTest::newRow("spaces stay") << QByteArray("AB") << Words{0x2041, 0x2020, 0x2020, 0x2020}
                                 << ProfileValue(QByteArray(" A      "));
}

void TestProfiles::strings()
{
    QFETCH(QByteArray, order);
    QFETCH(Words, words);
    QFETCH(ProfileValue, expected);
    // The length counts registers, so four of them hold up to eight characters, matching the four
    // words of each row.
    const Profile profile =
        oneField("type = \"STRING\"\nlength = 4\nbyte_order = \"" + order + "\"\n");
    COMPARE_VALUE(onlyValue(profile, holding(0, words)), expected);
}

void TestProfiles::partialReads_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");
    // wide: INT32 at 10; word: UINT16 at 12; text: STRING of 3 registers at 20; far: at 100.
    QTest::newRow("all of them") << 10 << 13
                                 << QStringList{"wide=-2 (signed)", "word=3 (unsigned)",
                                                "text=\"\""};
    QTest::newRow("the low half of wide") << 10 << 1 << QStringList{"wide:partial"};
    QTest::newRow("the high half of wide and word")
        << 11 << 2 << QStringList{"wide:partial", "word=3 (unsigned)"};
    QTest::newRow("the middle of text") << 21 << 1 << QStringList{"text:partial"};
    // The read runs from 22 to 31 and meets only the last register of text, whose start lies
    // before the read.
    QTest::newRow("the end of text and more") << 22 << 10 << QStringList{"text:partial"};
    // Registers 13 to 19 touch neither word at 12 nor text at 20, so a bound that is off by one on
    // either side would show.
    QTest::newRow("between the values") << 13 << 7 << QStringList{};
    QTest::newRow("before them") << 0 << 10 << QStringList{};
    // The address is that of wide, but with no register read not even a partial value is reported.
    QTest::newRow("an empty read") << 10 << 0 << QStringList{};
    QTest::newRow("the last register") << 100 << 1 << QStringList{"far=3 (unsigned)"};
}

void TestProfiles::partialReads()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    // The fields are listed from the highest address down, while the expected lists go upwards:
    // the values come back in address order, not in the file's. The register key is left out,
    // which means holding.
    const Profile profile =
        profileOf("[[fields]]\nname = \"far\"\naddress = 100\ntype = \"U16\"\n"
                  "[[fields]]\nname = \"text\"\naddress = 20\n"
                  "type = \"STRING\"\nlength = 3\n"
                  "[[fields]]\nname = \"word\"\naddress = 12\ntype = \"U16\"\n"
                  "[[fields]]\nname = \"wide\"\naddress = 10\ntype = \"S32\"\n");
    // Every register holds its address's value but wide (-2) and text (NULs).
    Words words;
    for (int address = first; address < first + count; ++address) {
        const bool wide = address == 10 || address == 11;
        const bool text = address >= 20 && address < 23;
        // wide is 0xFFFF then 0xFFFE, which is -2 in big-endian order. The registers outside wide
        // and text read 3, hence word=3 and far=3.
        words.push_back(text ? 0 : wide ? (address == 10 ? 0xFFFF : 0xFFFE) : 3);
    }
    QCOMPARE(named(profile, holding(first, words)), expected);
}

void TestProfiles::mistakes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected"); // the whole message, or its start for TOML's own
    // A bare literal streamed into a row would be stored as a QString and not fit these columns;
    // passing it through the parameters makes it a QByteArray first.
    const auto row = [](const char *name, const QByteArray &text, const QByteArray &expected) {
        QTest::newRow(name) << text << expected;
    };
    const QByteArray head = "name = \"p\"\n[[fields]]\nname = \"v\"\n"; // value at line 2
    row("TOML syntax", head + "address = \"0\n", "p.toml:4: TOML: ");
    row("a key twice", head + "address = 0\naddress = 1\n", "p.toml:5: TOML: ");
    row("unknown field", head + "address = 0\ntype = \"U16\"\ncolour = \"red\"\n",
        "p.toml:6: colour: unknown field");
    row("unknown top field", "model = \"A\"\n" + head + "address = 0\n",
        "p.toml:1: model: unknown field");
    // The message names the inner key, de, rather than the title that holds it.
    row("unknown title key",
        head + "address = 0\ntype = \"U16\"\ntitle = { en = \"V\", de = \"V\" }\n",
        "p.toml:6: de: unknown field");
    row("address a string", head + "address = \"0\"\ntype = \"U16\"\n",
        "p.toml:4: address: expected an integer, found a string");
    row("scale a string", head + "address = 0\ntype = \"U16\"\nscale = \"x\"\n",
        "p.toml:6: scale: expected a number, found a string");
    row("name a number", "[[fields]]\nname = 3\naddress = 0\n",
        "p.toml:2: name: expected a string, found an integer");
    row("fields a table", "[fields]\nname = \"v\"\n",
        "p.toml:1: fields: expected an array of tables, [[fields]]");
    row("no fields", QByteArray("name = \"p\"\n"), "p.toml:1: fields: missing");
    row("missing address", head + "type = \"U16\"\n", "p.toml:2: address: missing");
    // An inline table has no header; the line where the faulty entry itself stands, the fourth,
    // takes its place.
    row("missing address, inline",
        "name = \"p\"\nfields = [\n  { name = \"a\", address = 0, type = \"U16\" },\n"
        "  { name = \"b\", type = \"U16\" },\n]\n",
        "p.toml:4: address: missing");
    row("missing name", "[[fields]]\naddress = 0\ntype = \"U16\"\n", "p.toml:1: name: missing");
    row("missing type", head + "address = 0\n", "p.toml:2: type: missing");
    row("unknown type", head + "address = 0\ntype = \"INT24\"\n",
        "p.toml:5: type: unknown type \"INT24\"");
    row("unknown register", head + "register = \"holdings\"\naddress = 0\ntype = \"U16\"\n",
        "p.toml:4: register: unknown register kind \"holdings\": holding, input, coil or "
        "discrete");
    row("address too high", head + "address = 65536\ntype = \"U16\"\n",
        "p.toml:4: address: 65536 is outside 0..65535");
    row("negative address", head + "address = -1\ntype = \"U16\"\n",
        "p.toml:4: address: -1 is outside 0..65535");
    // The address alone is within range, but an S32 takes two registers and would need 65536 as
    // well.
    row("past the last register", head + "address = 65535\ntype = \"S32\"\n",
        "p.toml:4: address: the value runs past register "
        "65535");
    row("overlapping values",
        head + "address = 0\ntype = \"S32\"\n[[fields]]\nname = \"w\"\naddress = 1\n"
               "type = \"U16\"\n",
        "p.toml:8: address: \"w\" overlaps \"v\" of line 2");
    // v takes 10 to 13 and w takes 8 to 11, so they share 10 and 11. Although w begins at the
    // lower address, the blame still goes to the field that comes later in the file.
    row("overlapping strings",
        head + "address = 10\ntype = \"STRING\"\nlength = 4\n[[fields]]\nname = \"w\"\n"
               "address = 8\ntype = \"U64\"\n",
        "p.toml:9: address: \"w\" overlaps \"v\" of line 2");
    // Both fields contain bit 3. Bits of one register may be shared out as long as the ranges stay
    // apart.
    row("overlapping bits",
        head + "address = 0\ntype = \"BIT\"\nbit = \"0-3\"\n[[fields]]\nname = \"w\"\n"
               "address = 0\ntype = \"BIT\"\nbit = 3\n",
        "p.toml:9: address: \"w\" overlaps \"v\" of line 2");
    row("a bit of a whole register",
        head + "address = 0\ntype = \"U16\"\n[[fields]]\nname = \"w\"\naddress = 0\n"
               "type = \"BIT\"\nbit = 3\n",
        "p.toml:8: address: \"w\" overlaps \"v\" of line 2");
    row("one name twice",
        head + "address = 0\ntype = \"U16\"\n[[fields]]\nname = \"v\"\naddress = 1\n"
               "type = \"U16\"\n",
        "p.toml:7: name: \"v\" is named at line 2 already");
    // The orders offered in the message are those of the type's width: two for one register, four
    // for a pair or for four registers.
    row("ABCD on INT16", head + "address = 0\ntype = \"INT16\"\nbyte_order = \"ABCD\"\n",
        "p.toml:6: byte_order: byte order \"ABCD\" does not fit "
        "INT16: one of AB, BA");
    row("ABCDEFGH on INT32", head + "address = 0\ntype = \"INT32\"\nbyte_order = \"ABCDEFGH\"\n",
        "p.toml:6: byte_order: byte order \"ABCDEFGH\" does not fit INT32: one of ABCD, "
        "CDAB, BADC, DCBA");
    row("CDAB on FLOAT64", head + "address = 0\ntype = \"FLOAT64\"\nbyte_order = \"CDAB\"\n",
        "p.toml:6: byte_order: byte order \"CDAB\" does not fit FLOAT64: one of ABCDEFGH, "
        "GHEFCDAB, BADCFEHG, HGFEDCBA");
    // The profile says U32 and the message says UINT32: short names are reported in their full
    // form.
    row("an order no device uses", head + "address = 0\ntype = \"U32\"\nbyte_order = \"ACBD\"\n",
        "p.toml:6: byte_order: byte order \"ACBD\" does not fit UINT32: one of ABCD, CDAB, "
        "BADC, DCBA");
    row("an order of a bit", head + "address = 0\ntype = \"BIT\"\nbit = 1\nbyte_order = \"AB\"\n",
        "p.toml:7: byte_order: BIT has no byte order");
    row("BOOL of a register", head + "address = 0\ntype = \"BOOL\"\n",
        "p.toml:5: type: BOOL is for a coil or a discrete "
        "input; a bit of a register is type BIT");
    row("INT16 of a coil", head + "register = \"coil\"\naddress = 0\ntype = \"INT16\"\n",
        "p.toml:6: type: a coil or a discrete input is one bit: "
        "type BOOL");
    row("bit of INT16", head + "address = 0\ntype = \"INT16\"\nbit = 3\n",
        "p.toml:6: bit: bit is for type BIT");
    row("BIT without bit", head + "address = 0\ntype = \"BIT\"\n", "p.toml:2: bit: missing");
    row("bit 16", head + "address = 0\ntype = \"BIT\"\nbit = 16\n",
        "p.toml:6: bit: bit 16 is outside 0..15");
    row("bits backwards", head + "address = 0\ntype = \"BIT\"\nbit = \"7-4\"\n",
        "p.toml:6: bit: the range of bits begins with its lowest "
        "bit");
    row("bits not a range", head + "address = 0\ntype = \"BIT\"\nbit = \"4..7\"\n",
        "p.toml:6: bit: expected a bit (3) or a range of bits "
        "(\"4-7\")");
    row("length of INT16", head + "address = 0\ntype = \"INT16\"\nlength = 2\n",
        "p.toml:6: length: length is for type STRING");
    row("STRING without length", head + "address = 0\ntype = \"STRING\"\n",
        "p.toml:2: length: missing");
    // Just over the limit of 125, which is also the most registers a single Modbus read can ask
    // for.
    row("STRING too long", head + "address = 0\ntype = \"STRING\"\nlength = 126\n",
        "p.toml:6: length: 126 registers: a string has 1 to 125");
    // No type is given: a coil is BOOL by itself, and the message says so.
    row("scale of a coil", head + "register = \"coil\"\naddress = 0\nscale = 2\n",
        "p.toml:6: scale: BOOL has no scale");
    row("offset of a string", head + "address = 0\ntype = \"STRING\"\nlength = 2\noffset = 1\n",
        "p.toml:7: offset: STRING has no offset");
    // A lone bit is a truth value and cannot be scaled, whereas a range of bits is a number and
    // can, as the "bits x0.5" row shows.
    row("scale of one bit", head + "address = 0\ntype = \"BIT\"\nbit = 2\nscale = 2\n",
        "p.toml:7: scale: BIT has no scale");
    row("empty name", "[[fields]]\nname = \"\"\naddress = 0\ntype = \"U16\"\n",
        "p.toml:2: name: empty");
}

void TestProfiles::mistakes()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    const ProfileLoad load = parseProfile(text, QStringLiteral("p.toml"));
    QVERIFY(!load.profile);
    // In these rows the words after the prefix are the TOML parser's own, so the test asks only
    // for the right file and line and at least six more characters. The other rows must match to
    // the letter.
    if (expected.endsWith(": TOML: "))
        QVERIFY2(load.error.startsWith(QString::fromUtf8(expected)) &&
                     load.error.size() > expected.size() + 5,
                 qPrintable(load.error));
    else
        QCOMPARE(load.error, QString::fromUtf8(expected));
}

void TestProfiles::unreadableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory is new and empty, so the file is certain not to exist.
    const QString path = dir.filePath(QStringLiteral("none.toml"));
    const ProfileLoad load = loadProfile(path);
    QVERIFY(!load.profile);
    // Only the start is compared, for the reason that follows it depends on the system.
    QVERIFY2(load.error.startsWith(path + QLatin1String(": the profile cannot be read: ")),
             qPrintable(load.error));
}

// What may share an address: a coil and a register, bits apart, the two ends of a range.
void TestProfiles::sharedRegistersAllowed()
{
    const Profile profile =
        profileOf("[[fields]]\nname = \"low\"\naddress = 5\ntype = \"BIT\"\n"
                  "bit = \"0-3\"\n"
                  "[[fields]]\nname = \"high\"\naddress = 5\ntype = \"BIT\"\n"
                  "bit = \"4-15\"\n"
                  "[[fields]]\nname = \"c\"\nregister = \"coil\"\naddress = 5\n"
                  "[[fields]]\nname = \"i\"\nregister = \"input\"\naddress = 5\n"
                  "type = \"U16\"\n"
                  "[[fields]]\nname = \"d\"\nregister = \"discrete\"\n"
                  "address = 5\n");
    // 0x1234 splits into 4 for bits 0-3 and 0x123 = 291 for bits 4-15. The input register at the
    // same address stays out of the list.
    QCOMPARE(named(profile, holding(5, {0x1234})),
             (QStringList{"low=4 (unsigned)", "high=291 (unsigned)"}));
    // The read begins at coil 4, so coil 5 is its second bit, the false one; a wrong offset would
    // give true.
    QCOMPARE(named(profile, coils(4, {true, false})), QStringList{"c=false"});
    ProfileRead discrete = coils(5, {true});
    // The same kind of bits under another table: now d answers at address 5 and c does not.
    discrete.kind = RegisterKind::DiscreteInput;
    QCOMPARE(named(profile, discrete), QStringList{"d=true"});
}

void TestProfiles::zemraProfiles_data()
{
    QTest::addColumn<Words>("words");
    QTest::newRow("zero") << Words{0, 0, 0, 0, 0, 0};
    QTest::newRow("small positive") << Words{0x05F0, 0x0000, 0x0014, 0x0000, 0x05DC, 0x0000};
    // Taken with the low half first, these are -1520, -20 and -1.
    QTest::newRow("negative") << Words{0xFA10, 0xFFFF, 0xFFEC, 0xFFFF, 0xFFFF, 0xFFFF};
    // With the low half first: INT32_MIN, INT32_MAX and INT32_MIN + 1.
    QTest::newRow("extremes") << Words{0x0000, 0x8000, 0xFFFF, 0x7FFF, 0x0001, 0x8000};
    QTest::newRow("high register first") << Words{0x0000, 0x05F0, 0xFFFF, 0xFA10, 0x0001, 0x0000};
    QTest::newRow("mixed") << Words{0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x8001, 0x7FFE};
}

// Both shipped profiles give the built-in decoding's values from the same registers.
void TestProfiles::zemraProfiles()
{
    QFETCH(Words, words);
    // Indexed by the model, as the values array is, so the files must stand in the order of ModelA
    // and ModelB.
    const char *files[] = {"zemra-a.toml", "zemra-b.toml"};
    QStringList values[2];
    for (int model : {ModelA, ModelB}) {
        const ProfileLoad load = loadProfile(shipped(files[model]));
        QVERIFY2(load.profile, qPrintable(load.error));
        const Coordinates c = builtIn(model, words);
        // In address order, the order named() returns, and tagged as signed because the profiles'
        // coordinates must decode to signed values.
        const QStringList expected = {QStringLiteral("absolute=%1 (signed)").arg(c.absolute),
                                      QStringLiteral("relative=%1 (signed)").arg(c.relative),
                                      QStringLiteral("ref_mark=%1 (signed)").arg(c.lastRefMark)};
        values[model] = named(*load.profile, holding(0, words));
        QCOMPARE(values[model], expected);
        // The units and both titles of every coordinate.
        for (const DecodedValue &v : decodeRead(*load.profile, holding(0, words))) {
            QCOMPARE(v.field->unit, QStringLiteral("count"));
            QVERIFY(!v.field->title.en.isEmpty() && !v.field->title.ru.isEmpty());
        }
    }
    // The models differ wherever the two halves of a value do.
    const bool symmetric = words[0] == words[1] && words[2] == words[3] && words[4] == words[5];
    // Compares the truth of two statements, so it fails both when the models agree where they
    // should not and when they differ where they should not. That catches one file's contents
    // shipped under both names; the row of zeros is the one where they must agree.
    QCOMPARE(values[ModelA] == values[ModelB], symmetric);
}

// ЗЕМРА-А's coil 0 as the built-in decoding reads its status byte; ЗЕМРА-Б names no coil.
void TestProfiles::zemraRefMark()
{
    const ProfileLoad a = loadProfile(shipped("zemra-a.toml"));
    const ProfileLoad b = loadProfile(shipped("zemra-b.toml"));
    // Both are checked before either is dereferenced; at least one error text is then filled in
    // for the message.
    QVERIFY2(a.profile && b.profile, qPrintable(a.error + b.error));
    for (const bool captured : {false, true}) {
        // A read-coils answer: function 1, one byte of data, then the status byte with coil 0 in
        // its lowest bit.
        const std::uint8_t pdu[3] = {0x01, 0x01, std::uint8_t(captured ? 1 : 0)};
        QCOMPARE(refMarkCaptured(pdu), captured);
        COMPARE_VALUE(onlyValue(*a.profile, coils(0, {captured})), ProfileValue(captured));
        QVERIFY(decodeRead(*b.profile, coils(0, {captured})).empty());
    }
    // The master's usual read of the coordinates covers them all; a read of two registers
    // from 1 covers none whole.
    QCOMPARE(named(*a.profile, holding(1, {0, 0})),
             (QStringList{"absolute:partial", "relative:partial"}));
}

void TestProfiles::powerMeterExample()
{
    const ProfileLoad load = loadProfile(shipped("power-meter-example.toml"));
    QVERIFY2(load.profile, qPrintable(load.error));
    // Voltage 230.5 V (0x43668000), current 1.25 A (0x3FA00000), big-endian.
    const ProfileRead read = registers(
        RegisterKind::Input, 0, {0x4366, 0x8000, 0, 0, 0, 0, 0x3FA0, 0x0000, 0, 0, 0, 0, 0x4100});
    // Thirteen registers from 0 to 12. active_power begins at 12 and needs more than that one, so
    // it is partial; the zeros in between belong to no field of the profile and give nothing.
    QCOMPARE(
        named(*load.profile, read),
        (QStringList{"voltage=230.5 (number)", "current=1.25 (number)", "active_power:partial"}));
    // Goes through the whole profile, including the fields that neither read reaches.
    for (const Field &field : load.profile->fields)
        QVERIFY2(!field.title.en.isEmpty() && !field.title.ru.isEmpty(), qPrintable(field.name));
    // 0x4479C000 is 999 as a big-endian float. It is read separately because its address lies far
    // from the others.
    const ProfileRead energy = registers(RegisterKind::Input, 0x0156, {0x4479, 0xC000});
    QCOMPARE(named(*load.profile, energy), QStringList{"total_energy=999 (number)"});
}

void TestProfiles::exchangeValues_data()
{
    QTest::addColumn<QByteArray>("request"); // PDUs in hex
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("values");

    // From register 10: 0x0064 is level = 100, and 0xFFFF 0xFFFE is flow = -2. Units follow the
    // value after a space.
    QTest::newRow("read holding") << QByteArray("03 000A 0003")
                                  << QByteArray("03 06 0064 FFFF FFFE")
                                  << QStringList{"level=100 mm", "flow=-2 l/h"};
    // 0xFFFB is -5, halved by the profile's scale to -2.5.
    QTest::newRow("read input, scaled")
        << QByteArray("04 0000 0001") << QByteArray("04 02 FFFB") << QStringList{"temp=-2.5 °C"};
    QTest::newRow("read coils") << QByteArray("01 0004 0001") << QByteArray("01 01 01")
                                << QStringList{"pump=true"};
    // Four inputs from address 0 in one byte: 04 has bit 2 set, which is door at address 2.
    QTest::newRow("read discrete inputs")
        << QByteArray("02 0000 0004") << QByteArray("02 01 04") << QStringList{"door=true"};
    // The bytes are O, K, a quotation mark and a NUL. The NUL is dropped and the mark escaped, so
    // the quoted text stays unambiguous.
    QTest::newRow("a string, quoted") << QByteArray("03 0014 0002") << QByteArray("03 04 4F4B 2200")
                                      << QStringList{R"(label="OK\"")"};
    QTest::newRow("write single coil")
        << QByteArray("05 0004 0000") << QByteArray("05 0004 0000") << QStringList{"pump=false"};
    // Register 11 is the first of the two that hold flow, so writing it alone tells no whole
    // value.
    QTest::newRow("write single register, half a value")
        << QByteArray("06 000B 0001") << QByteArray("06 000B 0001") << QStringList{"flow=partial"};
    // The answer to this write repeats just the address and the count, so the value 16 has to come
    // from the request.
    QTest::newRow("write registers") << QByteArray("10 000B 0002 04 0000 0010")
                                     << QByteArray("10 000B 0002") << QStringList{"flow=16 l/h"};
    // Two coils from address 3 packed in the byte 02: coil 3 is off and coil 4, the pump, is on.
    QTest::newRow("write coils") << QByteArray("0F 0003 0002 01 02") << QByteArray("0F 0003 0002")
                                 << QStringList{"pump=true"};
    // One exchange gives values from both sides: level is read, so its 7 comes from the answer;
    // flow is written, so its 5 comes from the request.
    QTest::newRow("read and write registers")
        << QByteArray("17 000A 0001 000B 0002 04 0000 0005") << QByteArray("17 02 0007")
        << QStringList{"level=7 mm", "flow=5 l/h"};
    // Nothing the device did not hand over or take.
    QTest::newRow("exception") << QByteArray("03 000A 0001") << QByteArray("83 02")
                               << QStringList();
    // The request names a value for level, but the exception answer means that it was not taken,
    // so it must not be listed.
    QTest::newRow("write refused")
        << QByteArray("06 000A 0001") << QByteArray("86 04") << QStringList();
    QTest::newRow("no answer") << QByteArray("06 000A 0001") << QByteArray() << QStringList();
    // Two registers were asked for and the answer holds one. Even level, which that one would
    // cover, is not reported.
    QTest::newRow("fewer registers than asked")
        << QByteArray("03 000A 0002") << QByteArray("03 02 0001") << QStringList();
    // The device repeats another value than the one sent, so the write does not count as done.
    QTest::newRow("an echo that differs")
        << QByteArray("06 000A 0001") << QByteArray("06 000A 0002") << QStringList();
    QTest::newRow("another function")
        << QByteArray("11") << QByteArray("11 02 0A FF") << QStringList();
}

void TestProfiles::exchangeValues()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, values);

    // Written with inline tables instead of [[fields]] headers; pump and door need no type, since
    // a coil and a discrete input have a single bit.
    const ProfileLoad load = parseProfile(R"(fields = [
  { name = "level", address = 10, type = "UINT16", unit = "mm" },
  { name = "flow", address = 11, type = "INT32", unit = "l/h" },
  { name = "pump", register = "coil", address = 4 },
  { name = "door", register = "discrete", address = 2 },
  { name = "temp", register = "input", address = 0, type = "INT16", scale = 0.5, unit = "°C" },
  { name = "label", address = 20, type = "STRING", length = 2 },
]
)",
                                          QStringLiteral("exchange.toml"));
    QVERIFY2(load.profile, qPrintable(load.error));
    // fromHex skips the spaces, so the rows can group bytes into the PDU's parts.
    const auto pdu = [](const QByteArray &hex) { return QByteArray::fromHex(hex); };
    // The cli:: is needed: inside the class the plain name finds the test slot, which hides the
    // function under test.
    QCOMPARE(cli::exchangeValues(*load.profile, pdu(request), pdu(answer)), values);
}

// Creates a QCoreApplication but no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
