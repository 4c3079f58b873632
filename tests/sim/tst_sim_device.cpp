// The simulated device's own behaviour, without a line: register order, motion and wrap,
// reference-mark capture, request checks and the settings write.

#include "sim/device_model.h"

#include <QtTest>

#include <cstdint>
#include <limits>

using zsim::Device;
using zsim::Motion;
using zsim::Outcome;

// QTest::addColumn and QFETCH carry values in a QVariant, so the enum must be a known metatype
// before requests_data() uses it as a column. The macro has to stand at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(zsim::Outcome::Kind)

namespace {

constexpr qint64 Second = 1000000; // the device's clock counts microseconds

// Defaults mean no reference marks and a 32-bit sensor. The relative coordinate and the start mark
// keep Motion's own defaults; a test that needs others sets them on the result.
Motion motionOf(std::int64_t start, double speed, std::int64_t refEvery = 0, int bits = 32)
{
    Motion m;
    m.start = start;
    m.speed = speed;
    m.refEvery = refEvery;
    m.sensorBits = bits;
    return m;
}

// The hex is a bare PDU from the function code on, with no address or checksum.
// QByteArray::fromHex skips characters that are not hex digits, so spaces may group the fields.
// The device takes the time from `micros`, which lets a test place a request at a chosen moment.
Outcome handleHex(Device &device, const char *hex, std::int64_t micros = 0)
{
    const QByteArray pdu = QByteArray::fromHex(hex);
    return device.handle(reinterpret_cast<const std::uint8_t *>(pdu.constData()),
                         std::size_t(pdu.size()), micros);
}

// The search write of ЗЕМРА-А: two zero registers at 0.
constexpr char ArmSearch[] = "1000000002040000 0000";

} // namespace

// Qt Test runs the private slots, and a slot named with _data fills the rows for its namesake.
// Each row builds its own Device, so no address, baud or armed search leaks from one case into the
// next.
class TestSimDevice : public QObject
{
    Q_OBJECT

private slots:
    void registerOrder_data();
    void registerOrder();
    void holdingRegistersOfFixedValues_data();
    void holdingRegistersOfFixedValues();
    void motion_data();
    void motion();
    void capture_data();
    void capture();
    void rearmingForgetsTheCaptureUntilTheNextMark();
    void requests_data();
    void requests();
    void settings_data();
    void settings();
    void refusedSettingsChangeNothing();
    void sensorWidthWriteChangesTheWrap();
};

// ЗЕМРА-А sends the low word first, ЗЕМРА-Б the high word first. -2 is 0xFFFFFFFE, so А gives
// FFFE, FFFF; -65537 is 0xFFFEFFFF, so Б gives the same two registers.
void TestSimDevice::registerOrder_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<quint16>("first");
    QTest::addColumn<quint16>("second");

    // The wire bytes FF FE FF FF mean -2 to ЗЕМРА-А and -65537 to ЗЕМРА-Б.
    QTest::newRow("А -2") << ModelA << qint32(-2) << quint16(0xFFFE) << quint16(0xFFFF);
    QTest::newRow("Б -65537") << ModelB << qint32(-65537) << quint16(0xFFFE) << quint16(0xFFFF);
    QTest::newRow("А 0x12345678") << ModelA << qint32(0x12345678) << quint16(0x5678)
                                  << quint16(0x1234);
    QTest::newRow("Б 0x12345678") << ModelB << qint32(0x12345678) << quint16(0x1234)
                                  << quint16(0x5678);
    // Only the sign bit is set, so it must turn up in the second register, the high word for А.
    QTest::newRow("А minimum") << ModelA << std::numeric_limits<qint32>::min() << quint16(0x0000)
                               << quint16(0x8000);
}

void TestSimDevice::registerOrder()
{
    QFETCH(int, model);
    QFETCH(qint32, value);
    QFETCH(quint16, first);
    QFETCH(quint16, second);

    const auto pair = zsim::registerPair(model, value);
    QCOMPARE(pair[0], first);
    QCOMPARE(pair[1], second);
}

void TestSimDevice::holdingRegistersOfFixedValues_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QVector<quint16>>("expected");

    // Two registers each for the absolute coordinate, the relative one and the last mark, in that
    // order. Only the words within a pair swap between the models, not the pairs.
    QTest::newRow("А") << ModelA
                       << QVector<quint16>{0x5678, 0x1234, 0xFFFE, 0xFFFF, 0xFFFF, 0xFFFE};
    QTest::newRow("Б") << ModelB
                       << QVector<quint16>{0x1234, 0x5678, 0xFFFF, 0xFFFE, 0xFFFE, 0xFFFF};
}

void TestSimDevice::holdingRegistersOfFixedValues()
{
    QFETCH(int, model);
    QFETCH(QVector<quint16>, expected);

    Motion m = motionOf(0x12345678, 0);
    // These values do not satisfy relative = absolute - mark, so the expected registers come out
    // only if the preset relative value is reported as given.
    m.relative = -2;
    m.refMark = -65537;
    Device device(model, 1, 9600, m);
    // At speed 0 the moment must not matter; seven seconds in, the start values still stand.
    const auto regs = device.holdingRegisters(7 * Second);
    QCOMPARE(QVector<quint16>(regs.begin(), regs.end()), expected);
}

void TestSimDevice::motion_data()
{
    // Values streamed into a row must have exactly the column's type, hence the qint64(...) and
    // qint32(...) wrappers around plain literals.
    QTest::addColumn<int>("model");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<double>("speed");
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<qint32>("absolute");

    QTest::newRow("forward") << ModelA << qint64(0) << 1000.0 << 32 << 2500 * qint64(1000)
                             << qint32(2500);
    // 100 - 1000 = -900: with 32 bits the count goes below zero instead of wrapping there.
    QTest::newRow("backward through zero")
        << ModelA << qint64(100) << -1000.0 << 32 << Second << qint32(-900);
    QTest::newRow("at rest") << ModelA << qint64(42) << 0.0 << 32 << 10 * Second << qint32(42);
    // 2.5 counts after one second read as 2; the fraction is dropped.
    QTest::newRow("whole counts only") << ModelA << qint64(0) << 2.5 << 32 << Second << qint32(2);
    // 0x7FFFFFFF + 1 is 2^31, which as a signed 32-bit value is the minimum.
    QTest::newRow("А wraps at 32 bits") << ModelA << qint64(0x7FFFFFFF) << 1.0 << 32 << Second
                                        << std::numeric_limits<qint32>::min();
    // With 12 bits applied, 5000 would read 5000 - 4096 = 904. А must ignore the width.
    QTest::newRow("А has no sensor width")
        << ModelA << qint64(5000) << 0.0 << 12 << Second << qint32(5000);
    // 4090 + 10 = 4100, and 4100 - 4096 = 4.
    QTest::newRow("Б 12 bits wraps upward")
        << ModelB << qint64(4090) << 10.0 << 12 << Second << qint32(4);
    // Below 32 bits the reading stays within 0 .. 2^bits - 1, so one count below zero is 4095, not
    // -1.
    QTest::newRow("Б 12 bits wraps downward")
        << ModelB << qint64(0) << -1.0 << 12 << Second << qint32(4095);
    // 0xFFFFFFFE is 2^32 - 2; at full width the top bit becomes the sign of the qint32.
    QTest::newRow("Б 32 bits above 2^31 reads negative")
        << ModelB << qint64(0xFFFFFFFE) << 0.0 << 32 << Second << qint32(-2);
    QTest::newRow("Б 1 bit") << ModelB << qint64(3) << 0.0 << 1 << Second << qint32(1);
}

void TestSimDevice::motion()
{
    QFETCH(int, model);
    QFETCH(qint64, start);
    QFETCH(double, speed);
    QFETCH(int, bits);
    QFETCH(qint64, micros);
    QFETCH(qint32, absolute);

    Device device(model, 1, 9600, motionOf(start, speed, 0, bits));
    const zsim::Coordinates c = device.coordinates(micros);
    QCOMPARE(c.absolute, absolute);
    // No mark captured: the relative coordinate is the absolute one minus the start mark 0.
    QCOMPARE(c.relative, absolute);
    QCOMPARE(c.lastRefMark, 0);
    QCOMPARE(c.captured, false);
}

// Position is start + speed * time counted from device time 0, not from the arming. `armAt` is
// when the search write arrives, `lookAt` when the coordinates are read.
void TestSimDevice::capture_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("refEvery");
    QTest::addColumn<qint64>("armAt");
    QTest::addColumn<qint64>("lookAt");
    QTest::addColumn<bool>("captured");
    QTest::addColumn<qint32>("lastRefMark");

    // Marks every 10000 counts; the sensor moves 1000 counts per second.
    QTest::newRow("before the mark") << qint64(0) << 1000.0 << qint64(10000) << Second
                                     << 9999 * qint64(1000) << false << qint32(0);
    // At 10 s the position is exactly 10000: reaching a mark is enough, it need not be passed.
    QTest::newRow("on the mark") << qint64(0) << 1000.0 << qint64(10000) << Second << 10 * Second
                                 << true << qint32(10000);
    // Armed at 1000, read at 35000: the marks 10000, 20000 and 30000 were crossed in between, and
    // the first one counts however late the device is asked.
    QTest::newRow("long after: the first mark crossed, not the latest")
        << qint64(0) << 1000.0 << qint64(10000) << Second << 35 * Second << true << qint32(10000);
    // The position at arming is excluded, so the mark at 10000 is ignored and 20000 is the next.
    // After 5 s the sensor is only at 15000.
    QTest::newRow("armed on a mark waits for the next")
        << qint64(10000) << 1000.0 << qint64(10000) << qint64(0) << 5 * Second << false
        << qint32(0);
    QTest::newRow("armed on a mark, next one reached")
        << qint64(10000) << 1000.0 << qint64(10000) << qint64(0) << 10 * Second << true
        << qint32(20000);
    // Armed at 11000 and read at 12000; the mark at 10000 lies behind.
    QTest::newRow("a mark crossed before arming does not count")
        << qint64(0) << 1000.0 << qint64(10000) << 11 * Second << 12 * Second << false << qint32(0);
    QTest::newRow("backward, before the mark") << qint64(25000) << -1000.0 << qint64(10000)
                                               << qint64(0) << 4 * Second << false << qint32(0);
    QTest::newRow("backward, on the mark") << qint64(25000) << -1000.0 << qint64(10000) << qint64(0)
                                           << 5 * Second << true << qint32(20000);
    // From -500 down to -10500. The next mark below is -10000, not 0, so rounding the start
    // towards zero would pick the wrong one.
    QTest::newRow("backward below zero") << qint64(-500) << -1000.0 << qint64(10000) << qint64(0)
                                         << 10 * Second << true << qint32(-10000);
    QTest::newRow("no motion never captures")
        << qint64(9999) << 0.0 << qint64(10000) << qint64(0) << 100 * Second << false << qint32(0);
    // A spacing of 0 means there are no marks at all.
    QTest::newRow("no marks never captures")
        << qint64(0) << 1000.0 << qint64(0) << qint64(0) << 100 * Second << false << qint32(0);
}

void TestSimDevice::capture()
{
    QFETCH(qint64, start);
    QFETCH(double, speed);
    QFETCH(qint64, refEvery);
    QFETCH(qint64, armAt);
    QFETCH(qint64, lookAt);
    QFETCH(bool, captured);
    QFETCH(qint32, lastRefMark);

    Device device(ModelA, 1, 9600, motionOf(start, speed, refEvery));
    QCOMPARE(handleHex(device, ArmSearch, armAt).kind, Outcome::Kind::ArmSearch);
    // armed() takes no time, so it tells the state as of the last call that carried one. Here that
    // is the search write itself.
    QVERIFY(device.armed());

    const zsim::Coordinates c = device.coordinates(lookAt);
    QCOMPARE(c.captured, captured);
    QCOMPARE(c.lastRefMark, lastRefMark);
    // This holds without a capture too, with the mark still at 0. In the row read at 35 s it is
    // 35000 - 10000 = 25000.
    QCOMPARE(c.relative, qint32(c.absolute - c.lastRefMark));
    // The capture ends the search. This must be asked after coordinates(lookAt), the call that
    // brings the device to that moment.
    QCOMPARE(device.armed(), !captured);
}

void TestSimDevice::rearmingForgetsTheCaptureUntilTheNextMark()
{
    Device device(ModelA, 1, 9600, motionOf(0, 1000, 10000));
    handleHex(device, ArmSearch, Second);
    QVERIFY(device.coordinates(10 * Second).captured);

    // The second search starts at 15000, so the next mark is 20000, reached at 20 s. The reading
    // at 19 s falls in the wait between.
    handleHex(device, ArmSearch, 15 * Second);
    const zsim::Coordinates waiting = device.coordinates(19 * Second);
    QCOMPARE(waiting.captured, false);
    QCOMPARE(waiting.lastRefMark, 10000); // the old mark stays until a new one is captured
    QCOMPARE(waiting.relative, 19000 - 10000);

    const zsim::Coordinates again = device.coordinates(20 * Second);
    QCOMPARE(again.captured, true);
    QCOMPARE(again.lastRefMark, 20000);
    QCOMPARE(again.relative, 0);
}

// `pdu` holds hex text that handleHex() decodes. The codes are the Modbus ones: 1 illegal
// function, 2 illegal data address, 3 illegal data value; 0 stands for no exception.
void TestSimDevice::requests_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<Outcome::Kind>("kind");
    QTest::addColumn<int>("exceptionCode");

    const auto Read = Outcome::Kind::Read;
    const auto Exception = Outcome::Kind::Exception;
    QTest::newRow("coordinates") << ModelA << QByteArray("0300000006") << Read << 0;
    // Start 5, quantity 1: a read may begin anywhere as long as it ends within registers 0 to 5.
    QTest::newRow("last register only") << ModelB << QByteArray("0300050001") << Read << 0;
    QTest::newRow("7 registers") << ModelA << QByteArray("0300000007") << Exception << 2;
    QTest::newRow("register 6") << ModelA << QByteArray("0300060001") << Exception << 2;
    // A quantity of zero is answered with code 2 here, like a range that does not fit.
    QTest::newRow("no registers") << ModelA << QByteArray("0300000000") << Exception << 2;
    QTest::newRow("coil 0") << ModelA << QByteArray("0100000001") << Read << 0;
    QTest::newRow("coil 1") << ModelA << QByteArray("0100010001") << Exception << 2;
    QTest::newRow("two coils") << ModelA << QByteArray("0100000002") << Exception << 2;
    // From here to the device identification the function itself is refused, with code 1, even
    // where the address would be valid.
    QTest::newRow("discrete inputs") << ModelA << QByteArray("0200000001") << Exception << 1;
    QTest::newRow("input registers") << ModelB << QByteArray("0400000006") << Exception << 1;
    QTest::newRow("write one coil") << ModelA << QByteArray("050000FF00") << Exception << 1;
    QTest::newRow("write one register") << ModelA << QByteArray("0600000605") << Exception << 1;
    QTest::newRow("write coils") << ModelA << QByteArray("0F0000000101 01") << Exception << 1;
    QTest::newRow("device identification") << ModelA << QByteArray("2B0E0100") << Exception << 1;
    // А accepts a write only at register 0, with one register for settings or two for the search.
    // Other ranges give code 2, before the values matter.
    QTest::newRow("А write at register 1")
        << ModelA << QByteArray("100001000102 0605") << Exception << 2;
    QTest::newRow("А write of 3 registers")
        << ModelA << QByteArray("100000000306 000000000000") << Exception << 2;
    // Б's settings take two registers, speed and address in the first and sensor width in the
    // second, so one alone is a wrong range.
    QTest::newRow("Б write of 1 register")
        << ModelB << QByteArray("100000000102 0002") << Exception << 2;
    // One register needs 2 data bytes, but the count says 4: the range fits, the contents do not,
    // hence code 3.
    QTest::newRow("byte count not twice the quantity")
        << ModelA << QByteArray("100000000104 06050000") << Exception << 3;
    QTest::newRow("А search write not zero")
        << ModelA << QByteArray("100000000204 00000001") << Exception << 3;
    QTest::newRow("А search write")
        << ModelA << QByteArray(ArmSearch) << Outcome::Kind::ArmSearch << 0;
    // The same bytes that arm А's search have no such meaning for Б, so the model must be
    // considered before the data.
    QTest::newRow("Б two zero registers are settings with address 0")
        << ModelB << QByteArray(ArmSearch) << Exception << 3;
}

void TestSimDevice::requests()
{
    QFETCH(int, model);
    QFETCH(QByteArray, pdu);
    QFETCH(Outcome::Kind, kind);
    QFETCH(int, exceptionCode);

    Device device(model, 1, 9600, motionOf(0, 0));
    const Outcome outcome = handleHex(device, pdu.constData());
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(int(outcome.exceptionCode), exceptionCode);
    // No row here is an accepted settings write, so the optional must stay empty, for the search
    // write as well.
    QVERIFY(!outcome.settings);
}

// The first register holds the speed code in its high byte and the address in its low byte: 0605
// is code 6, 9600 baud, address 5. Б adds the width in a second register, 0018 being 24 bits.
void TestSimDevice::settings_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("bits"); // 0: the write carries none

    // PDUs of the documented settings frames, then every speed code.
    QTest::newRow("А code 6 address 5")
        << ModelA << QByteArray("10000000010206 05") << 5 << 9600 << 0;
    QTest::newRow("Б code 0 address 2 width 24")
        << ModelB << QByteArray("1000000002040002 0018") << 2 << 19200 << 24;
    QTest::newRow("code 1") << ModelA << QByteArray("1000000001020101") << 1 << 28800 << 0;
    // F7 is 247, the highest address accepted; F8 is among the refused ones below.
    QTest::newRow("code 2") << ModelA << QByteArray("10000000010202F7") << 247 << 38400 << 0;
    QTest::newRow("code 3") << ModelA << QByteArray("1000000001020311") << 17 << 57600 << 0;
    QTest::newRow("code 4") << ModelA << QByteArray("1000000001020401") << 1 << 76800 << 0;
    QTest::newRow("Б width 32") << ModelB << QByteArray("1000000002040601 0020") << 1 << 9600 << 32;
    QTest::newRow("Б width 1") << ModelB << QByteArray("1000000002040401 0001") << 1 << 76800 << 1;
}

void TestSimDevice::settings()
{
    QFETCH(int, model);
    QFETCH(QByteArray, pdu);
    QFETCH(int, address);
    QFETCH(int, baud);
    QFETCH(int, bits);

    // Address 9 and 115200 baud occur in no row, so a write that was accepted but not applied
    // cannot pass.
    Device device(model, 9, 115200, motionOf(0, 0));
    const Outcome outcome = handleHex(device, pdu.constData());
    QCOMPARE(outcome.kind, Outcome::Kind::Settings);
    // A failed QVERIFY leaves the function, so the optional is not dereferenced empty below.
    QVERIFY(outcome.settings);
    QCOMPARE(outcome.settings->address, address);
    QCOMPARE(outcome.settings->baud, baud);
    // 0 can stand for "no width" because a written width of 0 is refused.
    QCOMPARE(outcome.settings->sensorBits.value_or(0), bits);
    // The device itself takes on the new values within the same handle() call.
    QCOMPARE(device.address(), address);
    QCOMPARE(device.baud(), baud);
}

void TestSimDevice::refusedSettingsChangeNothing()
{
    // Each entry has a single bad field and is valid otherwise, so a refusal can be put down to
    // that field.
    const struct
    {
        int model;
        const char *pdu;
    } refused[] = {
        {ModelA, "1000000001020501"},      // speed code 5 is not used
        {ModelA, "1000000001020701"},      // no speed code 7
        {ModelA, "1000000001020600"},      // address 0 is the broadcast
        {ModelA, "10000000010206F8"},      // 248..255 are reserved
        {ModelB, "1000000002040601 0000"}, // width 0
        {ModelB, "1000000002040601 0021"}, // width 33
        {ModelB, "100000000204FF01 0010"}, // no speed code 255
    };
    for (const auto &r : refused) {
        // The start values differ from those in the writes, so a write applied in part before the
        // refusal would show. The last entry, for one, carries a valid address 1 and width 16.
        Device device(r.model, 9, 19200, motionOf(0x12345678, 0, 0, 32));
        const Outcome outcome = handleHex(device, r.pdu);
        // The loop has no row names, so the PDU text is the message that tells which entry failed.
        QVERIFY2(outcome.kind == Outcome::Kind::Exception, r.pdu);
        QCOMPARE(int(outcome.exceptionCode), 3);
        QCOMPARE(device.address(), 9);
        QCOMPARE(device.baud(), 19200);
        QCOMPARE(device.sensorBits(), 32);
    }
}

// 0x18 is 24 bits, which keeps the low six hex digits: 0x12345678 becomes 0x345678. Code 6 and
// address 1 repeat the current settings, so only the width changes, and the next reading must
// already use it.
void TestSimDevice::sensorWidthWriteChangesTheWrap()
{
    Device device(ModelB, 1, 9600, motionOf(0x12345678, 0, 0, 32));
    QCOMPARE(device.coordinates(0).absolute, 0x12345678);
    QCOMPARE(handleHex(device, "1000000002040601 0018").kind, Outcome::Kind::Settings);
    QCOMPARE(device.sensorBits(), 24);
    QCOMPARE(device.coordinates(0).absolute, 0x345678);
}

// No application object or event loop is needed, since the tests pass the device's time in as
// plain numbers.
QTEST_APPLESS_MAIN(TestSimDevice)
#include "tst_sim_device.moc"
