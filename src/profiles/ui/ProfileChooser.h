#pragma once
#include <functional>

#include <QObject>
#include <QString>

#include "ProfilePicker.h"
#include "ProfileSummary.h"

namespace brindle {

class ProfileList;
class Settings;
class TaskList;
class TForm_Set;
class TVelButton;

// Everything of the main window that shows or chooses the current profile: the picker panel
// (`PRO_MENU`), the summary with `PaintBox2`, the profile bar, the format button's caption and
// the settings button. The main window makes one once its profiles are loaded and hands it the
// two buttons and, once it exists, the settings dialog; the widgets are children of the main
// window.
//
// Owned by the main window; user-interface thread only. It borrows the main window's profile
// list, task list and settings store, which outlive it.
class ProfileChooser : public QObject {
    Q_OBJECT
public:
    ProfileChooser(QWidget* mainWindow, ProfileList& profiles, TaskList& tasks, Settings& settings);

    // FORMAT_BUTTON (its caption is the current profile's Label) and Set_button.
    void SetButtons(TVelButton* formatButton, TVelButton* settingsButton);
    void SetSettingsDialog(TForm_Set* dialog);
    // Called after a pick and after the settings dialog changed the tasks.
    void SetRepaintTasks(std::function<void()> repaint) { repaintTasks_ = std::move(repaint); }

    // Start-up: the format button, the summary and the profile bar show the current profile.
    void ShowCurrent();
    // The pick of a tile: profile `index` on the page named `pageName`.
    void Pick(int index, const QString& pageName);
    // The settings button: the dialog modally, centred on the main window, then the summary.
    void ShowSettingsDialog();
    // The summary again for the current profile (tasks were added or changed).
    void RefreshSummary();

    ProfilePicker* Picker() const { return picker_; }
    ProfileSummary* Summary() const { return summary_; }
    ProfileBar* Bar() const { return bar_; }

private:
    QWidget* window_;
    ProfileList& profiles_;
    TaskList& tasks_;
    Settings& settings_;
    ProfilePicker* picker_ = nullptr;
    ProfileSummary* summary_ = nullptr;
    ProfileBar* bar_ = nullptr;
    TVelButton* formatButton_ = nullptr;
    TForm_Set* dialog_ = nullptr;
    std::function<void()> repaintTasks_;
};

} // namespace brindle
