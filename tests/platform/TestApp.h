#pragma once
#include <QGuiApplication>

// The one application object of the platform suite, made on first use (offscreen).
inline QGuiApplication& testApp()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: tearing Qt down during static destruction is not safe.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}
