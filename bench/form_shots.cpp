// Screenshots of the window's two pages in fixed states, to show that a change to the poll
// step leaves every pixel as it was: run it on two builds, then compare the folders. The
// window is driven step by step (its timer slot called directly) against a scripted device
// on a virtual serial port, so both builds pass through the same states. Needs root.
//
//   form_shots OUTDIR                 writes OUTDIR/<state>-<page>.png (docs/work.png is
//                                     7-captured-work.png, taken on an X server)
//   form_shots --compare DIR1 DIR2    pixel by pixel; exit status 1 when any differ

#include "app/formfont.h"
#include "referencecrc.h"
#include "virtualport.h"
#include "windowdriver.h"
#include "windowstart.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QStackedWidget>
#include <QTextStream>

#include <array>
#include <memory>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The port list is in the picture: every run lists the same name (unless it is taken).
constexpr int ShotPortNumber = 239;

struct Values
{
    qint32 absolute;
    qint32 relative;
    qint32 refMark;
};

// What the device does with one request.
struct Reply
{
    enum Kind
    {
        Answer,
        Silent
    } kind = Answer;
    Values values{};
    bool captured = false;
};

// A read of holding registers 0..5: three 32-bit values, two registers each, each register
// high byte first; ЗЕМРА-А sends the low register first, ЗЕМРА-Б the high one.
QByteArray coordinatesAnswer(bool modelB, const Values &v)
{
    QByteArray data = bytes({0x01, 0x03, 0x0C});
    for (const qint32 value : {v.absolute, v.relative, v.refMark}) {
        const auto u = quint32(value);
        const quint16 high = quint16(u >> 16);
        const quint16 low = quint16(u & 0xFFFFu);
        const std::array<quint16, 2> registers =
            modelB ? std::array<quint16, 2>{high, low} : std::array<quint16, 2>{low, high};
        for (const quint16 reg : registers)
            data += bytes({quint8(reg >> 8), quint8(reg & 0xFFu)});
    }
    return withReferenceCrc(data);
}

class Session
{
public:
    bool start(QString &error)
    {
        if (!vport.isValid() || !peer.isOpen()) {
            error = vport.isValid() ? peer.errorString() : vport.errorString();
            return false;
        }
        if (vport.listedName() != QStringLiteral("ttyUSB%1").arg(ShotPortNumber)) {
            error = QStringLiteral("ttyUSB%1 is taken").arg(ShotPortNumber);
            return false;
        }
        if (!ui.connectTo(vport.listedName())) {
            error = QStringLiteral("the window did not open ") + vport.listedName();
            return false;
        }
        return true;
    }

    // One poll step, then the device hears its request and does what reply says.
    void step(const Reply &reply)
    {
        ui.window.SensUpd();
        const QByteArray request = peer.read(8, 1000); // both poll reads are 8 bytes long
        if (reply.kind == Reply::Silent || request.size() < 2)
            return;
        const bool modelB = ui.widget<QComboBox>("DeviceSel_CmbBx")->currentIndex() == 1;
        if (request.at(1) == 0x03)
            peer.write(coordinatesAnswer(modelB, reply.values));
        else if (request.at(1) == 0x01)
            peer.write(withReferenceCrc(bytes({0x01, 0x01, 0x01, quint8(reply.captured)})));
    }

    // Both pages as the window shows them; the page is switched directly, so that no mode
    // change starts the timer.
    void shoot(const QString &dir, const QString &state)
    {
        auto *pages = ui.widget<QStackedWidget>("MainFrame_StcWdg");
        const int shown = pages->currentIndex();
        for (const int page : {0, 1}) {
            pages->setCurrentIndex(page);
            QApplication::processEvents(); // the relayouts and repaints a step has posted
            const QString name =
                QStringLiteral("%1-%2.png")
                    .arg(state, page == 0 ? QStringLiteral("config") : QStringLiteral("work"));
            ui.window.grab().save(QDir(dir).filePath(name));
        }
        pages->setCurrentIndex(shown);
    }

    VirtualSerialPort vport{ShotPortNumber};
    SerialPeer peer{vport.peerPath()};
    WindowDriver ui;
};

int takeShots(const QString &dir)
{
    if (!VirtualSerialPort::available()) {
        QTextStream(stderr) << "form_shots: " << VirtualSerialPort::unavailableReason() << '\n';
        return 2;
    }
    QDir().mkpath(dir);
    auto session = std::make_unique<Session>();
    QString error;
    session->shoot(dir, QStringLiteral("0-start"));
    if (!session->start(error)) {
        QTextStream(stderr) << "form_shots: " << error << '\n';
        return 1;
    }
    const Values first{123456, -7, 0};
    const Values moved{-2000000000, 2147483647, 0x00018000};
    const Reply answer{Reply::Answer, first, false};
    const Reply silent{Reply::Silent, {}, false};

    // A first answer, with a reference mark of 0 as the display starts with.
    session->step(answer);
    session->step(answer);
    session->step(answer);
    session->shoot(dir, QStringLiteral("1-first-values"));

    // Unchanged values for a while, one answer missing: two-digit counters.
    for (int i = 0; i < 12; ++i)
        session->step(i == 5 ? silent : answer);
    session->shoot(dir, QStringLiteral("2-unchanged"));

    // The mark captured, values moving, widest numbers.
    session->step(Reply{Reply::Answer, moved, true});
    session->step(Reply{Reply::Answer, moved, true});
    session->step(Reply{Reply::Answer, moved, true});
    session->shoot(dir, QStringLiteral("3-moved"));

    // Counters zeroed: the labels catch up at the next step.
    session->ui.click("ClrPacketCntrs_Btn");
    session->shoot(dir, QStringLiteral("4-zeroed"));
    session->step(answer);
    session->shoot(dir, QStringLiteral("5-after-zero"));

    // ЗЕМРА-Б: high register first, no reference mark.
    session->ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(1);
    for (int i = 0; i < 3; ++i)
        session->step(Reply{Reply::Answer, first, false});
    session->shoot(dir, QStringLiteral("6-model-b"));

    // The README's work page: ЗЕМРА-А polled for a while, its reference mark captured.
    session->ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(0);
    session->ui.click("ClrPacketCntrs_Btn");
    for (int i = 0; i < 40; ++i)
        session->step(Reply{Reply::Answer, {21387, 11387, 10000}, i >= 20});
    session->shoot(dir, QStringLiteral("7-captured"));
    out() << "form_shots: screenshots in " << dir << '\n';
    return 0;
}

int compareShots(const QString &dirA, const QString &dirB)
{
    const QStringList names = QDir(dirA).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (names.isEmpty()) {
        out() << "form_shots: no screenshots in " << dirA << '\n';
        return 1;
    }
    int differing = 0;
    for (const QString &name : names) {
        const QImage a = QImage(QDir(dirA).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(QDir(dirB).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (b.isNull() || a.size() != b.size()) {
            out() << name << ": missing or of another size in " << dirB << '\n';
            ++differing;
            continue;
        }
        int pixels = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                pixels += a.pixel(x, y) != b.pixel(x, y);
        out() << name << ": " << a.width() << 'x' << a.height() << ", "
              << (pixels == 0 ? QStringLiteral("identical")
                              : QStringLiteral("%1 pixels differ").arg(pixels))
              << '\n';
        differing += pixels != 0;
    }
    out() << names.size() - differing << " of " << names.size() << " identical\n";
    return differing == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    zemra_test::enterPrivatePortNamespace();
    zemra_test::prepareWindowToolkit(zemra_test::Dpi::Fixed96);
    QApplication app(argc, argv);
    useFormFont(); // as the program does
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == QLatin1String("--compare"))
        return compareShots(args.at(1), args.at(2));
    if (args.size() == 1 && !args.at(0).startsWith('-'))
        return takeShots(args.at(0));
    QTextStream(stderr) << "usage: form_shots OUTDIR | form_shots --compare DIR1 DIR2\n";
    return 2;
}
