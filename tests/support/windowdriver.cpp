/*
 * Drives the main window through widgets looked up by object name, and reads results back from the
 * texts those widgets show. Selecting a port comes before the connect click, and success is judged
 * by the button's new caption. A separate timer-based watcher records and dismisses modal message
 * boxes, which would otherwise block the test.
 */
#include "windowdriver.h"

#include <QApplication>
#include <QLCDNumber>
#include <QRegularExpression>
#include <QtTest>

namespace {

int numberIn(const QString &text)
{
    // Anchored at the end: a text ending in ": 12" gives 12, while one without trailing digits
    // gives -1.
    static const QRegularExpression number(QStringLiteral(": (\\d+)$"));
    const auto match = number.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

WindowDriver::WindowDriver()
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the main window was not exposed");
}

void WindowDriver::click(const char *buttonName)
{
    auto *button = widget<QAbstractButton>(buttonName);
    Q_ASSERT(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

bool WindowDriver::selectPort(const QString &portName)
{
    auto *list = widget<QComboBox>("ComDeviceList_CmbBx");
    // The colon ends the name, so "ttyUSB4" does not match a row starting "ttyUSB40:".
    const int row = list->findText(portName + QLatin1Char(':'), Qt::MatchStartsWith);
    if (row < 0)
        return false;
    list->setCurrentIndex(row);
    return true;
}

bool WindowDriver::connectTo(const QString &portName)
{
    if (!selectPort(portName))
        return false;
    click("ComDeviceDisConnect_Btn");
    return text("ComDeviceDisConnect_Btn") == QStringLiteral("Отключить");
}

bool WindowDriver::connectToPath(const QString &path)
{
    window.connectPort(path);
    return text("ComDeviceDisConnect_Btn") == QStringLiteral("Отключить");
}

QString WindowDriver::text(const char *labelName) const
{
    if (auto *label = widget<QLabel>(labelName))
        return label->text();
    if (auto *button = widget<QAbstractButton>(labelName))
        return button->text();
    return {};
}

int WindowDriver::packets() const
{
    return numberIn(text("AllPacketCntr_Txt"));
}

int WindowDriver::errors() const
{
    return numberIn(text("ErrorPacketCntr_Txt"));
}

int WindowDriver::lcd(const char *name) const
{
    return widget<QLCDNumber>(name)->intValue();
}

MessageBoxWatcher::MessageBoxWatcher()
{
    // A modal box runs its own event loop, so this timer still fires while the window's code waits
    // in it.
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Copied before the click, which closes the box.
        boxes.append({box->windowTitle(), box->text(), box->icon()});
        box->button(QMessageBox::Ok)->click();
    });
    timer.start();
}
