/*
 * Turns clicks and text into XTEST events over one display connection, held from constructor to
 * destructor. type and key both go through tap, which maps a keysym to a keycode. These calls use
 * display without checking it, so isOpen must be true first.
 */
#include "x11input.h"

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

X11Input::X11Input(const QString &name)
{
    display = XOpenDisplay(name.toLocal8Bit().constData());
    int event = 0, error = 0, major = 0, minor = 0;
    if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        display = nullptr;
    }
}

X11Input::~X11Input()
{
    if (display)
        XCloseDisplay(display);
}

bool X11Input::click(quint32 window, const QPoint &point) const
{
    // The fake motion takes root coordinates: for a window at (100, 50), point (5, 5) becomes
    // (105, 55).
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), point.x(), point.y(),
                               &x, &y, &child))
        return false;
    const bool sent = XTestFakeMotionEvent(display, -1, x, y, CurrentTime) &&
                      XTestFakeButtonEvent(display, 1, True, CurrentTime) &&
                      XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Sends the queued events and waits until the server has processed them.
    XSync(display, False);
    return sent;
}

bool X11Input::type(const QString &text) const
{
    for (const QChar c : text) {
        // Characters before a rejected one are already typed: "a-b" sends a, then returns false.
        // Shift is never pressed, so "A" is sent as a.
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
        // The keysyms of ASCII letters and digits are their character codes.
        if (!tap(c.toLower().unicode()))
            return false;
    }
    return true;
}

bool X11Input::key(const char *keysym) const
{
    const KeySym sym = XStringToKeysym(keysym);
    return sym != NoSymbol && tap(sym);
}

bool X11Input::tap(unsigned long keysym) const
{
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0)
        return false;
    const bool sent = XTestFakeKeyEvent(display, code, True, CurrentTime) &&
                      XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    return sent;
}
