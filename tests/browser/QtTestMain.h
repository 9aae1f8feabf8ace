#pragma once
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

// Runs a QtTest class with a private settings folder and runtime folder, so that tests never see
// or change the user's own settings.
#define TESSALY_QTEST_MAIN(TestClass)                                     \
    int main(int argc, char** argv) {                                     \
        QTemporaryDir home;                                               \
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());     \
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());                 \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))               \
            qputenv("QT_QPA_PLATFORM", "offscreen");                      \
        QApplication app(argc, argv);                                     \
        QCoreApplication::setOrganizationName("Corvane Media Solutions"); \
        QCoreApplication::setApplicationName("Tessaly");                  \
        TestClass test;                                                   \
        return QTest::qExec(&test, argc, argv);                           \
    }
