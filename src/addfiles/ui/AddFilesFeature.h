#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "AddFiles.h"
#include "SettingsDialogLoad.h"

class QFileDialog;
class QMimeData;
class QWidget;

namespace brindle {

class TForm_Set;
class TVelButton;
class TVelButton_trun;
class WindowShell;

// Adding files to the list: the "Add Video" button, the empty list's card and files dropped on
// the list. It is the add-files flow's window: the flow's questions and waits go to the shell,
// and after an add the settings dialog is loaded with the current task.
//
// Owned by the main window; user-interface thread only. It borrows the task list, profile list,
// decoder and controls it is given, which outlive it.
class AddFilesFeature final : public AddFilesWindow {
public:
    struct Controls {
        TVelButton* addButton = nullptr; // its enabled state gates every add
        TVelButton_trun* mergeSwitch = nullptr;
        TVelButton* clearButton = nullptr;
        TVelButton* runButton = nullptr;
        QWidget* dialogParent = nullptr; // the open-file dialog's
    };

    AddFilesFeature(WindowShell& shell, TaskList& tasks, const ProfileList& profiles, engine::TFFDecoder& decoder,
                    Controls controls);
    ~AddFilesFeature() override;

    AddFilesController& controller() { return *adder_; }
    void setMusicPicture(const Bitmap& picture) { adder_->setMusicPicture(picture); }
    // The dialog the added tasks' values are loaded into; may be null.
    void setSettingsDialog(TForm_Set* dialog) { settingsDialog_ = dialog; }
    // The player's source after an add (the player comes with its own feature).
    void setPlayerSourceHook(std::function<void(const std::string&, int64_t)> hook) { playerSource_ = std::move(hook); }
    void setStopPreviewHook(std::function<void()> hook) { stopPreview_ = std::move(hook); }
    // Replaces the open-file dialog (scripted runs); empty restores the real one.
    void setFileChooser(std::function<std::optional<std::vector<std::string>>()> chooser)
    {
        fileChooser_ = std::move(chooser);
    }

    // The add button (and the empty list's card).
    void addClicked();
    // A drop is the add button with the files already chosen.
    AddFilesResult addDropped(const std::vector<std::string>& paths);
    // The existing local files of a drag, a folder giving the media files in it; empty when there
    // is nothing to take.
    static std::vector<std::string> droppedFiles(const QMimeData* mime);
    bool canAdd() const;

    const SettingsDialogLoad& lastSettingsLoad() const { return settingsLoad_; }

    // The Qt name filters of the open-file dialog for the adder's filter list.
    static QStringList nameFilters(const std::vector<FileFilter>& filters);
    // The open-file dialog as chooseFiles() shows it, with `selectedFilter` chosen.
    static std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const std::vector<FileFilter>& filters,
                                                       int selectedFilter);

    // AddFilesWindow
    bool confirm(const std::string& text) override;
    std::optional<std::vector<std::string>> chooseFiles(const std::vector<FileFilter>& filters,
                                                        int selectedFilter) override;
    void setWaitCursor(bool on) override;
    void disableControls() override;
    void restoreControls() override;
    void showWaitWindow() override;
    void closeWaitWindow() override;
    void processEvents() override;
    void enableMergeSwitch() override;
    void hideEmptyListPicture() override;
    void repaintList() override;
    void setPlayerSource(const std::string& path, int64_t duration) override;
    void stopPreview() override;
    void enableClearAndConvert() override;
    void loadSettingsDialog(const TDVDItem& current) override;

private:
    WindowShell& shell_;
    const ProfileList& profiles_;
    Controls controls_;
    std::unique_ptr<AddFilesController> adder_;
    TForm_Set* settingsDialog_ = nullptr;
    std::function<void(const std::string&, int64_t)> playerSource_;
    std::function<void()> stopPreview_;
    std::function<std::optional<std::vector<std::string>>()> fileChooser_;
    SettingsDialogLoad settingsLoad_;
};

} // namespace brindle
