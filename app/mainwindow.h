#pragma once

#include "app/countertext.h"
#include "device/frames.h"
#include "link/link_com.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>

struct MainWindowForm;

// Operating mode of the window: which page is shown and whether the poll timer runs.
enum Mode : qint32
{
    ConfigurationMode = 0,
    WorkMode = 1,
};

// The one window of the program: the connection panel, the two modes, the settings write
// and the poll cycle. User actions arrive as slots bound by object name.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Connects to a port by name ("ttyUSB0" or a device path) with the line set in the panel,
    // as "Подключить" does for the port of the selected row; does nothing while connected.
    // True when the port opened.
    bool connectPort(const QString &portName);

public slots:
    void SensUpd();

private slots:
    void on_ComDeviceRefresh_Btn_clicked();
    void on_ComDeviceDisConnect_Btn_clicked();
    void on_ConfigMode_Btn_clicked();
    void on_WorkMode_Btn_clicked();
    void on_DeviceAddress_SpnBx_valueChanged(int arg1);
    void on_ComSpeed_SpnBx_valueChanged(int arg1);
    void on_Parity_CmbBx_currentIndexChanged(int index);
    void on_StopBits_CmbBx_currentIndexChanged(int index);
    void on_Settings_Set_Btn_clicked();
    void on_RefSearchStart_Btn_clicked();
    void on_UpdInterval_SpnBx_valueChanged(int arg1);
    void on_DeviceSel_CmbBx_currentIndexChanged(int index);
    void on_ClrPacketCntrs_Btn_clicked();
    void on_AutoSettings_ChkBx_stateChanged(int arg1);

private:
    // Connection panel
    void applyLineParameters();
    void completeConnect(bool opened);
    void lineAutoFill();
    void portLost();

    // Modes and poll cycle
    void setMode(Mode newMode);
    void enterMode(Mode newMode);
    void confirmSettingsWrite();
    void pollStep();
    void handleAwaitedAnswer();
    void handleAnswer(PollRequest request, const quint8 *pdu, int length);
    void showCounters();

    std::unique_ptr<MainWindowForm> form;
    link_com link;
    QTimer pollTimer;
    Mode mode = ConfigurationMode;
    qint32 packetCount = 0;
    qint32 errorCount = 0;
    bool settingsApplied = false;
    PollRequest lastRequest = NoRequest;
    PollRequest nextRequest = NoRequest;
    bool settingsWritePending = false;
    // The poll keeps its ticks through a stall: a timeout that fell due while the step before
    // still ran is skipped, and a step whose read ran to within half an interval of the next
    // tick holds its request (lastRequest, not yet sent) for the tick after.
    bool skipNextTimeout = false;
    bool requestHeld = false;
    // The address and speed of the last write, as they were when "Записать" was pressed:
    // auto-fill follows the device to these after a confirmed write.
    int writtenAddress = 1;
    int writtenSpeedIndex = 0;

    // What a poll step shows, made once: a step whose values did not change builds no text.
    CounterText packetText{tr("Всего пакетов: %1")};
    CounterText errorText{tr("Из них с ошибкой: %1")};
    const QString refMarkCapturedText = tr("Нуль метка захвачена");
    const QString refMarkNotCapturedText = tr("Нуль метка не захвачена");
};
