// The connection panel: port list, connect and disconnect, line parameters, auto-fill,
// device model, poll interval and counter reset.

#include "app/mainwindow.h"

#include "app/mainwindowform.h"

#include <limits>

namespace {
constexpr int MaxPortRow = std::numeric_limits<quint8>::max();
}

void MainWindow::on_ComDeviceRefresh_Btn_clicked()
{
    // Rows of the list and the link's cached ports come from the same enumeration, so row i
    // opens port i. An open port stays open.
    const QStringList ports = link.listPorts();
    form->ComDeviceList_CmbBx->clear();
    if (ports.isEmpty())
        form->ComDeviceList_CmbBx->addItem(tr("Устройства не найдены"));
    else
        form->ComDeviceList_CmbBx->addItems(ports);
}

void MainWindow::on_ComDeviceDisConnect_Btn_clicked()
{
    if (link.closed) {
        // With no port found (or no row selected) there is nothing to open: the placeholder
        // row is not a port. Rows beyond the link's 8-bit index would open another port.
        const int row = form->ComDeviceList_CmbBx->currentIndex();
        const bool opened = row >= 0 && row < link.ports.size() && row <= MaxPortRow &&
                            link.openPort(static_cast<quint8>(row));
        completeConnect(opened);
    } else {
        link.closePort();
        form->ComDeviceDisConnect_Btn->setText(tr("Подключить"));
    }
}

bool MainWindow::connectPort(const QString &portName)
{
    if (!link.closed)
        return false;
    const bool opened = link.openPortNamed(portName);
    completeConnect(opened);
    return opened;
}

void MainWindow::completeConnect(bool opened)
{
    // The panel's line applies to a port that opened, and is kept for the next one if not.
    applyLineParameters();
    if (opened)
        form->ComDeviceDisConnect_Btn->setText(tr("Отключить"));
}

void MainWindow::portLost()
{
    // The link closed a port whose device has gone: the window shows the line as the user's
    // "Отключить" would leave it. The request sent last never reached a device, so no step
    // awaits its answer after the user connects again.
    form->ComDeviceDisConnect_Btn->setText(tr("Подключить"));
    lastRequest = NoRequest;
}

void MainWindow::on_DeviceAddress_SpnBx_valueChanged(int)
{
    if (!link.closed)
        applyLineParameters();
}

void MainWindow::on_ComSpeed_SpnBx_valueChanged(int)
{
    if (!link.closed)
        applyLineParameters();
}

void MainWindow::on_Parity_CmbBx_currentIndexChanged(int)
{
    if (!link.closed)
        applyLineParameters();
}

void MainWindow::on_StopBits_CmbBx_currentIndexChanged(int)
{
    if (!link.closed)
        applyLineParameters();
}

void MainWindow::on_UpdInterval_SpnBx_valueChanged(int arg1)
{
    // A running timer restarts with the new period; a stopped one only keeps it.
    pollTimer.setInterval(arg1);
}

void MainWindow::on_DeviceSel_CmbBx_currentIndexChanged(int index)
{
    // Only ЗЕМРА-А captures a reference mark; only the other model takes a sensor bit width.
    const bool modelA = index == ModelA;
    form->RefSearchStart_Btn->setEnabled(modelA);
    form->Show_RefIndex_Txt->setEnabled(modelA);
    form->Settings_SensBitness_SpnBx->setEnabled(!modelA);
}

void MainWindow::on_ClrPacketCntrs_Btn_clicked()
{
    // The labels catch up at the next poll step.
    packetCount = 0;
    errorCount = 0;
}

void MainWindow::on_AutoSettings_ChkBx_stateChanged(int arg1)
{
    if (arg1 != Qt::Unchecked)
        lineAutoFill();
}

void MainWindow::applyLineParameters()
{
    // A closed port keeps the values and uses them when it next opens.
    link.configure(static_cast<quint8>(form->DeviceAddress_SpnBx->value() & 0xFF),
                   form->ComSpeed_SpnBx->value(),
                   static_cast<quint8>(form->Parity_CmbBx->currentIndex()),
                   static_cast<quint8>(form->StopBits_CmbBx->currentIndex()));
}

void MainWindow::lineAutoFill()
{
    // Each change below re-applies the line through its slot while connected; the final
    // call applies the complete set in every case.
    if (mode == WorkMode && settingsApplied) {
        // Follow the device to the address and speed it confirmed.
        form->DeviceAddress_SpnBx->setValue(writtenAddress);
        if (const auto baud = speedBaud(writtenSpeedIndex))
            form->ComSpeed_SpnBx->setValue(*baud);
    } else {
        form->DeviceAddress_SpnBx->setValue(1);
        form->ComSpeed_SpnBx->setValue(9600);
    }
    form->Parity_CmbBx->setCurrentIndex(0);   // no parity
    form->StopBits_CmbBx->setCurrentIndex(1); // two stop bits
    applyLineParameters();
}
