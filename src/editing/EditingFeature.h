#pragma once
// Editing tasks, as the main window composes it: the editor window opened on the current task,
// and the frame hooks every conversion of an edited task gets from the runner.
#include <functional>
#include <memory>
#include <string>

#include <QObject>

class QWidget;

namespace brindle {

class TaskList;
struct TDVDItem;
namespace conversion {
class Runner;
}

namespace editing {

class TForm_edit;
class FrameSource;

// What the feature borrows from the main window.
struct EditingHost {
    // The message dialog: mode 0 OK only, 1 OK and Cancel; true for OK.
    std::function<bool(const std::string& text, int mode)> message;
    std::function<void()> repaintTasks;
};

// Owned by the main window; user-interface thread only. The editor window is a Qt child of
// `window`; the task list is borrowed and outlives the feature.
class EditingFeature : public QObject {
    Q_OBJECT
public:
    EditingFeature(TaskList& tasks, EditingHost host, QWidget* window);
    ~EditingFeature() override;

    // The editor's start-up check (the engine's libraries, the old-film clip): empty when fine,
    // else the message to show before the program ends.
    std::string startUpCheck();

    // Every conversion of an edited task gets its own copy of the task's values and its own
    // old-film overlay decoder, so tasks converting at once never share effect state.
    void connectRunner(conversion::Runner& runner);

    // The row's edit button and the row menu's " Edit": the current task, modally, centred on
    // the main window; in DVD mode only a title whose probe succeeded. The list is repainted after.
    void openEditor();

    // DVD titles open in the editor once the DVD subsystem gives it their pictures (a source made
    // on the title's memory input); until then the edit button leaves a title alone.
    using SourceFactory = std::function<std::unique_ptr<FrameSource>(const TDVDItem& task, bool dvdMode)>;
    void setDvdSourceFactory(SourceFactory factory);

    TForm_edit* window() const { return window_; }

private:
    TaskList& tasks_;
    EditingHost host_;
    TForm_edit* window_ = nullptr; // a Qt child of the main window
    bool dvdSource_ = false;
};

} // namespace editing
} // namespace brindle
