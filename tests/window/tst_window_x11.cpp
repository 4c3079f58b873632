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
#include "childprogram.h"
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
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <csignal>
#include <functional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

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
// environment of this test (its locale pinned) and `extra` on top; in the i386 build under
// the emulator.
void startProgram(QProcess &program, const Launch &launch, const QString &display,
                  const QProcessEnvironment &extra = {})
{
    QProcessEnvironment env = programEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The program's own choice of OpenGL integration, unless the case makes one.
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    env.insert(extra);
    program.setWorkingDirectory(launch.workDir);
    startBuilt(program, launch.program, launch.arguments, env);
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
    void practiceSession_data();
    void practiceSession();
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

// How wide the dark strokes of a picture made by strokes() reach: from the first column with
// one to the last; 0 without any.
int strokesWidth(const QImage &strokes)
{
    int first = strokes.width(), last = -1;
    for (int y = 0; y < strokes.height(); ++y)
        for (int x = 0; x < strokes.width(); ++x)
            if (qGray(strokes.pixel(x, y)) == 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return last < first ? 0 : last - first + 1;
}

// A device that stands still, at values with every digit and a sign to show.
const int ShownAbsolute = 123456, ShownRelative = -4321, ShownRefMark = 100000;

QStringList standingDevice(const QString &model)
{
    return {QStringLiteral("--model"),      model,
            QStringLiteral("--fixed"),      QStringLiteral("--absolute"),
            QString::number(ShownAbsolute), QStringLiteral("--relative"),
            QString::number(ShownRelative), QStringLiteral("--ref-mark"),
            QString::number(ShownRefMark)};
}

// Where the user clicks on the form, and what its displays must look like with the device's
// values: taken from the same form drawn offscreen in this process.
struct FormPlaces
{
    struct Lcd
    {
        const char *name;
        QRect place;
        QImage expected;
    };
    QRect portList, connect, workMode, model, page;
    QList<Lcd> displays;
};

bool placesOnForm(MainWindow &reference, FormPlaces &form)
{
    reference.show();
    if (!QTest::qWaitForWindowExposed(&reference))
        return false;
    const auto *portList = reference.findChild<QComboBox *>(QStringLiteral("ComDeviceList_CmbBx"));
    const auto *connect = reference.findChild<QWidget *>(QStringLiteral("ComDeviceDisConnect_Btn"));
    const auto *workMode = reference.findChild<QWidget *>(QStringLiteral("WorkMode_Btn"));
    const auto *model = reference.findChild<QComboBox *>(QStringLiteral("DeviceSel_CmbBx"));
    auto *pages = reference.findChild<QStackedWidget *>(QStringLiteral("MainFrame_StcWdg"));
    if (!portList || !connect || !workMode || !model || !pages)
        return false;
    form.portList = placeInWindow(portList);
    form.connect = placeInWindow(connect);
    form.workMode = placeInWindow(workMode);
    form.model = placeInWindow(model);
    form.page = placeInWindow(pages);
    const QList<QPair<const char *, int>> shown{{"Show_Abs_LcdNmb", ShownAbsolute},
                                                {"Show_Otn_Lcd_Nmb", ShownRelative},
                                                {"Show_Ref_Nmb", ShownRefMark}};
    for (const auto &[name, value] : shown) {
        auto *lcd = reference.findChild<QLCDNumber *>(QLatin1String(name));
        if (!lcd)
            return false;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(lcd))
                pages->setCurrentIndex(i);
        lcd->display(value);
        form.displays << FormPlaces::Lcd{name, placeInWindow(lcd), strokes(lcd->grab().toImage())};
    }
    return true;
}

#ifdef ZEMRA_HAVE_XTEST
// As a user, once the window is drawn: picks the port (and ЗЕМРА-Б) in the window, connects and
// switches to work mode. Each step waits for what it shows on the screen, however slowly a loaded
// machine draws it; the empty string when all were seen, else the step that showed nothing.
QString connectInWorkMode(const X11Probe &probe, const X11Input &input, quint32 window,
                          const FormPlaces &form, const QString &port, bool modelB)
{
    QImage shot, previous;
    if (!waitFor(
            [&] {
                previous = shot;
                shot = probe.grab(window);
                return !shot.isNull() && shot == previous && colourCount(shot) > 16;
            },
            StartDeadlineMs))
        return QStringLiteral("the window was never drawn whole");
    // A combo box's list takes the keys while it is open, and the first click beside it only
    // closes it: each step waits for the list to open and to close again.
    const auto pick = [&](const QRect &combo, const std::function<bool()> &choose) {
        return input.click(window, combo.center()) &&
               waitFor([&] { return probe.popupShown(); }, StartDeadlineMs) && choose() &&
               waitFor([&] { return !probe.popupShown(); }, StartDeadlineMs);
    };
    // A click is seen by what it draws: the dark strokes inside the place it changes, which
    // the focus frame and the pressed button's shade are not. "Подключить" turns to
    // "Отключить", a letter narrower; the other page comes up.
    const auto clickShows = [&](const QRect &button, const QRect &changed,
                                const std::function<bool(const QImage &, const QImage &)> &shows) {
        const QRect inside = changed.adjusted(4, 4, -4, -4);
        const QImage before = strokes(probe.grab(window).copy(inside));
        return input.click(window, button.center()) &&
               waitFor(
                   [&] {
                       const QImage now = probe.grab(window);
                       return !now.isNull() && shows(before, strokes(now.copy(inside)));
                   },
                   StartDeadlineMs);
    };
    const auto narrower = [](const QImage &before, const QImage &now) {
        return strokesWidth(now) + 3 <= strokesWidth(before);
    };
    const auto redrawn = [](const QImage &before, const QImage &now) { return now != before; };
    if (!pick(form.portList, [&] { return input.type(port) && input.key("Return"); }))
        return QStringLiteral("the port list did not open and close");
    if (modelB && !pick(form.model, [&] { return input.key("Down") && input.key("Return"); }))
        return QStringLiteral("the model list did not open and close");
    if (!clickShows(form.connect, form.connect, narrower))
        return QStringLiteral("\"Подключить\" did not change: the port did not open");
    if (!clickShows(form.workMode, form.page, redrawn))
        return QStringLiteral("the work mode page did not come up");
    return {};
}
#endif

// Whether the device's values come to be on the three displays, as the form draws them; if
// not, what was on the screen and what was expected are saved side by side in the build
// folder.
bool displaysShowDevice(const X11Probe &probe, quint32 window, QProcess &program,
                        const FormPlaces &form)
{
    QList<QImage> seen;
    const bool shown = waitFor(
        [&] {
            seen.clear();
            const QImage now = probe.grab(window);
            bool all = !now.isNull();
            for (const FormPlaces::Lcd &d : form.displays) {
                seen << strokes(now.copy(d.place));
                all = all && seen.last() == d.expected;
            }
            return all || program.state() == QProcess::NotRunning;
        },
        StartDeadlineMs);
    if (!shown) {
        const QDir out(qEnvironmentVariable("ZEMRA_BUILD_DIR", QDir::currentPath()));
        for (int i = 0; i < form.displays.size() && i < seen.size(); ++i) {
            const QString name = QLatin1String(form.displays.at(i).name);
            seen.at(i).save(out.filePath(QStringLiteral("polled-%1.png").arg(name)));
            form.displays.at(i).expected.save(
                out.filePath(QStringLiteral("expected-%1.png").arg(name)));
        }
    }
    return shown && program.state() == QProcess::Running;
}

QString displaysFailure(int requests, const QString &port)
{
    return QStringLiteral("the displays do not show %1, %2, %3 after %4 requests (%5 was to be "
                          "listed and opened)")
        .arg(ShownAbsolute)
        .arg(ShownRelative)
        .arg(ShownRefMark)
        .arg(requests)
        .arg(port);
}

// The real user id of a running process, or -1.
int userOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Uid:"))
            return line.mid(4).simplified().split(' ').value(0).toInt();
    return -1;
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

    VirtualSerialPort vport;
    QVERIFY2(vport.isValid(), qPrintable(vport.errorString()));
    SimProcess sim;
    QVERIFY2(sim.start(vport.peerPath(), standingDevice(QStringLiteral("A"))),
             qPrintable(sim.errorString()));

    useFormFont();
    MainWindow reference;
    FormPlaces form;
    QVERIFY(placesOnForm(reference, form));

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
    const QString steps = connectInWorkMode(probe, input, window, form, vport.listedName(), false);
    QVERIFY2(steps.isEmpty(), qPrintable(steps));
    QVERIFY2(displaysShowDevice(probe, window, program, form),
             qPrintable(displaysFailure(sim.requests().size(), vport.listedName())));
    // Read as holding registers from the device's address.
    QVERIFY(sim.functions().contains(QStringLiteral("03")));

    QVERIFY(probe.requestClose(window));
    QVERIFY2(program.waitForFinished(CloseDeadlineMs), "the program did not end after the close");
    QCOMPARE(program.exitCode(), 0);
#endif
}

void TestWindowX11::practiceSession_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("ending"); // "close": the window; or the signal to zemra-practice
    QTest::addColumn<int>("exitCode");   // -1: killed
    // The machine's own ttyUSB0 locked by a program that uses it (or by another session).
    QTest::addColumn<bool>("lockedOutside");

    QTest::newRow("ЗЕМРА-А, window closed") << "A"
                                            << "close" << 0 << false;
    QTest::newRow("ЗЕМРА-Б, Ctrl+C") << "B"
                                     << "SIGINT" << 130 << false;
    QTest::newRow("ЗЕМРА-А, SIGTERM, the machine's ttyUSB0 locked") << "A"
                                                                    << "SIGTERM" << 143 << true;
    QTest::newRow("ЗЕМРА-Б, SIGKILL") << "B"
                                      << "SIGKILL" << -1 << false;
}

void TestWindowX11::practiceSession()
{
    QFETCH(QString, model);
    QFETCH(QString, ending);
    QFETCH(int, exitCode);
    QFETCH(bool, lockedOutside);

#ifndef ZEMRA_HAVE_XTEST
    ZEMRA_REQUIRE(false, QStringLiteral("built without the XTEST client library (libxtst-dev)"));
#else
    if (!qEnvironmentVariableIsEmpty("ZEMRA_EMULATED"))
        QSKIP("zemra-practice starts the window itself, which the kernel cannot execute here");
    ZEMRA_REQUIRE(::geteuid() == 0,
                  QStringLiteral("the test runs zemra-practice as the user nobody, which needs "
                                 "root to switch to"));
    // zemra-practice beside the window program: the installed one, or this build's.
    const Launch launch = programUnderTest(QDir::tempPath());
    QVERIFY2(launch.error.isEmpty(), qPrintable(launch.error));
    const QString practice =
        QFileInfo(launch.program).dir().filePath(QStringLiteral("zemra-practice"));
    ZEMRA_REQUIRE(QFileInfo(practice).isExecutable(), practice + QStringLiteral(" is missing"));
    // An unprivileged user starts it, with a folder of its own for temporary files, which
    // must be empty again at the end.
    const struct passwd *caller = ::getpwnam("nobody");
    QVERIFY2(caller, "no user nobody to call zemra-practice as");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(::chown(QFile::encodeName(tmp.path()).constData(), caller->pw_uid, caller->pw_gid) ==
            0);
    // The session names its port ttyUSB0 inside; the machine's own may or may not have one.
    const bool machineHasPort = QFile::exists(QStringLiteral("/dev/ttyUSB0"));

    // The window locks its port by name in the machine's lock folder, which a live program's
    // lock holds: the session's ttyUSB0 must be locked in a folder of its own.
    std::unique_ptr<QLockFile> machineLock;
    if (lockedOutside) {
        ZEMRA_REQUIRE(QFileInfo(QStringLiteral("/var/lock")).isDir(),
                      QStringLiteral("no /var/lock, where the serial ports are locked"));
        machineLock = std::make_unique<QLockFile>(QStringLiteral("/var/lock/LCK..ttyUSB0"));
        machineLock->setStaleLockTime(0);
        // Held already by another program (another test run's session), it is locked too.
        QVERIFY2(machineLock->tryLock(0) || machineLock->error() == QLockFile::LockFailedError,
                 "cannot lock the machine's ttyUSB0");
    }

    useFormFont();
    MainWindow reference;
    FormPlaces form;
    QVERIFY(placesOnForm(reference, form));

    QProcess session;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.remove(QStringLiteral("SUDO_USER"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    session.setProcessEnvironment(env);
    session.setWorkingDirectory(QDir::tempPath());
    session.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=%1").arg(caller->pw_uid),
                              QStringLiteral("--regid=%1").arg(caller->pw_gid),
                              QStringLiteral("--clear-groups"), QStringLiteral("--"), practice} +
                      standingDevice(model));
    const std::unique_ptr<QProcess, void (*)(QProcess *)> guard(
        &session, [](QProcess *p) { endProcess(*p); });
    QVERIFY2(session.waitForStarted(5000), qPrintable(session.errorString()));

    // It names the port to pick, and where the simulator's log is.
    QString said;
    static const QRegularExpression named(QStringLiteral("pick \"(ttyUSB\\d+): \""));
    static const QRegularExpression logNamed(QStringLiteral("Its log: (\\S+)/zemra-sim.log"));
    QVERIFY2(waitFor(
                 [&] {
                     said += QString::fromLocal8Bit(session.readAllStandardOutput());
                     return logNamed.match(said).hasMatch() ||
                            session.state() == QProcess::NotRunning;
                 },
                 StartDeadlineMs),
             qPrintable(said + endOf(session)));
    const QString port = named.match(said).captured(1);
    const QString sessionDir = logNamed.match(said).captured(1);
    QVERIFY2(!port.isEmpty() && !sessionDir.isEmpty(), qPrintable(said + endOf(session)));
    // The port is the session's own: the machine's /dev is as it was.
    QCOMPARE(port, QStringLiteral("ttyUSB0"));
    QCOMPARE(QFile::exists(QStringLiteral("/dev/ttyUSB0")), machineHasPort);

    X11Probe probe(display);
    X11Input input(display);
    QVERIFY(probe.isOpen());
    QVERIFY2(input.isOpen(), "the X server offers no XTEST");
    const quint32 window = awaitWindow(probe, session);
    QVERIFY2(window, qPrintable(QStringLiteral("no window titled \"ZEMRA Modbus\"; ") + said +
                                endOf(session)));
    // The launcher runs its namespace's part as its child, which starts both programs.
    const QList<qint64> inner = childrenOf(session.processId(), QStringLiteral("zemra-practice"));
    QCOMPARE(inner.size(), 1);
    const QList<qint64> sims = childrenOf(inner.first(), QStringLiteral("zemra-sim"));
    const QList<qint64> windows = childrenOf(inner.first(), QStringLiteral("zemra-modbus"));
    QCOMPARE(sims.size(), 1);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(userOf(sims.first()), int(caller->pw_uid));
    QCOMPARE(userOf(windows.first()), int(caller->pw_uid));

    const QString steps =
        connectInWorkMode(probe, input, window, form, port, model == QLatin1String("B"));
    if (!steps.isEmpty() || !displaysShowDevice(probe, window, session, form)) {
        // What the device heard, and the whole window as it was, to tell a poll that never
        // went out from one the window did not show.
        QFile log(sessionDir + QStringLiteral("/zemra-sim.log"));
        const QString heard = log.open(QIODevice::ReadOnly)
                                  ? QString::fromUtf8(log.readAll().right(1500))
                                  : QStringLiteral("(no log: %1)").arg(log.errorString());
        const QDir out(qEnvironmentVariable("ZEMRA_BUILD_DIR", QDir::currentPath()));
        probe.grab(window).save(out.filePath(QStringLiteral("practice-window.png")));
        QFAIL(qPrintable((steps.isEmpty() ? displaysFailure(-1, port) : steps) +
                         QStringLiteral("; ") + said +
                         QStringLiteral("\nthe simulator's log ends:\n") + heard));
    }

    if (ending == QLatin1String("close"))
        QVERIFY(probe.requestClose(window));
    else
        ::kill(pid_t(session.processId()), ending == QLatin1String("SIGINT")    ? SIGINT
                                           : ending == QLatin1String("SIGTERM") ? SIGTERM
                                                                                : SIGKILL);
    QVERIFY2(session.waitForFinished(CloseDeadlineMs), "zemra-practice did not end");
    if (exitCode < 0) {
        QCOMPARE(session.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(session.exitStatus(), QProcess::NormalExit);
        QCOMPARE(session.exitCode(), exitCode);
    }

    // Nothing is left: no program, no name in /dev, no folder; the mounts were the session's
    // own namespace's, which ended with its last program. A killed launcher leaves the rest
    // to the parent-death signal, which takes its time.
    QVERIFY2(
        waitFor(
            [&] {
                for (const qint64 pid : inner + sims + windows)
                    if (QFile::exists(QStringLiteral("/proc/%1").arg(pid)))
                        return false;
                return QDir(tmp.path())
                    .isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
            },
            CloseDeadlineMs),
        qPrintable(QStringLiteral("left after the session: %1 in %2")
                       .arg(QDir(tmp.path())
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                .join(' '),
                            tmp.path())));
    QVERIFY(!QFile::exists(sessionDir));
    QCOMPARE(QFile::exists(QStringLiteral("/dev/ttyUSB0")), machineHasPort);
    QCOMPARE(probe.findTopLevel(QStringLiteral("ZEMRA Modbus")), 0u);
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
