#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DvdController.h"

class QMenu;
class QWidget;

namespace brindle {

class TForm_Set;
class TForm_loaddvd;
class TForm_loaddvdprogress;
class TForm_option;
class TVelButton;
class WindowShell;
namespace conversion {
class Runner;
}

// The DVD source of the main window: the DVD source menu (drives, a folder, an image), the Add
// DVD button, the load-mode and progress windows, and the runner's DVD reads. It is the DVD
// controller's view over the shell.
//
// Owned by the main window; user-interface thread only. It borrows what it is given, which
// outlives it, and owns its two windows (children of the dialog parent) and the controller.
class DvdFeature final : public dvd::DvdLoadView {
public:
    struct Controls {
        TVelButton* addButton = nullptr; // its enabled state gates every load
        TVelButton* clearButton = nullptr;
        TVelButton* runButton = nullptr;
        QMenu* sourceMenu = nullptr;
        QWidget* dialogParent = nullptr;
    };
    static constexpr const char* NoDvdDeviceText = "No DVD Device found";
    static constexpr const char* SelectDvdDeviceText = "Select DVD Device";
    static constexpr const char* OpenFolderText = "Open DVD Folder...";
    static constexpr const char* OpenImageText = "Open DVD Image...";

    // The title placeholder is the skin's "thumb_dvd.png".
    DvdFeature(WindowShell& shell, TaskList& tasks, const ProfileList& profiles, Settings& settings, Controls controls);
    ~DvdFeature() override;

    dvd::DvdController& controller() { return *dvd_; }
    void connectRunner(conversion::Runner& runner);
    void setSettingsDialog(TForm_Set* dialog) { settingsDialog_ = dialog; }
    void setOptionsDialog(TForm_option* dialog);
    void setStopPreviewHook(std::function<void()> hook) { stopPreview_ = std::move(hook); }
    // Replace the folder and image dialogs (scripted runs); empty restores the real ones.
    void setSourceChooser(std::function<std::optional<std::string>(bool image)> chooser)
    {
        chooser_ = std::move(chooser);
    }

    // The drives with a mounted disc, listed again into the source menu.
    void fillSourceMenu();
    const std::vector<std::string>& drives() const { return drives_; }
    const std::string& dvdRoot() const { return root_; }
    void setDvdRoot(const std::string& root) { root_ = root; }

    // ADD_DVD and the empty list's card: the chosen drive, else the first that holds a disc,
    // else the folder dialog.
    void addClicked();
    // A folder or an image given, or picked in its dialog (the load then follows the pick).
    bool loadFolder(const std::optional<std::string>& path = std::nullopt);
    bool loadImage(const std::optional<std::string>& path = std::nullopt);
    bool load(const std::string& source);

    TForm_loaddvd* loadDialog() const { return loadDialog_; }
    TForm_loaddvdprogress* progressWindow() const { return progress_; }

    // DvdLoadView
    void showMessage(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    bool askLoadMode() override;
    void holdControls() override;
    void releaseControls() override;
    void setBusyCursor(bool on) override;
    void showWaitWindow() override;
    void closeWaitWindow() override;
    void showProgress(int maximum) override;
    void setProgress(int value, const std::string& text) override;
    void showInformationPhase() override;
    void closeProgress() override;
    bool progressCancelled() override;
    void processEvents() override;
    void repaintList() override;
    void hideEmptyListPicture() override;
    void stopPreview() override;
    void loadFinished() override;
    void showTitleStreams(const TitleStreamChoices& streams) override;
    Bitmap placeholder() override { return placeholder_; }

private:
    // The folder or image dialog, shown without waiting for it.
    bool askSource(bool image);

    WindowShell& shell_;
    TaskList& tasks_;
    const ProfileList& profiles_;
    Settings& settings_;
    Controls controls_;
    Bitmap placeholder_;
    std::unique_ptr<dvd::DvdController> dvd_;
    TForm_loaddvd* loadDialog_ = nullptr;
    TForm_loaddvdprogress* progress_ = nullptr;
    TForm_Set* settingsDialog_ = nullptr;
    TForm_option* optionsDialog_ = nullptr;
    std::function<void()> stopPreview_;
    std::function<std::optional<std::string>(bool)> chooser_;
    std::vector<std::string> drives_;
    std::string root_;
    int progressMax_ = 1;
};

} // namespace brindle
