#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "AddFilesFeature.h"
#include "ConversionFeature.h"
#include "DownloadEntry.h"
#include "DvdFeature.h"
#include "Desktop.h"
#include "FFDecoder.h"
#include "ListPictures.h"
#include "ProfileList.h"
#include "Settings.h"
#include "StartUp.h"
#include "TaskList.h"
#include "VendorLinks.h"
#include "WindowShell.h"

namespace brindle::editing {
class EditingFeature;
class PlayerFeature;
} // namespace brindle::editing

class QLineEdit;
class QMenu;
class QAction;
class QMimeData;

namespace brindle {

namespace conversion {
class Runner;
}
class OutputFolderBox;
class ProfileBar;
class ProfileChooser;
class ProfilePicker;
class ProfilePreview;
class TForm_Set;
class TForm_option;
class WatchFolderFeature;
class TaskListView;
class TForm_INFO;
class TForm_Tips;
class TForm_about;
class TForm_help;
class TForm_saveof;
class TForm_wait;
class TVelButton;
class TVelButton_trun;
class TVelImage;
class TVelLabel;
class TVelScrollBar;
class UpdateCheck;

// The main window: a borderless 950 x 599 window drawn from pictures. It holds the task list, the
// profile list, the controls and the small windows, and composes the features that work on them:
// each feature is a controller with its own view interface (adding files, conversion, the output
// folder, the profile chooser), made and connected in composeFeatures() and handed the dialogs in
// connectDialogs(). The window itself only lends them its shell (messages, wait window, cursor,
// the hold on its controls).
//
// Ownership: the window owns everything here — the task list (which owns its tasks), the
// profile list, the decoder used for probing, the features (the conversion feature owns the
// runner, whose engine threads only call the video hooks and post their events back to this
// thread) and, as Qt children, every control and small window. Everything is used on the
// user-interface thread.
class TBrindle : public QWidget, public WindowShell {
    Q_OBJECT
public:
    static constexpr int Width = 950;
    static constexpr int Height = 599;
    static constexpr int Opacity = 250;
    static constexpr const char* Caption = "Quillmoor Brindle";
    static constexpr const char* ExitQuestion = "Conversion in progress, are you sure exit?";
    static constexpr const char* NoDvdDeviceText = "No DVD Device found";
    static constexpr const char* SelectDvdDeviceText = "Select DVD Device";
    static constexpr const char* MergeSwitchText = "Merge into one file";

    // Top bar buttons, left to right, and the main menu's entries, in order.
    enum TopButton { Facebook, Twitter, CheckUpdate, Option, HelpCenter, Menu, Minimize, Exit, TopButtons };
    static const char* const TopHints[TopButtons];
    enum MainMenuEntry { ProductOverview, SupportViaEmail, SupportViaTwitter, CheckUpdateLog, About, MainMenuEntries };
    static const char* const MainMenuCaptions[MainMenuEntries];

    explicit TBrindle(QWidget* parent = nullptr);
    ~TBrindle() override;

    // The window's creation: engine, playback library, drives, task list, profiles, current
    // profile and output folder, in that order. Stops at the first failure and returns it; the
    // caller shows its message and ends.
    StartupFailure create();

    // The small windows, made in the program's fixed order by the entry. The message dialog
    // is made on first use when something needs it earlier (a start-up failure).
    void createWaitWindow();
    void createSettingsDialog();
    void createNamePrompt();
    void createOptionsDialog();
    void createAboutWindow();
    void createHelpCenter();
    void createSourceInformation();
    void createMessageDialog();
    // The editor and its start-up check: empty, or the message to show before the program ends.
    std::string createEditor();
    editing::EditingFeature* editing() const { return editing_.get(); }
    // Previewing: the player component and its window; null until create() made it.
    editing::PlayerFeature* player() const { return player_.get(); }
    TForm_Tips* messageDialog();
    TForm_wait* waitWindow() const { return wait_; }
    TForm_saveof* namePrompt() const { return saveof_; }
    TForm_about* aboutWindow() const { return about_; }
    TForm_help* helpCenter() const { return help_; }
    TForm_INFO* sourceInformation() const { return info_; }
    TForm_Set* settingsDialog() const { return set_; }
    TForm_option* optionsDialog() const { return option_; }
    ProfileChooser* chooser() const { return chooser_; }
    ProfilePicker* picker() const;

    // A message in the message dialog (mode 0, 1 or 2), centred on this window.
    bool message(const QString& text, int mode);

    TaskList& tasks() { return tasks_; }
    ProfileList& profiles() { return profiles_; }
    Settings& settings() { return settings_; }
    // The features; null until create() made them.
    ConversionFeature* conversion() const { return conversion_.get(); }
    AddFilesFeature* addFiles() const { return addFiles_.get(); }
    DvdFeature* dvd() const { return dvd_.get(); }
    download::DownloadFeature* downloads() const { return downloads_.get(); }
    // The update check; made once the options and message dialogs exist.
    UpdateCheck* updateCheck() const { return update_.get(); }
    conversion::Runner* runner() const { return conversion_ ? &conversion_->runner() : nullptr; }
    AddFilesController* adder() const { return addFiles_ ? &addFiles_->controller() : nullptr; }
    TaskListView* listView() const { return list_; }
    TVelScrollBar* scrollBar() const { return scroll_; }
    OutputFolderBox* outputFolder() const { return output_; }
    TVelImage* emptyListPicture() const { return logo_; }
    TVelButton* topButton(TopButton b) const { return top_[b]; }
    QMenu* mainMenu() const { return mainMenu_; }
    QMenu* dvdSourceMenu() const { return dvdMenu_; }
    QMenu* downloadsMenu() const { return downloadsMenu_; }
    TVelButton* runButton() const { return run_button; }
    TVelButton* cancelButton() const { return cancel_button; }
    TVelButton* clearButton() const { return Clear_button; }
    TVelButton* addVideoButton() const { return ADD_VIDEO; }
    TVelButton* downloadVideoButton() const { return DOWNLOAD_VIDEO; }
    TVelButton* addDvdButton() const { return ADD_DVD; }
    // The empty list's cards "Add Video", "Download Video" and "Add DVD".
    static constexpr int EmptyListCards = 3;
    TVelButton* emptyListCard(int i) const { return cards_[i]; }
    TVelButton* formatButton() const { return FORMAT_BUTTON; }
    TVelButton* settingsButton() const { return Set_button; }
    // The current profile's picture, bar and summary lines; null until create() loaded the profiles.
    ProfilePreview* profilePicture() const;
    // The after-conversion choice under the convert button; it opens the options dialog's menu.
    TVelButton* completionButton() const { return completionButton_; }
    TVelButton_trun* mergeSwitch() const { return Join_check; }
    ProfileBar* profileBar() const;
    TVelLabel* summaryLabel(int line) const;
    // The whole batch's remaining time in the top bar; hidden at rest.
    TVelLabel* batchLabel() const { return batchLabel_; }
    const QTimer& closeTimer() const { return Timer_close; }
    const VendorLinks& vendor() const { return vendor_; }
    const std::string& dvdRoot() const { return dvdRoot_; }
    bool firstShowPending() const { return firstShow_; }
    bool converting() const;

    // Actions of the window, as its controls call them.
    void addFilesClicked();
    void addDroppedFiles(const std::vector<std::string>& paths);
    void clearAll();
    void runClicked();
    void cancelClicked();
    void exitClicked();
    void topButtonClicked(TopButton b);
    void mainMenuTriggered(MainMenuEntry e);
    // The close timer: one second, then the window closes (the runner's "Exit" actions).
    void startCloseTimer();
    // A later copy of the program asked for this window.
    void bringForward();
    // The list view after a task went away.
    void taskRemoved();

    // Where the window sends web pages, mail, folders and files; the desktop's by default.
    using Desktop = brindle::Desktop;
    void setDesktop(Desktop desktop);
    const Desktop& desktop() const { return desktop_; }
    // Replaces the open-file dialog (scripted runs); empty restores the real one.
    void setFileChooser(std::function<std::optional<std::vector<std::string>>()> chooser);

    // WindowShell
    void showMessage(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    void withdrawQuestion() override;
    void holdControls(Hold hold) override;
    void releaseControls() override;
    void setBusyCursor(bool on) override;
    void showWaitWindow() override;
    void closeWaitWindow() override;
    void repaintTasks() override;
    void showEmptyList(bool empty) override;
    void showCurrentProfile() override;
    void hideEmptyListPicture() { showEmptyList(false); }

signals:
    // The window has been shown for the first time (the update schedule's moment).
    void firstShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void nameControls();
    void addShortcuts();
    void buildMenus();
    void fillDvdSourceMenu();
    // The one place where the features are made and connected to the controls and each other.
    void composeFeatures();
    // Hands the dialogs made so far to the features that use them; called after each is made.
    void connectDialogs();
    void disableAllBut(const std::set<QWidget*>& keep);
    void releaseAll();

    Settings settings_;
    VendorLinks vendor_;
    TaskList tasks_;
    ProfileList profiles_;
    engine::TFFDecoder decoder_;
    ListPictures pictures_;
    QImage background_;
    Desktop desktop_;
    std::function<std::optional<std::vector<std::string>>()> fileChooser_;

    // Features (made by composeFeatures()).
    std::unique_ptr<ConversionFeature> conversion_;
    std::unique_ptr<AddFilesFeature> addFiles_;
    std::unique_ptr<DvdFeature> dvd_;
    std::unique_ptr<MainDownloadView> downloadView_;
    std::unique_ptr<download::DownloadFeature> downloads_;
    std::unique_ptr<UpdateCheck> update_;
    std::unique_ptr<editing::EditingFeature> editing_;
    std::unique_ptr<editing::PlayerFeature> player_;
    std::unique_ptr<WatchFolderFeature> watchFolder_;

    // Small windows (children; kept for the whole run).
    TForm_wait* wait_ = nullptr;
    TForm_saveof* saveof_ = nullptr;
    TForm_about* about_ = nullptr;
    TForm_help* help_ = nullptr;
    TForm_INFO* info_ = nullptr;
    TForm_Tips* tips_ = nullptr;
    TForm_Set* set_ = nullptr;
    TForm_option* option_ = nullptr;
    ProfileChooser* chooser_ = nullptr; // made once the profiles are loaded

    // Controls.
    TVelButton* top_[TopButtons] = {};
    TVelButton* ADD_VIDEO = nullptr;
    TVelButton* DOWNLOAD_VIDEO = nullptr;
    TVelButton* videofile_button = nullptr;
    TVelButton* ADD_DVD = nullptr;
    TVelButton* select_Button = nullptr;
    TVelButton* Clear_button = nullptr;
    TVelButton* FORMAT_BUTTON = nullptr;
    TVelButton* Set_button = nullptr;
    TVelButton_trun* Join_check = nullptr;
    TVelLabel* joinLabel_ = nullptr;
    TVelLabel* batchLabel_ = nullptr;
    TVelButton* completionButton_ = nullptr;
    TVelButton* run_button = nullptr;
    TVelButton* cancel_button = nullptr;
    TaskListView* list_ = nullptr;
    TVelScrollBar* scroll_ = nullptr;
    TVelImage* logo_ = nullptr;
    TVelButton* cards_[EmptyListCards] = {};
    OutputFolderBox* output_ = nullptr;
    QMenu* mainMenu_ = nullptr;
    QMenu* dvdMenu_ = nullptr;
    QMenu* downloadsMenu_ = nullptr;

    QTimer Timer_close;
    std::map<QWidget*, bool> remembered_;
    bool busyCursor_ = false;
    int messagesOpen_ = 0; // message dialogs waiting for an answer, one inside the other
    bool firstShow_ = true;
    bool filterInstalled_ = false;
    bool released_ = false;
    // The start-up check for hardware encoders, which runs beside the window and is joined on exit.
    std::thread hardwareProbe_;
    std::vector<std::string> dvdDrives_;
    std::string dvdRoot_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace brindle
