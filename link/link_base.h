#pragma once

#include <QStringList>
#include <QtGlobal>

// The program's way to the device: lists, opens, configures and closes a line, frames
// Modbus RTU requests and checks the answers. Knows nothing of the device's registers.
class link_base
{
public:
    virtual ~link_base() = default;

    virtual bool openPort(quint8 index) = 0;
    virtual bool closePort() = 0;
    virtual QStringList listPorts() = 0;
    virtual void configure(quint8 address, qint32 baudRate, quint8 parityIndex,
                           quint8 stopBitsIndex) = 0;
    virtual bool sendPdu(const quint8 *pdu, quint32 length) = 0;
    virtual int receivePdu(quint8 *pdu) = 0;
    // Drops whatever input is waiting: answers to earlier requests that nobody will read.
    virtual void discardInput() = 0;

    // 1 while no port is open, 0 while one is; read directly by the owner.
    qint32 closed = 1;

protected:
    link_base() = default;
    link_base(const link_base &) = delete;
    link_base &operator=(const link_base &) = delete;
};
