// The decoder against an independent peer: every request is built by a libmodbus master and
// every answer by a libmodbus server (modbus_reply on a mapping of known values), each on
// its own socket pair whose other end the test reads. What the decoder says of the frames
// is held against the values the master asked for and the mapping holds.

#include "link/modbus_text.h"
#include "registermap.h"

#include <modbus.h>

#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Call = std::function<void(modbus_t *)>;

constexpr int Address = 7;

// One end of a socket pair for a libmodbus context, the other read by the test.
struct SocketPair
{
    int fds[2] = {-1, -1};
    SocketPair()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0)
            ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    }
    ~SocketPair()
    {
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    // What the context has written so far; the PDU only, without address and CRC.
    QByteArray takePdu() const
    {
        QByteArray frame;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(fds[1], buffer, sizeof buffer)) > 0)
            frame.append(buffer, int(n));
        return frame.size() >= 4 ? frame.mid(1, frame.size() - 3) : QByteArray();
    }
};

// A libmodbus master and server, and the values the server holds (registermap.h).
struct Peers
{
    SocketPair masterLine;
    SocketPair serverLine;
    modbus_t *master = modbus_new_rtu("master", 9600, 'N', 8, 2);
    modbus_t *server = modbus_new_rtu("server", 9600, 'N', 8, 2);
    modbus_mapping_t *map = newRegisterMap();

    Peers()
    {
        modbus_set_socket(master, masterLine.fds[0]);
        modbus_set_socket(server, serverLine.fds[0]);
        modbus_set_slave(master, Address);
        modbus_set_slave(server, Address);
        // The master gives up at once: the test answers in its place.
        modbus_set_response_timeout(master, 0, 1000);
        // The server waits that long before it refuses a request.
        modbus_set_response_timeout(server, 0, 1000);
    }
    ~Peers()
    {
        modbus_free(master); // the contexts only borrow the sockets
        modbus_free(server);
        modbus_mapping_free(map);
    }
    // The server's answer to the request PDU.
    QByteArray answer(const QByteArray &requestPdu)
    {
        QByteArray frame = char(Address) + requestPdu + QByteArray(2, '\0');
        modbus_reply(server, reinterpret_cast<const std::uint8_t *>(frame.constData()),
                     frame.size(), map);
        return serverLine.takePdu();
    }
};

void raw(modbus_t *master, std::initializer_list<std::uint8_t> pdu)
{
    std::vector<std::uint8_t> request{std::uint8_t(Address)};
    request.insert(request.end(), pdu);
    modbus_send_raw_request(master, request.data(), int(request.size()));
}

} // namespace

Q_DECLARE_METATYPE(Call)

class TestModbusPeer : public QObject
{
    Q_OBJECT

private slots:
    void libmodbusExchange_data();
    void libmodbusExchange();
};

void TestModbusPeer::libmodbusExchange_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("text");
    static std::uint8_t bits[MODBUS_MAX_READ_BITS];
    static std::uint16_t registers[MODBUS_MAX_READ_REGISTERS];

    QTest::newRow("read coils") << Call([](modbus_t *m) { modbus_read_bits(m, 10, 5, bits); })
                                << "read coils 10+5: 00100";
    QTest::newRow("read discrete inputs")
        << Call([](modbus_t *m) { modbus_read_input_bits(m, 3, 10, bits); })
        << "read discrete inputs 3+10: 10101010 10";
    QTest::newRow("read holding") << Call([](modbus_t *m) {
        modbus_read_registers(m, 100, 3, registers);
    }) << "read holding 100+3: 1100 0x044C, 1101 0x044D, 1102 0x044E";
    QTest::newRow("read input") << Call([](modbus_t *m) {
        modbus_read_input_registers(m, 2, 2, registers);
    }) << "read input 2+2: 514 0x0202, 771 0x0303";
    QTest::newRow("read holding, rows")
        << Call([](modbus_t *m) { modbus_read_registers(m, 190, 10, registers); })
        << "read holding 190+10\n"
           "  190: 1190 0x04A6, 1191 0x04A7, 1192 0x04A8, 1193 0x04A9, 1194 0x04AA, 1195 "
           "0x04AB, 1196 0x04AC, 1197 0x04AD\n"
           "  198: 1198 0x04AE, 1199 0x04AF";
    QTest::newRow("write single coil")
        << Call([](modbus_t *m) { modbus_write_bit(m, 17, 1); }) << "write single coil 17 = on";
    QTest::newRow("write single register")
        << Call([](modbus_t *m) { modbus_write_register(m, 5, 0x1234); })
        << "write single register 5 = 4660 0x1234";
    QTest::newRow("write coils") << Call([](modbus_t *m) {
        const std::uint8_t values[10] = {1, 1, 0, 0, 1, 0, 1, 1, 0, 1};
        modbus_write_bits(m, 20, 10, values);
    }) << "write coils 20+10: 11001011 01";
    QTest::newRow("write registers") << Call([](modbus_t *m) {
        const std::uint16_t values[3] = {1, 2, 65535};
        modbus_write_registers(m, 30, 3, values);
    }) << "write registers 30+3: 1 0x0001, 2 0x0002, 65535 0xFFFF";
    QTest::newRow("mask write register")
        << Call([](modbus_t *m) { modbus_mask_write_register(m, 40, 0x00F2, 0x0025); })
        << "mask write register 40: and 0x00F2 or 0x0025";
    QTest::newRow("read/write registers")
        << Call([](modbus_t *m) {
               const std::uint16_t values[2] = {7, 8};
               modbus_write_and_read_registers(m, 50, 2, values, 60, 3, registers);
           })
        << "read/write registers write 50+2: 7 0x0007, 8 0x0008; read 60+3: 1060 0x0424, "
           "1061 0x0425, 1062 0x0426";
    QTest::newRow("report server id")
        << Call([](modbus_t *m) {
               std::uint8_t id[MODBUS_MAX_PDU_LENGTH];
               modbus_report_slave_id(m, int(sizeof id), id);
           })
        << QStringLiteral(R"(report server id: %1 bytes "\xB4\xFFLMB%2")")
               .arg(5 + int(std::strlen(LIBMODBUS_VERSION_STRING)))
               .arg(LIBMODBUS_VERSION_STRING);

    // What the server refuses, and the functions it lacks, built raw by the master.
    QTest::newRow("illegal data address")
        << Call([](modbus_t *m) { modbus_read_registers(m, 199, 2, registers); })
        << "read holding 199+2: exception 2 illegal data address";
    QTest::newRow("illegal data value") << Call([](modbus_t *m) {
        raw(m, {0x04, 0x00, 0x00, 0x00, 0x7E});
    }) << "read input 0+126: exception 3 illegal data value";
    QTest::newRow("diagnostics") << Call([](modbus_t *m) {
        raw(m, {0x08, 0x00, 0x0B, 0x00, 0x00});
    })
                                 << "diagnostics return bus message count, data 0x0000: "
                                    "exception 1 illegal function";
    QTest::newRow("get comm event counter")
        << Call([](modbus_t *m) { raw(m, {0x0B}); })
        << "get comm event counter: exception 1 illegal function";
    QTest::newRow("get comm event log") << Call([](modbus_t *m) { raw(m, {0x0C}); })
                                        << "get comm event log: exception 1 illegal function";
    QTest::newRow("read FIFO queue") << Call([](modbus_t *m) {
        raw(m, {0x18, 0x04, 0xDE});
    }) << "read FIFO queue 1246: exception 1 illegal function";
    QTest::newRow("read device identification") << Call([](modbus_t *m) {
        raw(m, {0x2B, 0x0E, 0x01, 0x00});
    }) << "read device identification basic, from vendor name: exception 1 illegal function";
    // It leaves this one unanswered.
    QTest::newRow("read exception status")
        << Call([](modbus_t *m) { raw(m, {0x07}); }) << "read exception status";
    QTest::newRow("unknown function") << Call([](modbus_t *m) {
        raw(m, {0x41, 0x01, 0x02});
    }) << "unknown function: 01 02: exception 1 illegal function";
}

void TestModbusPeer::libmodbusExchange()
{
    QFETCH(Call, call);
    QFETCH(QString, text);
    Peers peers;
    QVERIFY(peers.master && peers.server && peers.map);
    call(peers.master);
    const QByteArray request = peers.masterLine.takePdu();
    QVERIFY2(!request.isEmpty(), "the master sent nothing");
    const QByteArray answer = peers.answer(request);
    QVERIFY2(!answer.isEmpty() || request == QByteArray(1, 0x07), "the server answered nothing");
    const auto bytes = [](const QByteArray &b) {
        return reinterpret_cast<const std::uint8_t *>(b.constData());
    };
    const rtu::ExchangeText decoded =
        rtu::exchangeText(bytes(request), std::size_t(request.size()),
                          answer.isEmpty() ? nullptr : bytes(answer), std::size_t(answer.size()));
    QCOMPARE(QString::fromStdString(rtu::joinedText(decoded)), text);
}

QTEST_APPLESS_MAIN(TestModbusPeer)
#include "tst_modbus_peer.moc"
