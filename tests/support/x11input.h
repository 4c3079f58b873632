#pragma once

#include <QPoint>
#include <QString>

struct _XDisplay;

// A user's mouse and keyboard on an X server, through the XTEST extension: the events reach
// the program as real input, through the server, as they would from the devices.
class X11Input
{
public:
    explicit X11Input(const QString &display);
    ~X11Input();
    X11Input(const X11Input &) = delete;
    X11Input &operator=(const X11Input &) = delete;

    // Connected, and the server offers XTEST.
    bool isOpen() const { return display != nullptr; }

    // A left click at a point of a window's own coordinates.
    bool click(quint32 window, const QPoint &point) const;
    // Types letters and digits as a US keyboard does.
    bool type(const QString &text) const;
    // Presses and releases one key named by its keysym, such as "Return".
    bool key(const char *keysym) const;

private:
    bool tap(unsigned long keysym) const;

    _XDisplay *display = nullptr;
};
