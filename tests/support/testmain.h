#pragma once

#include "virtualport.h"
#include "windowstart.h"

#include <QApplication>
#include <QtTest>

// QTEST_MAIN for tests of the window: runs the test object under a QApplication started as
// windowstart.h describes.
#define ZEMRA_TEST_MAIN_WIDGETS(TestObject)                                                        \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        ZEMRA_TEST_RUN_WITH_WIDGETS(TestObject);                                                   \
    }

// The same for tests that use VirtualSerialPort: first enters the private mount namespace,
// while the process still has one thread.
#define ZEMRA_TEST_MAIN_PRIVATE_PORTS(TestObject)                                                  \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        zemra_test::enterPrivatePortNamespace();                                                   \
        ZEMRA_TEST_RUN_WITH_WIDGETS(TestObject);                                                   \
    }

// The body both share; a macro, so that the source path is the test's own file.
#define ZEMRA_TEST_RUN_WITH_WIDGETS(TestObject)                                                    \
    zemra_test::prepareWindowToolkit(zemra_test::Dpi::Fixed96);                                    \
    QApplication app(argc, argv);                                                                  \
    TestObject tc;                                                                                 \
    QTEST_SET_MAIN_SOURCE_PATH                                                                     \
    return QTest::qExec(&tc, argc, argv)
