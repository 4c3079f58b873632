#pragma once

#include "virtualport.h"

#include <QApplication>
#include <QtTest>

// QTEST_MAIN for tests that use VirtualSerialPort: enters the private mount namespace while
// the process still has one thread, then runs the test object under a QApplication (on the
// offscreen platform unless a display is set).
#define ZEMRA_TEST_MAIN_PRIVATE_PORTS(TestObject)                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        zemra_test::enterPrivatePortNamespace();                                                   \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&                                      \
            qEnvironmentVariableIsEmpty("DISPLAY") &&                                              \
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);                                         \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
