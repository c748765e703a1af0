#pragma once
#include <memory>
#include <optional>

#include <QFileDialog>
#include <QString>

#include "OptionChoices.h"
#include "ProgramFolder.h"
#include "SkinWindow.h"

class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QStackedWidget;

namespace brindle {

class TVelButton;
class TVelButton_trun;

// The options dialog (`TForm_option`, "Option"): batch size, completion sound and action, encoder
// threads and priority, simultaneous downloads, the automatic update check and the DVD load
// prompt. Every stored control writes its key of "Se001.ini" the moment it changes, also when
// code sets it, so the controls always mirror the file; other parts read the controls.
//
// The after-conversion action has a twin: a six-entry radio menu (CompletionMenu) that the main
// window shows and the conversion runner reads; the two always agree.
//
// Created once at start and kept; user-interface thread only. The dialog owns the menu and
// borrows the settings store, which outlives it.
class TForm_option : public TSkinWindow {
    Q_OBJECT
public:
    static constexpr int PageCount = 6;
    static constexpr const char* GpuUnavailableText = "Hardware encoding is not available in this version.";

    explicit TForm_option(Settings& settings, QWidget* parent = nullptr, int processors = processorCount());

    // What other parts read.
    int BatchCountIndex() const; // index of "Auto", "1" .. "10"
    int ThreadModeIndex() const; // index of "Idle" .. "Highest"
    int CoreCount() const; // encoder threads: the chosen item, 1 ..
    bool SoundOn() const;
    QString SoundFile() const;
    int MaxDownloads() const; // 1 .. 5
    bool UpdateOn() const;
    int UpdateFrequencyIndex() const; // "Every Day", "Every Week", "Every Month"
    bool LoadDvdTipOn() const;
    conversion::CompletionAction Completion() const;
    void SetCompletion(conversion::CompletionAction action);
    // The live values the command builder takes from this dialog.
    void FillRunSettings(conversion::RunSettings& settings) const;

    // The main window's after-conversion menu.
    QMenu* CompletionMenu() const { return menu_; }
    // The file dialog of the sound file's browse button.
    std::unique_ptr<QFileDialog> MakeSoundFileDialog();
    // The folder dialog of the watched folder's browse button.
    std::unique_ptr<QFileDialog> MakeWatchFolderDialog();
    // What the watched folder is doing, under its controls.
    void SetWatchStatus(const QString& text);

    // The page shown (0-based) and the page buttons.
    int CurrentPage() const;
    void ShowPage(int page);
    TVelButton_trun* PageButton(int page) const { return pageButtons_[page]; }

    // The buttons' actions.
    void DefaultClicked();
    void CancelClicked();

    QComboBox* BatchCountBox() const { return batch_; }
    QLineEdit* SoundFileBox() const { return soundFile_; }
    TVelButton* BrowseButton() const { return browse_; }
    QCheckBox* SoundCheck() const { return sound_; }
    QComboBox* CompletionBox() const { return completion_; }
    QComboBox* CoreNumberBox() const { return cores_; }
    QRadioButton* PriorityButton(int index) const;
    QCheckBox* GpuCheck() const { return gpu_; }
    QComboBox* MaxTasksBox() const { return downloads_; }
    QCheckBox* UpdateCheck() const { return update_; }
    QComboBox* UpdateFrequencyBox() const { return frequency_; }
    TVelButton* CheckNowButton() const { return checkNow_; }
    QCheckBox* DvdPromptCheck() const { return dvdTip_; }
    QCheckBox* WatchCheck() const { return watch_; }
    QLineEdit* WatchFolderBox() const { return watchDir_; }
    TVelButton* WatchBrowseButton() const { return watchBrowse_; }
    QLabel* WatchStatusLabel() const { return watchStatus_; }
    TVelButton* OkButton() const { return ok_; }
    TVelButton* CancelButton() const { return cancel_; }
    TVelButton* DefaultButton() const { return default_; }
    TVelButton* CloseButton() const { return close_; }

signals:
    // The DVD prompt switch changed: the DVD load dialog's "Don't Show it Again" box takes the
    // opposite.
    void LoadDvdTipChanged(bool show);
    // "Check Now" (hidden; the update check connects it).
    void CheckNow();
    // The watch switch or its folder changed (the folder once its edit is done).
    void WatchChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;
    void reject() override;

private:
    QWidget* makePage(int index);
    void buildConversionPage(QWidget* page);
    void buildPerformancePage(QWidget* page);
    void buildDownloadPage(QWidget* page);
    void buildUpdatePage(QWidget* page);
    void buildDvdPage(QWidget* page);
    void buildWatchPage(QWidget* page);
    void load(const OptionValues& v);
    std::unique_ptr<QFileDialog> ownedFileDialog(const QString& title, const QString& start, const QString& filter,
                                                 QFileDialog::FileMode mode);
    static std::optional<QString> chosen(QFileDialog& dialog);
    void browseSoundFile();
    void browseWatchFolder();
    void watchSwitched();

    // Each control's change: what it does and stores.
    void soundSwitched();
    void soundFileEdited();
    void batchChosen();
    void coreChosen();
    void frequencyChosen();
    void downloadsChosen();
    void priorityChosen(int index);
    void updateSwitched();
    void dvdTipSwitched();
    void completionChosen();

    void setPriority(int index);
    void setCheck(QCheckBox* box, bool on);
    void setIndex(QComboBox* box, int index);

    Settings& settings_;
    int processors_;
    std::optional<OptionSnapshot> snapshot_;

    TVelButton_trun* pageButtons_[PageCount] = {};
    QStackedWidget* pages_ = nullptr;
    QComboBox* batch_ = nullptr;
    QLineEdit* soundFile_ = nullptr;
    TVelButton* browse_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QComboBox* completion_ = nullptr;
    QComboBox* cores_ = nullptr;
    QButtonGroup* priority_ = nullptr;
    QCheckBox* gpu_ = nullptr;
    QComboBox* downloads_ = nullptr;
    QCheckBox* update_ = nullptr;
    QComboBox* frequency_ = nullptr;
    TVelButton* checkNow_ = nullptr;
    QCheckBox* dvdTip_ = nullptr;
    QCheckBox* watch_ = nullptr;
    QLineEdit* watchDir_ = nullptr;
    TVelButton* watchBrowse_ = nullptr;
    QLabel* watchStatus_ = nullptr;
    TVelButton* ok_ = nullptr;
    TVelButton* cancel_ = nullptr;
    TVelButton* default_ = nullptr;
    TVelButton* close_ = nullptr;
    QMenu* menu_ = nullptr;
    QActionGroup* menuGroup_ = nullptr;
};

} // namespace brindle
