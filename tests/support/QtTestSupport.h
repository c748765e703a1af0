#pragma once
// Qt fixtures shared by the widget suites; only suites that link Qt Widgets include this.
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include "ProgramFolder.h"
#include "TestSupport.h"

namespace testsupport {

// One QApplication for the whole test program, on the offscreen platform unless told otherwise.
// Never destroyed: Qt's own statics (input devices) must not outlive it at exit.
inline QApplication& qtApp()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brindle_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Turns the event loop until `done` holds, returning as soon as it does; false once `ms` pass.
// `ms` only catches a hang: it is never the pace of a test. The loop sleeps until an event
// comes, and a short tick wakes it for conditions that change on other threads.
inline bool processUntil(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A test's wait on a condition: goes on as soon as it holds, fails the test with the
// condition's text when it has not held within `ms`.
#define WAIT_UNTIL(cond, ms)                                                                                           \
    ASSERT_TRUE(::testsupport::processUntil([&] { return static_cast<bool>(cond); }, (ms)))                            \
        << "still false after " << (ms) << " ms: " #cond

// A temporary program folder for one test, so nothing reads or writes the build's own.
class ProgramFolderScope {
public:
    ProgramFolderScope() : saved_(brindle::programFolder()), savedKind_(brindle::copyKind())
    {
        brindle::setProgramFolder(dir_.path());
    }
    ~ProgramFolderScope() { brindle::setProgramFolder(saved_, savedKind_); }
    const TempDir& dir() const { return dir_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    std::filesystem::path saved_;
    brindle::CopyKind savedKind_;
};

// Runs `action` once the event loop has shown the modal window. While the guard lives, a
// modal window still up after `guardMs` is closed, so a broken dialog fails its test instead
// of hanging the run.
class ModalGuard {
public:
    explicit ModalGuard(std::function<void()> action, int guardMs = 20000)
    {
        QTimer::singleShot(0, qApp, std::move(action));
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            fired_ = true;
            while (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        guard_.start(guardMs);
    }
    bool fired() const { return fired_; }

private:
    QTimer guard_;
    bool fired_ = false;
};

} // namespace testsupport
