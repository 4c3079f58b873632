/*
 * Questions about another program's windows are answered over a separate X connection that the
 * probe opens in its constructor and closes in its destructor. Callers first get a window id from
 * findTopLevel and pass it to the other methods, which query the server afresh on each call and
 * keep nothing between calls. A window that has gone by then gives an empty, invalid or false
 * result, because the error handler installed by the constructor swallows the X error.
 */
#include "x11probe.h"

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window may vanish between two requests (the program under test closes it); such an error
// must fail a check, not end the test process as Xlib's default handler does.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// Position of the lowest set bit: 0xff0000 gives 16. A zero mask ends the loop at once and gives
// 0.
int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// The 32-bit items of a window property; empty when it is not set.
QVector<unsigned long> cardinals(Display *display, Window window, Atom property, Atom type)
{
    QVector<unsigned long> out;
    long offset = 0;
    for (;;) {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 4096, False, type, &actualType,
                               &actualFormat, &count, &remaining, &data) != Success)
            return {};
        // A property that is not set comes back with type None and format 0, so it ends here with
        // an empty list, as does one of another type.
        if (actualType != type || actualFormat != 32) {
            XFree(data);
            return out;
        }
        // Format 32 items arrive as longs, whatever the size of a long.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        // The mask drops the upper half of a 64-bit long, leaving the 32 bits that the property
        // holds.
        for (unsigned long i = 0; i < count; ++i)
            out.append(items[i] & 0xffffffffUL);
        XFree(data);
        // Offsets are in 32-bit units, the same as count for format 32. With 5000 items the first
        // round reads 4096 and the second starts at 4096 and reads the last 904.
        offset += long(count);
        if (remaining == 0)
            return out;
    }
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to WM_NAME, read as Latin-1, when the first is
// missing or of another type. Both strings are copied before Xlib's buffer is freed.
QString title(Display *display, Window window)
{
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &actualType,
                           &actualFormat, &count, &remaining, &data) == Success &&
        data) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
        if (actualType == utf8)
            return name;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const QString latin = QString::fromLatin1(name);
        XFree(name);
        return latin;
    }
    return QString();
}

} // namespace

X11Probe::X11Probe(const QString &name)
{
    // The handler is global to the process, not tied to this connection, and stays in place after
    // the probe is destroyed.
    XSetErrorHandler(ignoreError);
    // Stays null when the display cannot be opened. The other methods hand it to Xlib unchecked,
    // so check isOpen() before calling them.
    display = XOpenDisplay(name.toLocal8Bit().constData());
}

X11Probe::~X11Probe()
{
    if (display)
        XCloseDisplay(display);
}

quint32 X11Probe::findTopLevel(const QString &wanted) const
{
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    quint32 found = 0;
    // Only direct children of the root are compared, and the first match ends the search.
    // XQueryTree lists them from the bottom of the stack up, so of two equal titles the lower
    // window wins.
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && title(display, children[i]) == wanted)
            found = quint32(children[i]);
    }
    XFree(children);
    return found;
}

bool X11Probe::popupShown() const
{
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool shown = false;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        // The order matters: attributes is filled only when the call succeeds, so its fields are
        // read after that test.
        shown = XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.override_redirect;
    }
    XFree(children);
    return shown;
}

QSize X11Probe::size(quint32 window) const
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return QSize();
    return QSize(attributes.width, attributes.height);
}

X11Probe::SizeHints X11Probe::normalHints(quint32 window) const
{
    SizeHints out;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
        return out;
    // The flags say which fields the program really set, so a missing limit stays apart from a
    // limit of 0.
    if (hints.flags & PMinSize)
        out.minimum = QSize(hints.min_width, hints.min_height);
    if (hints.flags & PMaxSize)
        out.maximum = QSize(hints.max_width, hints.max_height);
    return out;
}

bool X11Probe::acceptsDeleteWindow(quint32 window) const
{
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom *protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count))
        return false;
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || protocols[i] == deleteWindow;
    XFree(protocols);
    return found;
}

QList<QSize> X11Probe::iconSizes(quint32 window) const
{
    // _NET_WM_ICON: width, height, then width * height ARGB pixels, image after image.
    const QVector<unsigned long> data =
        cardinals(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL);
    QList<QSize> sizes;
    // Each step skips the two size items and the pixels. A 16x16 image followed by a 32x32 one has
    // its sizes at 0 and 258, and the walk ends at 1284.
    for (int at = 0; at + 2 <= data.size();) {
        const QSize size(int(data[at]), int(data[at + 1]));
        sizes << size;
        at += 2 + size.width() * size.height();
    }
    return sizes;
}

QImage X11Probe::grab(quint32 window) const
{
    const QSize extent = size(window);
    // Also covers a window that has vanished, since size() then returns an invalid QSize.
    if (extent.isEmpty())
        return QImage();
    XImage *shot = XGetImage(display, window, 0, 0, unsigned(extent.width()),
                             unsigned(extent.height()), AllPlanes, ZPixmap);
    if (!shot)
        return QImage();
    const int redShift = shiftOf(shot->red_mask);
    const int greenShift = shiftOf(shot->green_mask);
    const int blueShift = shiftOf(shot->blue_mask);
    // Scales a colour field of any width to 0..255. With mask 0xf800 and shift 11, top is 31, so a
    // field of 16 becomes 16 * 255 / 31 = 131. An empty mask gives 0 rather than a division by
    // zero.
    const auto channel = [](unsigned long pixel, unsigned long mask, int shift) {
        const unsigned long top = mask >> shift;
        return top ? int(((pixel & mask) >> shift) * 255 / top) : 0;
    };
    QImage image(extent, QImage::Format_RGB32);
    for (int y = 0; y < extent.height(); ++y)
        for (int x = 0; x < extent.width(); ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            image.setPixel(x, y,
                           qRgb(channel(pixel, shot->red_mask, redShift),
                                channel(pixel, shot->green_mask, greenShift),
                                channel(pixel, shot->blue_mask, blueShift)));
        }
    XDestroyImage(shot);
    return image;
}

bool X11Probe::requestClose(quint32 window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. A true result does not mean that the window exists or will close.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    // No reply is awaited here, so without the flush the request could sit in Xlib's buffer until
    // a later call.
    XFlush(display);
    return sent;
}
