#include "Application.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include "SingleInstance.h"
#include "SkinWindow.h"
#include "TBrindle.h"
#include "TForm_Tips.h"
#include "TLOGO_FLASH.h"
#include "TVelButton.h"

namespace brindle {

namespace {

void trace(const QString& line)
{
    const QString file = qEnvironmentVariable("BRINDLE_TRACE_FILE");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((line + "\n").toUtf8());
}

bool tracing() { return !qEnvironmentVariableIsEmpty("BRINDLE_TRACE_FILE"); }

// SIGTERM and SIGINT close the main window the ordinary way, so a session logout or a
// terminal's Ctrl+C still stops the engine and clears the work files.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void closeOnSignals(TBrindle& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
        notifier->setEnabled(false);
        window.close();
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromLatin1(TBrindle::Caption));
    app.setApplicationDisplayName(QString::fromLatin1(TBrindle::Caption));
    app.setDesktopFileName(QStringLiteral("brindle"));

    if (tracing())
        setApplicationErrorHandler([](const QString& text) { trace("error " + text); });

    SingleInstance single;
    if (single.start() == SingleInstance::Role::Secondary)
        return 0;

    TBrindle main;
    const StartupFailure failure = main.create();
    if (failure != StartupFailure::None) {
        const QString text = QString::fromLatin1(startupMessage(failure));
        trace("failure " + text);
        TForm_Tips* tips = main.messageDialog();
        if (tracing())
            QTimer::singleShot(0, tips, [tips] { emit tips->OkButton()->OnClick(); });
        main.message(text, 0);
        return 1;
    }
    QObject::connect(&single, &SingleInstance::activateRequested, &main, [&main] {
        trace(QStringLiteral("activated"));
        // During the splash the window is not up yet; it comes to the front when it shows.
        if (!main.firstShowPending())
            main.bringForward();
    });
    QObject::connect(&main, &TBrindle::firstShown, &main, [] { trace(QStringLiteral("shown")); });
    closeOnSignals(main);

    // The small windows, in the program's order; the ones other parts bring come in their places.
    main.createWaitWindow();
    main.createSettingsDialog();
    main.createNamePrompt();
    main.createOptionsDialog();
    main.createAboutWindow();
    main.createHelpCenter();
    main.createSourceInformation();
    main.createMessageDialog();
    {
        TLOGO_FLASH splash;
        splash.exec();
    }
    main.show();
    const int rc = app.exec();
    trace(QStringLiteral("closed"));
    return rc;
}

} // namespace brindle
