// The real program on a real X server (Xvfb, the xcb platform): its window appears with its
// title and fixed size, carries its icon when icon.png is in the working directory, can be
// photographed, and closes through the window manager's request with exit code 0. Driven by
// mouse and keyboard through the X server, it lists a virtual serial port, connects to it and
// shows what the simulated device answers.
//
// With ZEMRA_DESKTOP_ENTRY naming an installed menu entry (scripts/package --check), the
// program is the installed one instead, started as a menu starts it: the command of the
// entry's Exec= in the folder of its Path=.

#include "app/formfont.h"
#include "app/mainwindow.h"
#include "prerequisite.h"
#include "simprocess.h"
#include "testmain.h"
#include "x11probe.h"
#ifdef ZEMRA_HAVE_XTEST
#include "x11input.h"
#endif

#include <QComboBox>
#include <QLCDNumber>
#include <QStackedWidget>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace {

constexpr int StartDeadlineMs = 30000; // two shared cores: a cold start can be slow
constexpr int CloseDeadlineMs = 10000;
const QSize FixedSize(640, 540);

// Waits for `done` with a deadline, polling; true when it came true in time. Events are
// processed meanwhile, so that a program that ends (or crashes) is seen to have ended.
bool waitFor(const std::function<bool()> &done, int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// How a program that should still be running ended, and what it said.
QString endOf(QProcess &program)
{
    QString text = QString::fromLocal8Bit(program.readAllStandardError());
    if (program.state() == QProcess::NotRunning)
        text += program.exitStatus() == QProcess::CrashExit
                    ? QStringLiteral(" [crashed: %1]").arg(program.errorString())
                    : QStringLiteral(" [ended with exit code %1]").arg(program.exitCode());
    return text;
}

// A photograph of a drawn window has many colours; one still being mapped has one or two.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// A program started as a desktop menu starts it.
struct Launch
{
    QString program; // absolute
    QStringList arguments;
    QString workDir;
    QString error;
};

// Exec= and Path= of the [Desktop Entry] group. Exec= is split at spaces and loses its field
// codes (%f, %U...); quoting is not needed by our entry and not handled.
Launch fromDesktopEntry(const QString &path)
{
    Launch launch;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        launch.error = path + ": " + file.errorString();
        return launch;
    }
    bool inEntry = false;
    QString exec;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            exec = line.mid(5);
        else if (inEntry && line.startsWith(QLatin1String("Path=")))
            launch.workDir = line.mid(5);
    }
    QStringList words;
    for (const QString &word : exec.split(' '))
        if (!word.isEmpty() && !word.startsWith('%'))
            words << word;
    if (words.isEmpty()) {
        launch.error = path + ": no Exec= command";
        return launch;
    }
    launch.program = QDir::isAbsolutePath(words.first())
                         ? words.first()
                         : QStandardPaths::findExecutable(words.first());
    if (launch.program.isEmpty())
        launch.error = words.first() + " (Exec= of " + path + ") is not on PATH";
    launch.arguments = words.mid(1);
    if (launch.workDir.isEmpty())
        launch.error = path + ": no Path=, so the window would not find icon.png";
    return launch;
}

// The program under test: the installed one as its menu entry starts it (ZEMRA_DESKTOP_ENTRY),
// or else this build's in workDir.
Launch programUnderTest(const QString &workDir)
{
    const QString entry = qEnvironmentVariable("ZEMRA_DESKTOP_ENTRY");
    if (!entry.isEmpty())
        return fromDesktopEntry(entry);
    return Launch{QStringLiteral(ZEMRA_PROGRAM), {}, workDir, {}};
}

// Starts the program on the X server `display` in the launch's working directory, with the
// environment of this test and `extra` on top. In the i386 build the kernel cannot execute
// the program: it runs under the same user-mode emulator as this test (ZEMRA_EMULATED).
void startProgram(QProcess &program, const Launch &launch, const QString &display,
                  const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The program's own choice of OpenGL integration, unless the case makes one.
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    env.insert(extra);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(launch.workDir);
    const QString emulator = qEnvironmentVariable("ZEMRA_EMULATED");
    if (emulator.isEmpty())
        program.start(launch.program, launch.arguments);
    else
        program.start(emulator, QStringList{launch.program} << launch.arguments);
}

// Waits until the program's window is mapped; 0 when it was not in time or the program ended.
quint32 awaitWindow(const X11Probe &probe, QProcess &program)
{
    quint32 window = 0;
    waitFor(
        [&] {
            window = probe.findTopLevel(QStringLiteral("ZEMRA Modbus"));
            return window != 0 || program.state() == QProcess::NotRunning;
        },
        StartDeadlineMs);
    return window;
}

// The files a running process has mapped, one path per mapping, from /proc. Under the
// emulator the i386 program's libraries are mapped by the emulator's process.
QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0)
            files << QString::fromLocal8Bit(line.mid(slash));
    }
    return files;
}

} // namespace

class TestWindowX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void realWindow_data();
    void realWindow();
    void pollsThroughItsPortList();
    void openGlIntegration_data();
    void openGlIntegration();

private:
    QProcess xserver;
    QString display;
};

void TestWindowX11::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ZEMRA_DESKTOP_ENTRY"))
        QVERIFY2(QFile::exists(QStringLiteral(ZEMRA_PROGRAM)), ZEMRA_PROGRAM);
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QVERIFY2(!xvfb.isEmpty(), "Xvfb not found (Debian package xvfb)");

    // Xvfb picks a free display itself and writes its number to the descriptor given, here its
    // standard output.
    xserver.start(xvfb,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    QVERIFY2(xserver.waitForStarted(5000), qPrintable(xserver.errorString()));
    QByteArray number;
    const QDeadlineTimer deadline(StartDeadlineMs);
    while (!number.contains('\n')) {
        QVERIFY2(xserver.state() == QProcess::Running,
                 qPrintable(QString::fromLocal8Bit(xserver.readAllStandardError())));
        QVERIFY2(!deadline.hasExpired(), "Xvfb did not report its display");
        xserver.waitForReadyRead(100);
        number += xserver.readAllStandardOutput();
    }
    display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    X11Probe probe(display);
    QVERIFY2(probe.isOpen(), qPrintable(QStringLiteral("cannot open display ") + display));
}

void TestWindowX11::cleanupTestCase()
{
    endProcess(xserver);
}

void TestWindowX11::realWindow_data()
{
    QTest::addColumn<QString>("desktopEntry"); // empty: this build's program
    QTest::addColumn<bool>("iconFilePresent");
    QTest::addColumn<QString>("screenshot");
    const QString entry = qEnvironmentVariable("ZEMRA_DESKTOP_ENTRY");
    if (!entry.isEmpty()) {
        QTest::newRow("installed, started from its menu entry")
            << entry << true << QStringLiteral("window-installed.png");
        return;
    }
    QTest::newRow("working directory with icon.png")
        << QString() << true << QStringLiteral("window.png");
    QTest::newRow("working directory without icon.png")
        << QString() << false << QStringLiteral("window-no-icon.png");
}

void TestWindowX11::realWindow()
{
    QFETCH(QString, desktopEntry);
    QFETCH(bool, iconFilePresent);
    QFETCH(QString, screenshot);

    QTemporaryDir tempDir;
    QVERIFY(tempDir.isValid());
    Launch launch{QStringLiteral(ZEMRA_PROGRAM), {}, tempDir.path(), {}};
    if (!desktopEntry.isEmpty())
        launch = fromDesktopEntry(desktopEntry);
    QVERIFY2(launch.error.isEmpty(), qPrintable(launch.error));
    const QString iconFile = QDir(launch.workDir).filePath(QStringLiteral("icon.png"));
    if (desktopEntry.isEmpty() && iconFilePresent)
        QVERIFY(QFile::copy(QStringLiteral(ZEMRA_ICON_FILE), iconFile));
    // The icon the window must carry: the one in its working directory, which for the
    // installed program is the committed icon as the package put it there.
    const QImage icon(iconFile);
    QCOMPARE(!icon.isNull(), iconFilePresent);
    if (iconFilePresent)
        QCOMPARE(icon.size(), QImage(QStringLiteral(ZEMRA_ICON_FILE)).size());

    QProcess program;
    startProgram(program, launch, display);
    // Whatever fails below, the program does not outlive the test row.
    const std::unique_ptr<QProcess, void (*)(QProcess *)> guard(
        &program, [](QProcess *p) { endProcess(*p); });
    QVERIFY2(program.waitForStarted(5000), qPrintable(program.errorString()));
    const auto programOutput = [&program] {
        return QString::fromLocal8Bit(program.readAllStandardError());
    };

    X11Probe probe(display);
    QVERIFY(probe.isOpen());
    quint32 window = 0;
    const bool appeared = waitFor(
        [&] {
            window = probe.findTopLevel(QStringLiteral("ZEMRA Modbus"));
            return window != 0 || program.state() == QProcess::NotRunning;
        },
        StartDeadlineMs);
    QVERIFY2(appeared && window,
             qPrintable(QStringLiteral("no window titled \"ZEMRA Modbus\"; ") + endOf(program)));

    // Fixed at 640 x 540: without a window manager the server would grant any resize request,
    // so what keeps the size is what the window asks of the manager.
    QCOMPARE(probe.size(window), FixedSize);
    const X11Probe::SizeHints hints = probe.normalHints(window);
    QCOMPARE(hints.minimum, FixedSize);
    QCOMPARE(hints.maximum, FixedSize);

    // The icon comes from icon.png in the working directory, and only from there.
    const QList<QSize> expectedIcon = iconFilePresent ? QList<QSize>{icon.size()} : QList<QSize>();
    QCOMPARE(probe.iconSizes(window), expectedIcon);

    // A screenshot once the window is drawn and holds still.
    QImage shot, previous;
    const bool drawn = waitFor(
        [&] {
            previous = shot;
            shot = probe.grab(window);
            return !shot.isNull() && shot == previous && colourCount(shot) > 16;
        },
        StartDeadlineMs);
    QVERIFY2(drawn, "the window was not drawn");
    QCOMPARE(shot.size(), FixedSize);
    const QString buildDir = qEnvironmentVariable("ZEMRA_BUILD_DIR", QDir::currentPath());
    const QString shotPath = QDir(buildDir).filePath(screenshot);
    QVERIFY2(shot.save(shotPath), qPrintable(shotPath));
    qInfo("screenshot: %s", qPrintable(shotPath));

    // Closed as a window manager closes it; the program ends with the event loop's result.
    QVERIFY(probe.acceptsDeleteWindow(window));
    QVERIFY(probe.requestClose(window));
    QVERIFY2(program.waitForFinished(CloseDeadlineMs), "the program did not end after the close");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(
        program.exitCode() == 0,
        qPrintable(QStringLiteral("exit code %1; ").arg(program.exitCode()) + programOutput()));
    QCOMPARE(probe.findTopLevel(QStringLiteral("ZEMRA Modbus")), 0u);
}

namespace {

// A widget's place in its top-level window, which the real window shares: the form sits at
// fixed pixel positions.
QRect placeInWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The dark strokes of a picture: the segments of an LCD display, without the shade of the
// background, which the platform's palette chooses (xcb and offscreen differ by a few levels).
QImage strokes(const QImage &image)
{
    QImage out(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.setPixel(x, y, qGray(image.pixel(x, y)) < 128 ? 0 : 255);
    return out;
}

} // namespace

void TestWindowX11::pollsThroughItsPortList()
{
#ifndef ZEMRA_HAVE_XTEST
    ZEMRA_REQUIRE(false, QStringLiteral("built without the XTEST client library (libxtst-dev)"));
#else
    ZEMRA_REQUIRE(VirtualSerialPort::available(), VirtualSerialPort::unavailableReason());
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no simulator (ZEMRA_SIM)"));
    const Launch launch = programUnderTest(QDir::tempPath());
    QVERIFY2(launch.error.isEmpty(), qPrintable(launch.error));

    // A device that stands still, at values with every digit and a sign to show.
    const int absolute = 123456, relative = -4321, refMark = 100000;
    VirtualSerialPort vport;
    QVERIFY2(vport.isValid(), qPrintable(vport.errorString()));
    SimProcess sim;
    QVERIFY2(sim.start(vport.peerPath(),
                       {QStringLiteral("--model"), QStringLiteral("A"), QStringLiteral("--fixed"),
                        QStringLiteral("--absolute"), QString::number(absolute),
                        QStringLiteral("--relative"), QString::number(relative),
                        QStringLiteral("--ref-mark"), QString::number(refMark)}),
             qPrintable(sim.errorString()));

    // The same form in this process, offscreen: where the user clicks, and what the displays
    // must look like with the device's values.
    useFormFont();
    MainWindow reference;
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    const auto *portList = reference.findChild<QComboBox *>(QStringLiteral("ComDeviceList_CmbBx"));
    const auto *connect = reference.findChild<QWidget *>(QStringLiteral("ComDeviceDisConnect_Btn"));
    const auto *workMode = reference.findChild<QWidget *>(QStringLiteral("WorkMode_Btn"));
    auto *pages = reference.findChild<QStackedWidget *>(QStringLiteral("MainFrame_StcWdg"));
    QVERIFY(portList && connect && workMode && pages);
    struct Lcd
    {
        const char *name;
        int value;
        QRect place;
        QImage expected;
    };
    QList<Lcd> displays{{"Show_Abs_LcdNmb", absolute, {}, {}},
                        {"Show_Otn_Lcd_Nmb", relative, {}, {}},
                        {"Show_Ref_Nmb", refMark, {}, {}}};
    for (Lcd &lcdShown : displays) {
        auto *lcd = reference.findChild<QLCDNumber *>(QLatin1String(lcdShown.name));
        QVERIFY2(lcd, lcdShown.name);
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(lcd))
                pages->setCurrentIndex(i);
        lcd->display(lcdShown.value);
        lcdShown.place = placeInWindow(lcd);
        lcdShown.expected = strokes(lcd->grab().toImage());
    }

    QProcess program;
    startProgram(program, launch, display);
    const std::unique_ptr<QProcess, void (*)(QProcess *)> guard(
        &program, [](QProcess *p) { endProcess(*p); });
    QVERIFY2(program.waitForStarted(5000), qPrintable(program.errorString()));

    X11Probe probe(display);
    X11Input input(display);
    QVERIFY(probe.isOpen());
    QVERIFY2(input.isOpen(), "the X server offers no XTEST");
    const quint32 window = awaitWindow(probe, program);
    QVERIFY2(window,
             qPrintable(QStringLiteral("no window titled \"ZEMRA Modbus\"; ") + endOf(program)));
    // Input is taken once the window is drawn (under the emulator that takes a while).
    QImage shot, previous;
    QVERIFY(waitFor(
        [&] {
            previous = shot;
            shot = probe.grab(window);
            return !shot.isNull() && shot == previous && colourCount(shot) > 16;
        },
        StartDeadlineMs));

    // As a user: open the port list, type the port's name, take it; connect; work mode. Each
    // step is given time to show before the next, as the emulated program is slow.
    constexpr int StepMs = 1500;
    QVERIFY(input.click(window, placeInWindow(portList).center()));
    QThread::msleep(StepMs);
    QVERIFY(input.type(vport.listedName()));
    QVERIFY(input.key("Return"));
    QThread::msleep(StepMs);
    QVERIFY(input.click(window, placeInWindow(connect).center()));
    QThread::msleep(StepMs);
    QVERIFY(input.click(window, placeInWindow(workMode).center()));

    // The device's values on the three displays, as the form draws them.
    QList<QImage> seen;
    const bool shown = waitFor(
        [&] {
            seen.clear();
            const QImage now = probe.grab(window);
            bool all = !now.isNull();
            for (const Lcd &d : displays) {
                seen << strokes(now.copy(d.place));
                all = all && seen.last() == d.expected;
            }
            return all || program.state() == QProcess::NotRunning;
        },
        StartDeadlineMs);
    if (!shown) {
        // What was on the screen and what was expected, side by side in the build folder.
        const QDir out(qEnvironmentVariable("ZEMRA_BUILD_DIR", QDir::currentPath()));
        for (int i = 0; i < displays.size() && i < seen.size(); ++i) {
            const QString name = QLatin1String(displays.at(i).name);
            seen.at(i).save(out.filePath(QStringLiteral("polled-%1.png").arg(name)));
            displays.at(i).expected.save(out.filePath(QStringLiteral("expected-%1.png").arg(name)));
        }
    }
    QVERIFY2(shown, qPrintable(QStringLiteral("the displays do not show %1, %2, %3 after %4 "
                                              "requests (%5 was to be listed and opened)")
                                   .arg(absolute)
                                   .arg(relative)
                                   .arg(refMark)
                                   .arg(sim.requests().size())
                                   .arg(vport.listedName())));
    // Read as holding registers from the device's address.
    QVERIFY(sim.functions().contains(QStringLiteral("03")));

    QVERIFY(probe.requestClose(window));
    QVERIFY2(program.waitForFinished(CloseDeadlineMs), "the program did not end after the close");
    QCOMPARE(program.exitCode(), 0);
#endif
}

void TestWindowX11::openGlIntegration_data()
{
    QTest::addColumn<QString>("userValue"); // of QT_XCB_GL_INTEGRATION; empty: not set
    QTest::addColumn<bool>("loaded");
    // The window draws nothing with OpenGL: by itself it leaves the integration, and the
    // driver behind it, unloaded.
    QTest::newRow("not set") << QString() << false;
    // The user's choice stands.
    QTest::newRow("set by the user to xcb_glx") << QStringLiteral("xcb_glx") << true;
}

void TestWindowX11::openGlIntegration()
{
    QFETCH(QString, userValue);
    QFETCH(bool, loaded);

    const Launch launch = programUnderTest(QDir::tempPath());
    QVERIFY2(launch.error.isEmpty(), qPrintable(launch.error));
    QProcessEnvironment extra;
    if (!userValue.isEmpty())
        extra.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), userValue);
    QProcess program;
    startProgram(program, launch, display, extra);
    const std::unique_ptr<QProcess, void (*)(QProcess *)> guard(
        &program, [](QProcess *p) { endProcess(*p); });
    QVERIFY2(program.waitForStarted(5000), qPrintable(program.errorString()));

    // The platform chooses its integration before the window is mapped.
    X11Probe probe(display);
    const quint32 window = awaitWindow(probe, program);
    QVERIFY2(window,
             qPrintable(QStringLiteral("no window titled \"ZEMRA Modbus\"; ") + endOf(program)));
    const QStringList integrations =
        mappedFiles(program.processId()).filter(QStringLiteral("xcbglintegrations/"));
    QVERIFY2(integrations.isEmpty() != loaded, qPrintable(integrations.join(' ')));

    QVERIFY(probe.requestClose(window));
    QVERIFY2(program.waitForFinished(CloseDeadlineMs), "the program did not end after the close");
}

ZEMRA_TEST_MAIN_PRIVATE_PORTS(TestWindowX11)

#include "tst_window_x11.moc"
