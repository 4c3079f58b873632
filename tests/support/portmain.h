#pragma once

#include "virtualport.h"

#include <QCoreApplication>
#include <QtTest>

// QTEST_GUILESS_MAIN for tests of the link that use VirtualSerialPort: first enters the private
// mount namespace, while the process still has one thread. (The window's tests have theirs in
// testmain.h.)
#define ZEMRA_TEST_GUILESS_MAIN_PRIVATE_PORTS(TestObject)                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        zemra_test::enterPrivatePortNamespace();                                                   \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
