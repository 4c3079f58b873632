#include "app/mainwindow.h"

#include "app/mainwindowform.h"

#include <QIcon>

namespace {
constexpr QSize WindowSize(640, 540);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), form(std::make_unique<MainWindowForm>())
{
    // The link starts closed and the timer inactive; the form leaves the work page current
    // and binds the slots by name as its last step.
    form->setupForm(this);

    // The first switch is carried out in full, whatever mode held before.
    enterMode(ConfigurationMode);

    connect(&pollTimer, &QTimer::timeout, this, &MainWindow::SensUpd);
    link.portLost = [this] { portLost(); };

    packetCount = 0;
    errorCount = 0;
    lastRequest = NoRequest;
    nextRequest = NoRequest;

    on_ComDeviceRefresh_Btn_clicked();

    // A missing icon.png is no error: the window simply has no icon from it.
    setWindowIcon(QIcon(QStringLiteral("icon.png")));
    setMinimumSize(WindowSize);
    setMaximumSize(WindowSize);

    // Model ЗЕМРА-А is selected at start; it has no sensor bit width to write.
    form->Settings_SensBitness_SpnBx->setEnabled(false);

    settingsApplied = false;
    settingsWritePending = false;
}

MainWindow::~MainWindow()
{
    // The record goes first; the timer, then the link (which closes an open port) follow
    // as members, and the base class deletes the widgets last.
    form.reset();
}
