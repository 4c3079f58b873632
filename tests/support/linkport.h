#pragma once

// The port behind a link_com, for the link's own tests: what the link set on it and what it
// holds. No program reaches it; the link is the port's only user.

#include "link/link_com.h"

#include <QSerialPort>

struct LinkPortProbe
{
    static QSerialPort &of(link_com &link) { return link.port; }
};

inline QSerialPort &portOf(link_com &link)
{
    return LinkPortProbe::of(link);
}
