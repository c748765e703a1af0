// The settings dialog's custom profiles as files: exporting one or all, importing a file.
#include "TForm_Set.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include "ProfileFile.h"
#include "ProfileList.h"
#include "TForm_Tips.h"
#include "TVelButton.h"
#include "TaskList.h"

namespace brindle {

QString TForm_Set::chooseFile(bool save, const QString& suggested)
{
    // A set hook answers in place of the file dialogs, so callers get a path without a window
    // opening. Both ways share one contract: an empty string means that nothing was chosen.
    if (hooks_.chooseProfileFile)
        return hooks_.chooseProfileFile(save, suggested);
    const QString filter = QStringLiteral("Profile files (*.txt);;All files (*)");
    return save ? QFileDialog::getSaveFileName(this, QStringLiteral("Export profiles"), suggested, filter)
                : QFileDialog::getOpenFileName(this, QStringLiteral("Import profiles"), suggested, filter);
}

void TForm_Set::tell(const QString& text)
{
    // Without a tips window the message is dropped, so nothing may depend on the user having seen
    // it.
    if (tips_)
        tips_->ShowMessage(text, 0);
}

namespace {
// The current task's profile when it is a custom one, else -1.
int currentCustom(TaskList* tasks, const ProfileList& profiles)
{
    const TDVDItem* t = tasks ? tasks->current() : nullptr;
    // Custom profiles follow the catalogue in one index range. With 100 catalogue profiles and a
    // size of 103, indexes 100 to 102 are custom; 99 gives -1, and so does 103, which protects the
    // later lookup by index.
    return t && t->ProfileIndex >= profiles.catalogueCount() && t->ProfileIndex < profiles.size() ? t->ProfileIndex
                                                                                                  : -1;
}
} // namespace

void TForm_Set::ExportClicked()
{
    if (!profiles_)
        return;
    if (profiles_->customCount() == 0) {
        tell(QStringLiteral("There are no custom profiles to export yet: \"Save as...\" makes one."));
        return;
    }
    QMenu menu(this);
    const int current = currentCustom(tasks_, *profiles_);
    // The entry for a single profile appears only when the current task uses a custom one;
    // otherwise the menu offers just the export of all.
    if (current >= 0)
        connect(
            menu.addAction(QStringLiteral("This profile (%1)").arg(QString::fromStdString((*profiles_)[current].Name))),
            &QAction::triggered, this, [this] { ExportProfiles(false); });
    connect(menu.addAction(QStringLiteral("All custom profiles (%1)").arg(profiles_->customCount())),
            &QAction::triggered, this, [this] { ExportProfiles(true); });
    // The menu is a local object. exec returns only once it has closed, so the chosen export
    // starts while the menu still exists. The point is the button's lower left corner.
    menu.exec(export_->mapToGlobal(QPoint(0, export_->height())));
}

void TForm_Set::ExportProfiles(bool all)
{
    if (!profiles_)
        return;
    std::vector<int> chosen;
    if (all) {
        for (int i = profiles_->catalogueCount(); i < profiles_->size(); ++i)
            chosen.push_back(i);
    } else if (const int current = currentCustom(tasks_, *profiles_); current >= 0) {
        // The current task is looked up again here rather than handed over by the menu, so this
        // method also holds when called on its own.
        chosen.push_back(current);
    }
    // Reached when one profile is wanted but the current task has no custom one, or when there are
    // no custom profiles. It also guards chosen[0] below.
    if (chosen.empty())
        return;
    const QString suggested = all ? QStringLiteral("Brindle profiles.txt")
                                  : QString::fromStdString((*profiles_)[chosen[0]].Name) + QStringLiteral(".txt");
    const QString file = chooseFile(true, QDir::home().filePath(suggested));
    if (file.isEmpty())
        return;
    std::string error;
    // Only a failure is reported; a successful export ends silently.
    if (!exportProfiles(*profiles_, chosen, file.toStdString(), error))
        tell(QStringLiteral("The profiles could not be exported:\r%1").arg(QString::fromStdString(error)));
}

void TForm_Set::ImportClicked()
{
    if (!profiles_)
        return;
    const QString file = chooseFile(false, QDir::homePath());
    if (file.isEmpty())
        return;
    const ProfileFileRead read = readProfileFile(file.toStdString(), *profiles_);
    if (!read.error.empty()) {
        // The two-argument arg fills both places in one pass, so a "%2" inside the file name is
        // not mistaken for a place to fill.
        tell(QStringLiteral("%1 cannot be imported:\r%2")
                 .arg(QFileInfo(file).fileName(), QString::fromStdString(read.error)));
        return;
    }
    // What to do with each is asked first, so that a refusal for room changes nothing.
    struct Step {
        TFormat profile;
        int replaces = -1;
    };
    std::vector<Step> steps;
    int added = 0;
    // The steps are built from the last profile in the file to the first, and are later carried
    // out in that order.
    for (auto p = read.profiles.rbegin(); p != read.profiles.rend(); ++p) {
        Step step{*p};
        if (const int existing = profiles_->findCustom(p->Name); existing >= 0) {
            const QString name = QString::fromStdString(p->Name);
            // Without a tips window nobody can agree to a replacement, so the existing profile
            // stays and the imported one is added under a free name.
            const bool replace = tips_ &&
                tips_
                    ->ShowMessage(QStringLiteral("A custom profile named \"%1\" exists already. Replace it?"
                                                 "\rCancel keeps it and imports this one as \"%2\".")
                                      .arg(name, QString::fromStdString(profiles_->freeCustomName(p->Name))),
                                  1)
                    .confirmed;
            if (replace)
                step.replaces = existing;
        }
        // Only additions use up room: the comparison counts 1 for a new profile and 0 for a
        // replacement.
        added += step.replaces < 0;
        steps.push_back(std::move(step));
    }
    // The check covers the whole import before the list is touched. With room for two, three
    // additions are refused together, while two additions and any number of replacements pass.
    if (added > ProfileList::MaxCustom - profiles_->customCount()) {
        tell(QStringLiteral("%1 holds %2 new profiles, and there is room for %3 (at most %4 custom profiles).")
                 .arg(QFileInfo(file).fileName())
                 .arg(added)
                 .arg(ProfileList::MaxCustom - profiles_->customCount())
                 .arg(ProfileList::MaxCustom));
        return;
    }
    QStringList names;
    for (Step& step : steps) {
        bool ok = false;
        if (step.replaces >= 0) {
            ok = profiles_->replaceCustom(step.replaces, step.profile);
        } else {
            // The free name is worked out now, not taken from the question above, because earlier
            // steps of this loop may have used that name in the meantime.
            step.profile.Name = profiles_->freeCustomName(step.profile.Name);
            ok = profiles_->addCustom(step.profile);
        }
        if (!ok) {
            tell(QStringLiteral("The custom profiles could not be written to %1.")
                     .arg(QString::fromStdString(profiles_->userIniPath().string())));
            // The first failed write ends the import. Steps already carried out are kept, and
            // their names are still listed below.
            break;
        }
        // Prepending undoes the reversed order: a file with A, B, C is imported as C, B, A, yet
        // the message names A, B, C.
        names.prepend(QStringLiteral("\"%1\"").arg(QString::fromStdString(step.profile.Name)));
    }
    // Called after a failed step too, since steps before it may already have changed the custom
    // profiles.
    if (hooks_.customSaved)
        hooks_.customSaved();
    if (!names.isEmpty())
        tell(QStringLiteral("Imported to the Custom page: %1.").arg(names.join(QStringLiteral(", "))));
}

} // namespace brindle
