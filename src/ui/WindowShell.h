#pragma once
#include <string>

namespace brindle {

// What every feature controller borrows from the main window: its message dialog, wait window,
// cursor, the list's repaint, and a hold on the other controls while the feature works. The main
// window implements it; a feature never sees the main window itself. User-interface thread only.
class WindowShell {
public:
    virtual ~WindowShell() = default;

    // The message dialog with OK only.
    virtual void showMessage(const std::string& text) = 0;
    // The message dialog with OK and Cancel; true for OK.
    virtual bool askOkCancel(const std::string& text) = 0;
    // Closes a question that waits for an answer, as declined (what it asked about is over).
    // A message shown while a question waits comes in a dialog of its own.
    virtual void withdrawQuestion() = 0;

    // Which controls stay usable while a feature holds the window: adding files leaves only the
    // labels, the hidden edit and the merge switch; converting also leaves minimise, exit, the
    // scroll bar, the run and stop buttons and the list. Each control's state is remembered and
    // given back by releaseControls().
    enum class Hold { AddingFiles, Converting };
    virtual void holdControls(Hold hold) = 0;
    virtual void releaseControls() = 0;

    virtual void setBusyCursor(bool on) = 0;
    virtual void showWaitWindow() = 0;
    virtual void closeWaitWindow() = 0;
    // Task fields changed (added, progress, done marks).
    virtual void repaintTasks() = 0;
    // The empty list's picture shown (no tasks) or hidden.
    virtual void showEmptyList(bool empty) = 0;
    // The format button, summary and bar for the current profile.
    virtual void showCurrentProfile() = 0;
};

} // namespace brindle
