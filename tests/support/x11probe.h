#pragma once

#include <QImage>
#include <QSize>
#include <QString>

struct _XDisplay;

// An X client that looks at another program's top-level windows as a window manager would:
// title, size, size hints, icon and protocols, a screenshot, and the close request. Window ids
// are plain numbers here so that no Xlib macro reaches the Qt headers of the test.
class X11Probe
{
public:
    explicit X11Probe(const QString &display);
    ~X11Probe();
    X11Probe(const X11Probe &) = delete;
    X11Probe &operator=(const X11Probe &) = delete;

    bool isOpen() const { return display != nullptr; }

    // A mapped child of the root window whose _NET_WM_NAME (or else WM_NAME) is `title`; 0 if
    // there is none.
    quint32 findTopLevel(const QString &title) const;

    QSize size(quint32 window) const;

    // Whether a popup is on the screen: a mapped top-level window that bypasses the window
    // manager (override-redirect), as a combo box's list is.
    bool popupShown() const;

    // WM_NORMAL_HINTS: the limits a window manager must keep the window within. A size stays
    // invalid when the hints do not carry it.
    struct SizeHints
    {
        QSize minimum;
        QSize maximum;
    };
    SizeHints normalHints(quint32 window) const;

    // Whether WM_PROTOCOLS lists WM_DELETE_WINDOW, the polite close.
    bool acceptsDeleteWindow(quint32 window) const;

    // The sizes of the images in _NET_WM_ICON; empty when the window sets no icon.
    QList<QSize> iconSizes(quint32 window) const;

    // The window's contents as they are on the screen.
    QImage grab(quint32 window) const;

    // Asks the window to close, as a window manager's close button does: a WM_PROTOCOLS client
    // message carrying WM_DELETE_WINDOW.
    bool requestClose(quint32 window) const;

private:
    _XDisplay *display = nullptr;
};
