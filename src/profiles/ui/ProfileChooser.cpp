/*
 * Ties the picker, summary, bar, buttons and settings dialog to the profile list's current
 * profile. A pressed tile arrives in Pick, which applies the profile to the tasks, refills the
 * dialog, stores the choice and then refreshes the widgets. The format button, dialog and repaint
 * callback may be absent and are tested before use.
 */
#include "ProfileChooser.h"

#include "ProfileList.h"
#include "Settings.h"
#include "TForm_Set.h"
#include "TVelButton.h"
#include "TaskList.h"

namespace brindle {

ProfileChooser::ProfileChooser(QWidget* mainWindow, ProfileList& profiles, TaskList& tasks, Settings& settings)
    : QObject(mainWindow), window_(mainWindow), profiles_(profiles), tasks_(tasks), settings_(settings)
{
    // Created first because the summary and the bar both borrow its pictures.
    picker_ = new ProfilePicker(mainWindow, profiles_, settings_);
    connect(picker_, &ProfilePicker::Picked, this, &ProfileChooser::Pick);
    summary_ = new ProfileSummary(mainWindow, picker_->Pictures());
    bar_ = new ProfileBar(mainWindow, picker_->Pictures());
    connect(summary_->PaintBox2(), &ProfilePreview::Pressed, picker_, &ProfilePicker::Open);
}

// Either button may be null. Call this once per button, since each call adds another connection
// and a click would then run its slot twice.
void ProfileChooser::SetButtons(TVelButton* formatButton, TVelButton* settingsButton)
{
    formatButton_ = formatButton;
    if (formatButton)
        connect(formatButton, &TVelButton::OnClick, picker_, &ProfilePicker::Open);
    if (settingsButton)
        connect(settingsButton, &TVelButton::OnClick, this, &ProfileChooser::ShowSettingsDialog);
    ShowCurrent();
}

void ProfileChooser::SetSettingsDialog(TForm_Set* dialog)
{
    dialog_ = dialog;
    if (!dialog_)
        return;
    dialog_->Attach(&tasks_, &profiles_);
    // The hook tests repaintTasks_ when it runs, so SetRepaintTasks may be called before or after
    // this.
    dialog_->SetHooks({[this] {
                           if (repaintTasks_)
                               repaintTasks_();
                       },
                       {},
                       [this] { picker_->RebuildPage(ProfileList::CustomPage); }});
}

void ProfileChooser::ShowCurrent()
{
    const TFormat* f = profiles_.find(profiles_.current());
    if (!f)
        return;
    if (formatButton_)
        formatButton_->SetMYText(QString::fromStdString(f->Label));
    summary_->Show(*f, tasks_);
    bar_->Show(*f);
}

void ProfileChooser::RefreshSummary()
{
    if (const TFormat* f = profiles_.find(profiles_.current()))
        summary_->Show(*f, tasks_);
}

void ProfileChooser::Pick(int index, const QString& pageName)
{
    const TFormat* f = profiles_.find(index);
    // An unknown index just closes the panel; tasks and stored choices stay as they were.
    if (!f) {
        picker_->HidePanel();
        return;
    }
    const bool dvd = tasks_.dvdMode();
    for (const TaskPtr& t : tasks_.tasks())
        ApplyProfile(profiles_, index, *t, dvd);
    // Filled after the loop, so the boxes read the last task with the profile already applied.
    if (!tasks_.empty() && dialog_)
        dialog_->FillBoxes(index, tasks_.at(tasks_.count() - 1));
    ProfileChoices choices = settings_.profileChoices();
    if (profiles_.pick(index, choices))
        settings_.storePick(pageName.toStdString(), index, choices);
    ShowCurrent();
    // Must follow storePick, because the Recent page is built from the settings.
    picker_->RebuildPage(ProfileList::RecentPage);
    picker_->HidePanel();
    if (repaintTasks_)
        repaintTasks_();
}

void ProfileChooser::ShowSettingsDialog()
{
    if (!dialog_)
        return;
    dialog_->CentreOn(window_);
    dialog_->exec();
    // exec returns once the dialog is closed, so the summary shows whatever was changed in it.
    RefreshSummary();
}

} // namespace brindle
