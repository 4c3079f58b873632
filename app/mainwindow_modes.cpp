// The two operating modes, the settings write with its confirmation, and the poll cycle.

#include "app/mainwindow.h"

#include "app/mainwindowform.h"
#include "device/poll_decision.h"

#include <QLCDNumber>
#include <QMessageBox>

#include <array>
#include <utility>

namespace {

constexpr int ConfigurationPage = 0;
constexpr int WorkPage = 1;
// The device answers a settings write well within this; the confirmation reads it then.
constexpr int SettingsConfirmDelayMs = 100;

// display() formats the number and repaints all 40 digits even when the value is the one
// shown; a display that starts empty shows 0 as display(0) would.
void showOnLcd(QLCDNumber *lcd, int value)
{
    if (lcd->intValue() != value)
        lcd->display(value);
}

} // namespace

void MainWindow::setMode(Mode newMode)
{
    if (newMode == mode)
        return;
    enterMode(newMode);
}

void MainWindow::enterMode(Mode newMode)
{
    mode = newMode;
    if (form->AutoSettings_ChkBx->isChecked())
        lineAutoFill();
    if (mode == ConfigurationMode) {
        form->MainFrame_StcWdg->setCurrentIndex(ConfigurationPage);
        pollTimer.stop();
    } else {
        form->MainFrame_StcWdg->setCurrentIndex(WorkPage);
        skipNextTimeout = false;
        pollTimer.start(form->UpdInterval_SpnBx->value());
    }
}

void MainWindow::on_ConfigMode_Btn_clicked()
{
    setMode(ConfigurationMode);
}

void MainWindow::on_WorkMode_Btn_clicked()
{
    setMode(WorkMode);
}

void MainWindow::on_Settings_Set_Btn_clicked()
{
    settingsApplied = false;
    // What the device is told now is what auto-fill follows after "Успех", whatever the
    // page shows by then.
    writtenAddress = form->Settings_DevAddr_SpnBx->value();
    writtenSpeedIndex = form->Settings_Baudrate_CmbBx->currentIndex();
    const Pdu pdu = settingsPdu(form->DeviceSel_CmbBx->currentIndex(), writtenSpeedIndex,
                                writtenAddress, form->Settings_SensBitness_SpnBx->value());
    settingsWritePending = true;
    // Input waiting now answers earlier poll requests: the confirmation must read the write's
    // own answer alone, and no poll step awaits the dropped one any more. The answer to the
    // last poll request may still be on its way (behind a USB adapter, up to the adapter's
    // latency after the device sent it): it is let in whole, within the answer limit, and
    // dropped with the rest.
    if (lastRequest != NoRequest && !requestHeld) {
        std::array<quint8, link_com::MaxPdu> late{};
        link.receivePdu(late.data());
    }
    link.discardInput();
    lastRequest = NoRequest;
    requestHeld = false;
    // Sent to the device's current address; the new one travels in the data. A closed port
    // sends nothing, and the confirmation then reports the write as not set.
    link.sendPdu(pdu.data(), static_cast<quint32>(pdu.size));
    pollTimer.start(SettingsConfirmDelayMs);
}

void MainWindow::on_RefSearchStart_Btn_clicked()
{
    // Sent by the next poll step in place of its usual choice.
    if (form->DeviceSel_CmbBx->currentIndex() == ModelA)
        nextRequest = StartRefSearch;
}

void MainWindow::SensUpd()
{
    // With no port open the step waits; a pending confirmation stays pending.
    if (link.closed)
        return;
    if (settingsWritePending)
        confirmSettingsWrite();
    else
        pollStep();
}

void MainWindow::confirmSettingsWrite()
{
    // The timer stops before a box opens, so no poll step runs while it is shown.
    pollTimer.stop();
    settingsWritePending = false;

    std::array<quint8, link_com::MaxPdu> pdu{};
    const int length = link.receivePdu(pdu.data());
    if (length > 0 &&
        answerAccepted(AnswerKind::SettingsWrite, pdu.data(), static_cast<std::size_t>(length))) {
        QMessageBox::information(this, tr("Ок"), tr("Успех"), QMessageBox::Ok,
                                 QMessageBox::NoButton);
        settingsApplied = true;
    } else {
        QMessageBox::warning(this, tr("Ошибка"), tr("Настройки не установлены"), QMessageBox::Ok,
                             QMessageBox::NoButton);
    }
    // Work mode was entered while the confirmation was pending (a write with no port open,
    // then "Работа"): it polls once the box is closed.
    if (mode == WorkMode) {
        skipNextTimeout = false;
        pollTimer.start(form->UpdInterval_SpnBx->value());
    }
}

void MainWindow::pollStep()
{
    // A timeout that fell due while the step before still ran is a tick that has passed: the
    // poll goes on at the next one rather than sending at once.
    if (std::exchange(skipNextTimeout, false))
        return;
    // A held request goes now, with nothing awaited before it.
    if (!std::exchange(requestHeld, false)) {
        handleAwaitedAnswer();
        // The read waited to within half an interval of the next tick, or past it (the device
        // was late): the request goes at the tick after, so that the device has its interval,
        // and an answer still on its way comes before the request, to be dropped rather than
        // taken for its answer. The counters show the step with its request.
        requestHeld = pollTimer.isActive() && pollTimer.remainingTime() < pollTimer.interval() / 2;
        if (requestHeld) {
            skipNextTimeout = true;
            return;
        }
    }
    // What the port still holds answers an earlier request: dropped, and counted by the link.
    link.dropLateInput();
    const Pdu request = pollRequestPdu(lastRequest);
    link.sendPdu(request.data(), static_cast<quint32>(request.size));
    ++packetCount;
    skipNextTimeout = pollTimer.isActive() && pollTimer.remainingTime() == 0;
    showCounters();
}

void MainWindow::handleAwaitedAnswer()
{
    AnswerOutcome outcome = AnswerOutcome::NotAwaited;
    if (lastRequest != NoRequest) {
        // What came after the request of the step before, within the answer limit.
        std::array<quint8, link_com::MaxPdu> pdu{};
        const int length = link.receivePdu(pdu.data());
        if (length == 0) {
            ++errorCount;
            outcome = AnswerOutcome::Missing;
        } else {
            handleAnswer(lastRequest, pdu.data(), length);
            outcome = AnswerOutcome::Framed;
        }
    }
    // The model is read now: a search asked for ЗЕМРА-А is not sent to another model.
    lastRequest =
        nextPollRequest(lastRequest, outcome, nextRequest, form->DeviceSel_CmbBx->currentIndex());
    nextRequest = NoRequest;
}

void MainWindow::showCounters()
{
    // The packet count changes at every step; the error count seldom, and its label, with
    // the relayout and repaint that a new text brings, is left alone while it stays.
    packetText.show(form->AllPacketCntr_Txt, packetCount);
    errorText.show(form->ErrorPacketCntr_Txt, errorCount);
}

void MainWindow::handleAnswer(PollRequest request, const quint8 *pdu, int length)
{
    if (!answerAccepted(request, pdu, static_cast<std::size_t>(length))) {
        ++errorCount; // exception answers included
        return;
    }
    // The model is read now, not when the request was sent.
    const int model = form->DeviceSel_CmbBx->currentIndex();
    switch (request) {
    case ReadCoordinates: {
        const Coordinates c = decodeCoordinates(model, pdu);
        showOnLcd(form->Show_Abs_LcdNmb, static_cast<int>(c.absolute));
        showOnLcd(form->Show_Otn_Lcd_Nmb, static_cast<int>(c.relative));
        showOnLcd(form->Show_Ref_Nmb, static_cast<int>(c.lastRefMark));
        break;
    }
    case ReadRefMarkState:
        // Texts made once: setText() of the text shown returns at once, with no copy.
        form->Show_RefIndex_Txt->setText(refMarkCaptured(pdu) ? refMarkCapturedText
                                                              : refMarkNotCapturedText);
        break;
    case StartRefSearch:
    case NoRequest:
        break;
    }
}
