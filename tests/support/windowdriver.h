#pragma once

#include "app/mainwindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

// The real main window, shown and driven through its widgets by object name, as a user
// would: select a port, click buttons, read the labels and displays.
class WindowDriver
{
public:
    WindowDriver();

    template <typename T> T *widget(const char *name) const
    {
        return window.findChild<T *>(QLatin1String(name));
    }

    // Clicks a button with the mouse; a disabled or hidden button ignores it, as for a user.
    void click(const char *buttonName);
    // Selects the row of the port whose name is portName; false when the list has none.
    bool selectPort(const QString &portName);
    // Selects the port and clicks "Подключить"; true when the button then offers "Отключить".
    bool connectTo(const QString &portName);
    // Connects to a port that is not in the list (a pseudo-terminal) by its path, as the
    // button connects to the selected one; true when the button then offers "Отключить".
    bool connectToPath(const QString &path);

    QString text(const char *labelName) const;
    // The numbers shown by the two counter labels, or -1 before the first poll step.
    int packets() const;
    int errors() const;
    // Value shown by an LCD display.
    int lcd(const char *name) const;

    MainWindow window;
};

// Closes the modal message boxes that the window opens and records what they said.
class MessageBoxWatcher
{
public:
    MessageBoxWatcher();

    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    QList<Box> boxes;

private:
    QTimer timer;
};
