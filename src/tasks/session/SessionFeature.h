#pragma once
#include <memory>
#include <string>

#include <QObject>
#include <QTimer>

#include "TaskSession.h"

namespace brindle {

class TaskList;

// What keeping the task list asks of the main window.
class SessionView {
public:
    virtual ~SessionView() = default;
    // The message dialog with OK and Cancel; true for OK.
    virtual bool ask(const std::string& text) = 0;
    virtual void showMessage(const std::string& text) = 0;
    virtual bool converting() = 0;
    virtual bool mergeOn() = 0;
    virtual void setMergeOn(bool on) = 0;
    // The file the running batch writes for `task`; "" when none.
    virtual std::string outputFileOf(const TDVDItem& task) = 0;
    // A download under way for `task`; an empty target when none runs.
    virtual session::SessionDownload downloadOf(const TDVDItem& task) = 0;
    virtual bool resumeDownload(const TaskPtr& task, const session::SessionDownload& download) = 0;
    // Tasks were put back: the list, its buttons and the settings dialog follow.
    virtual void tasksRestored() = 0;
    virtual void startBatch() = 0;
};

// The task list kept across a crash: the list is saved to the session store whenever it changed
// (looked at every SaveIntervalMs, so a burst of changes makes one write), and the next start
// offers a list that a crash, a kill or a power loss left behind. A clean exit forgets it.
//
// Owned by the program's entry beside the main window; user-interface thread only. It borrows
// the task list and the view, which outlive it.
class SessionFeature : public QObject {
    Q_OBJECT
public:
    static constexpr int SaveIntervalMs = 200;
    static constexpr const char* RestoreQuestion = "Restore the last task list?";
    static std::string sourcesGoneText(const std::vector<std::string>& names);
    static std::string unreadableText(const std::string& why);

    SessionFeature(TaskList& tasks, SessionView& view, session::SessionStore store);
    ~SessionFeature() override;

    // At start: offers what the last run left (and sets aside a file it cannot read), then
    // keeps the list from here on.
    void start();
    // The state now, written if it changed.
    void saveNow();
    // The program ends by the user's choice: nothing is left to restore.
    void cleanExit();
    // The program is stopped from outside (a signal): the list as it is now stays to be offered,
    // written now and again by a later call; the timer writes no more. A start() under way or
    // still to come leaves the last run's list as it found it.
    void interruptedExit();

    session::SessionStore& store() { return store_; }
    session::TaskSession snapshot();

private:
    void restore(session::TaskSession& saved);

    TaskList& tasks_;
    SessionView& view_;
    session::SessionStore store_;
    QTimer timer_;
    bool keeping_ = false;
    bool interrupted_ = false;
};

} // namespace brindle
