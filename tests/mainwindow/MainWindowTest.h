/*
 * Gives main-window tests a running application, a disposable program folder, an automatic answer
 * to modal dialogs, direct mouse input and ready-made tasks. ViewRig joins these into a task list
 * view on a bare host widget: a test fills the list, sends events to the view, then checks the log
 * that the hooks left behind. The application has to exist before a widget is built, which is why
 * the rig inherits from AppUser. The program folder is global state, so a scope object swaps it
 * and puts it back.
 */
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "ListPictures.h"
#include "ProgramFolder.h"
#include "QtTestSupport.h"
#include "TForm_Tips.h"
#include "TVelButton.h"
#include "TVelScrollBar.h"
#include "TaskListView.h"
#include "TestSupport.h"

namespace mwtest {

// Sound stays silent in tests.
inline QApplication& app()
{
    // A driver already named in the environment wins; the dummy one is set only when the variable
    // is unset or empty. This comes before qtApp() so that the application starts with the
    // variable in place.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    return testsupport::qtApp();
}

// Meant as a base class: bases are constructed before members, so a derived fixture can hold
// widgets as plain members and still have the application ready for them.
struct AppUser {
    AppUser() { app(); }
};

inline std::filesystem::path builtProgramFolder() { return BRINDLE_PROGRAM_DIR; }

// A program folder of its own for one test: the shipped catalogue and the rendered pictures of
// the build (linked, never written), an "OutputVideo" folder, and nothing else.
class ProgramFolderScope {
public:
    // The folder in force is remembered before the body replaces it, so scopes may be nested as
    // long as they end in reverse order.
    explicit ProgramFolderScope(bool withCatalogue = true) : saved_(brindle::programFolder())
    {
        namespace fs = std::filesystem;
        const fs::path built = builtProgramFolder();
        // With an error code passed, a file absent from the build does not throw; setup goes on
        // and the test folder simply lacks that file.
        std::error_code ec;
        if (withCatalogue)
            fs::copy_file(built / "format.dat", dir_.path() / "format.dat", ec);
        for (const char* picture : {"Load.gif", "App_date.dat"})
            fs::copy_file(built / picture, dir_.path() / picture, ec);
        // These are links rather than copies, so a write through them would land in the build's
        // own folders.
        for (const char* shared : {"Skin", "Format"})
            fs::create_directory_symlink(built / shared, dir_.path() / shared, ec);
        fs::create_directories(dir_.path() / "OutputVideo", ec);
        brindle::setProgramFolder(dir_.path());
    }
    // Members are destroyed after this body, so the old folder is back in force before the
    // temporary one goes away.
    ~ProgramFolderScope() { brindle::setProgramFolder(saved_); }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

private:
    testsupport::TempDir dir_;
    std::filesystem::path saved_;
};

// Answers the next message dialog that comes up modally: notes its text and mode, then clicks
// OK or Cancel. Must be armed before the call that shows the dialog.
class DialogAnswer {
public:
    // A modal dialog blocks its caller but runs its own event loop, and the timer fires inside
    // that loop. It polls every 10 ms and keeps running after a click, so later dialogs get the
    // same answer until this object is destroyed.
    void arm(bool ok)
    {
        ok_ = ok;
        texts.clear();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The cast gives null both when nothing is modal and when the modal widget is of
            // another type; either way the next tick looks again.
            auto* tips = qobject_cast<brindle::TForm_Tips*>(QApplication::activeModalWidget());
            if (!tips || !tips->isVisible())
                return;
            // Text and mode are noted before the click, since the click may end the dialog.
            texts.push_back(tips->Text().toStdString());
            modes.push_back(tips->Mode());
            brindle::TVelButton* b = ok_ ? tips->OkButton() : tips->CancelButton();
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        });
        timer_.start();
    }
    ~DialogAnswer() { timer_.stop(); }
    std::vector<std::string> texts;
    std::vector<int> modes;

private:
    bool ok_ = true;
    QTimer timer_;
};

// Mouse events straight to a widget, at its own coordinates.
inline void sendMove(QWidget* w, QPoint pos)
{
    // No button is held, so the widget sees a hover, not a drag. The global position is derived
    // from the local one to keep the two consistent.
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
inline void click(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mousePress(w, b, {}, pos);
    QTest::mouseRelease(w, b, {}, pos);
}

// A plain file task with two audio and two subtitle entries and a grey thumbnail.
inline brindle::TaskPtr fileTask(const std::string& name)
{
    // The source path does not exist on disk, so this task suits tests that never open it. Times
    // are in microseconds: 2000000 matches the text 00:00:02.
    brindle::TaskPtr t = brindle::TaskList::newTask();
    t->SourcePath = "/nowhere/" + name;
    t->OutputBase = name;
    t->OutExt = ".mp4";
    t->SrcFormat = "AVI";
    t->Ticked = true;
    t->StateText = "Ready";
    t->SrcWidth = t->InWidth = 320;
    t->SrcHeight = t->InHeight = 240;
    t->OutWidth = -1;
    t->OutHeight = -1;
    t->Duration = t->TrimEnd = 2000000;
    t->DurationText = "00:00:02";
    t->AudioList = {"English aac, 48000 Hz, stereo,1", "French ac3, 48000 Hz, 5.1,2"};
    t->SubtitleList = {"None", "English,3"};
    t->Thumbnail.allocate(130, 100, 24);
    // Equal bytes in all channels give the grey.
    std::fill(t->Thumbnail.data.begin(), t->Thumbnail.data.end(), uint8_t(90));
    return t;
}

// The list view alone on a window-sized host, with recording hooks.
struct ViewRig : AppUser {
    QWidget host;
    brindle::TaskList tasks;
    brindle::ListPictures pictures =
        brindle::ListPictures::load(QString::fromStdString((builtProgramFolder() / "Skin").string()));
    brindle::TVelScrollBar* bar = nullptr;
    brindle::TaskListView* view = nullptr;
    // The hooks read converting, runs and batchPaused at each call, so a test can change them at
    // any time after construction.
    bool converting = false;
    std::map<int, brindle::TaskListView::TaskRun> runs; // what the batch does with each row
    bool batchPaused = false;
    // Hook calls in the order they came, with any argument after a space, such as "pause 2".
    std::vector<std::string> calls;

    ViewRig()
    {
        host.resize(950, 599);
        bar = new brindle::TVelScrollBar(&host);
        bar->move(680, 72);
        view = new brindle::TaskListView(tasks, pictures, bar, &host, &host);
        view->move(0, 72);
        brindle::TaskListView::Hooks h;
        h.converting = [this] { return converting; };
        h.removed = [this] { calls.push_back("removed"); };
        // Unlike the other recording hooks, this one also does the work, so the view can be
        // checked against a list that really became empty.
        h.clearAll = [this] {
            calls.push_back("clear");
            tasks.clearAll();
        };
        h.clearEnabled = [this] { return !tasks.empty(); };
        h.openPlayer = [this] { calls.push_back("player"); };
        h.openEditor = [this] { calls.push_back("editor"); };
        // Rows without an entry in runs report None, so a test sets only the rows it cares about.
        h.taskRun = [this](int row) {
            const auto it = runs.find(row);
            return it == runs.end() ? brindle::TaskListView::TaskRun::None : it->second;
        };
        h.togglePause = [this](int row) { calls.push_back("pause " + std::to_string(row)); };
        h.cancelTask = [this](int row) { calls.push_back("cancel " + std::to_string(row)); };
        h.batchPaused = [this] { return batchPaused; };
        h.toggleBatchPause = [this] { calls.push_back("pause all"); };
        h.setPlayerDuration = [this](const brindle::TDVDItem&) { calls.push_back("duration"); };
        h.showSourceInfo = [this] { calls.push_back("info"); };
        h.revealFile = [this](const std::string& f) { calls.push_back("reveal " + f); };
        h.openFolder = [this](const std::string& f) { calls.push_back("folder " + f); };
        h.openUrl = [this](const std::string& u) { calls.push_back("url " + u); };
        h.copyText = [this](const std::string& t) { calls.push_back("copy " + t); };
        view->setHooks(std::move(h));
        host.show();
    }
    // Numbering restarts at clip0 on each call, and the view is repainted once, after the last
    // append.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            tasks.append(fileTask("clip" + std::to_string(i)));
        view->repaintList();
    }
    void scrollTo(int position) { bar->SetPosition(position); }
    // Matches a whole entry: "pause 2" is found, "pause" alone is not.
    bool called(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }
};

} // namespace mwtest
