#include "Application.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <iostream>
#include <memory>
#include <string_view>

#include "BoundedFile.h"
#include "Engine.h"
#include "MainSessionView.h"
#include "OpenedFiles.h"
#include "ProgramFolder.h"
#include "SingleInstance.h"
#include "SkinWindow.h"
#include "StopSignals.h"
#include "TBrindle.h"
#include "TForm_Tips.h"
#include "TLOGO_FLASH.h"
#include "TVelButton.h"
#include "WebRelay.h"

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

// SIGINT, SIGTERM and SIGHUP end the program the ordinary way, so a session logout, a closed
// terminal or Ctrl+C still stops the engine, removes unfinished outputs and clears the work
// files; the program then ends with 128 + the signal's number. The signal may come while a
// dialog's loop runs inside a handler (the question at a batch's end, the exit question): every
// loop is left, an open question counting as declined, and the window is closed only once the
// handlers have returned, never under one that still runs.
void exitOnSignals(QObject& owner, SessionFeature& session)
{
    if (!StopSignals::install())
        return;
    auto* notifier = new QSocketNotifier(StopSignals::descriptor(), QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &owner, [&session, notifier] {
        const int sig = StopSignals::received();
        if (sig == 0)
            return;
        notifier->setEnabled(false);
        trace(QStringLiteral("signal %1").arg(sig));
        // A logout or shutdown is no choice of the user's: the list stays to be offered.
        session.interruptedExit();
        QCoreApplication::exit(stopExitStatus(sig));
    });
}

// The files and folders named on the command line (what the desktop's "Open with" passes):
// paths, or file addresses; options are not names, except after "--".
QStringList openedOnCommandLine(const QStringList& arguments)
{
    QStringList out;
    bool options = true;
    for (const QString& a : arguments.mid(1)) {
        if (options && a == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && a.startsWith('-'))
            continue;
        const QUrl url(a);
        out << (url.isLocalFile() ? url.toLocalFile() : a);
    }
    return out;
}

// Scripted runs: every message dialog is traced and answered at once. Messages get OK, the
// restore question what BRINDLE_ANSWER says ("ok" or not), every other question Cancel, or
// no answer at all when BRINDLE_HOLD_QUESTIONS is set (a run that stops the program under one).
void answerDialogs()
{
    const bool hold = !qEnvironmentVariableIsEmpty("BRINDLE_HOLD_QUESTIONS");
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    auto answered = std::make_shared<QPointer<TForm_Tips>>();
    QObject::connect(timer, &QTimer::timeout, qApp, [answered, hold] {
        auto* tips = qobject_cast<TForm_Tips*>(QApplication::activeModalWidget());
        if (!tips || !tips->isVisible()) {
            *answered = nullptr;
            return;
        }
        if (*answered == tips)
            return; // closing
        *answered = tips;
        const QString text = tips->Text();
        trace((tips->Mode() == 0 ? QStringLiteral("message ") : QStringLiteral("question ")) + text);
        const bool restore = text == QLatin1String(SessionFeature::RestoreQuestion);
        if (hold && tips->Mode() != 0 && !restore)
            return;
        const bool ok = tips->Mode() == 0 || (restore && qEnvironmentVariable("BRINDLE_ANSWER") == QLatin1String("ok"));
        emit(ok ? tips->OkButton() : tips->CancelButton())->OnClick();
    });
    timer->start();
}

const char* const HelpText =
    "Usage: brindle [FILE-or-FOLDER...]\n"
    "\n"
    "Opens the converter's window and adds the files to its task list, as \"Add Video\" adds them;\n"
    "a folder stands for the video and audio files directly in it. When the program already runs,\n"
    "the files go to its window. brindle-cli converts from a terminal.\n"
    "\n"
    "  -h, --help   show this help and end\n"
    "  --version    show the version and the media libraries' versions and end\n";

// --help and --version are answered before any window or display is needed; true when one was.
bool answeredCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--")
            break;
        if (a == "-h" || a == "--help") {
            std::cout << HelpText;
            return true;
        }
        if (a == "--version") {
            std::cout << "brindle (" << ProgramName << ") " << ProgramVersion << "\n" << engine::libraryVersions();
            return true;
        }
    }
    return false;
}

} // namespace

int runApplication(int argc, char** argv)
{
    if (answeredCommandLine(argc, argv))
        return 0;
    download::prepareWebEngine(); // the link window's browser takes its switches before the application starts
    QApplication app(argc, argv);
    app.setApplicationName(QString::fromLatin1(TBrindle::Caption));
    app.setApplicationDisplayName(QString::fromLatin1(TBrindle::Caption));
    app.setDesktopFileName(QStringLiteral("brindle"));

    if (tracing())
        setApplicationErrorHandler([](const QString& text) { trace("error " + text); });

    SingleInstance single;
    const QStringList opened = openedOnCommandLine(app.arguments());
    single.setFilesToHand(opened);
    if (single.start() == SingleInstance::Role::Secondary) {
        if (single.handedOver())
            return 0;
        // Files that reach no window must not vanish without a word.
        const QString why = single.handOverFailure();
        std::cerr << "brindle: " << why.toLocal8Bit().constData() << "\n";
        trace("message " + why);
        if (!tracing())
            QMessageBox::warning(nullptr, QString::fromLatin1(TBrindle::Caption), why);
        return 1;
    }

    TBrindle main;
    // A start-up failure shows its message, then the program ends.
    auto failed = [&main](const QString& text) {
        trace("failure " + text);
        TForm_Tips* tips = main.messageDialog();
        if (tracing())
            QTimer::singleShot(0, tips, [tips] { emit tips->OkButton()->OnClick(); });
        main.message(text, 0);
        return 1;
    };
    const StartupFailure failure = main.create();
    if (failure != StartupFailure::None)
        return failed(QString::fromLatin1(startupMessage(failure)));
    OpenedFiles openFiles(main);
    if (tracing())
        openFiles.setAddedHook([](const AddFilesResult& r) {
            for (const std::string& f : r.added)
                trace(QStringLiteral("added ") + QString::fromStdString(f));
        });
    openFiles.open(single.filesToHand()); // made absolute there
    QObject::connect(&single, &SingleInstance::filesHanded, &openFiles, &OpenedFiles::open);
    QObject::connect(&single, &SingleInstance::activateRequested, &main, [&main] {
        trace(QStringLiteral("activated"));
        // During the splash the window is not up yet; it comes to the front when it shows.
        if (!main.firstShowPending())
            main.bringForward();
    });
    QObject::connect(&main, &TBrindle::firstShown, &main, [] { trace(QStringLiteral("shown")); });
    MainSessionView sessionView(main);
    SessionFeature session(main.tasks(), sessionView, session::SessionStore(session::defaultSessionFolder()));
    if (main.conversion())
        QObject::connect(main.conversion(), &ConversionFeature::batchEnded, &main,
                         [] { trace(QStringLiteral("batch ended")); });
    exitOnSignals(main, session);
    if (tracing())
        answerDialogs();

    // The small windows, in the program's order; the ones other parts bring come in their places.
    main.createWaitWindow();
    main.createSettingsDialog();
    main.createNamePrompt();
    if (const std::string editorFailure = main.createEditor(); !editorFailure.empty())
        return failed(QString::fromStdString(editorFailure));
    main.createOptionsDialog();
    main.createAboutWindow();
    main.createHelpCenter();
    main.createSourceInformation();
    main.createMessageDialog();
    {
        TLOGO_FLASH splash;
        splash.exec();
    }
    if (const int sig = StopSignals::received()) // during the splash: the window never shows
        return stopExitStatus(sig);
    main.show();
    QTimer::singleShot(0, &main, [&main, &session] {
        // Settings files found unreadable while the window was made: the user hears which.
        if (const std::vector<SetAsideFile> aside = takeSetAsideFiles(); !aside.empty())
            main.message(QString::fromStdString(setAsideMessage(aside)), 0);
        session.start();
    });
    const int rc = app.exec();
    const int sig = StopSignals::received();
    if (sig) {
        session.interruptedExit(); // what the handlers changed since the signal
        main.close();
    } else {
        session.cleanExit();
    }
    trace(QStringLiteral("closed"));
    return sig ? stopExitStatus(sig) : rc;
}

} // namespace brindle
