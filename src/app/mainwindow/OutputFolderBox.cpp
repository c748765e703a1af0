/*
 * Shows the output folder in a read-only box and wires two buttons, one that picks a new folder
 * and one that opens the current one. The dialog and the file manager are reached through
 * replaceable hooks, which the constructor fills with defaults before anything can be clicked. The
 * stored setting decides what is opened and where the dialog starts; the box only displays, and
 * stays empty until setFolder() is called.
 */
#include "OutputFolderBox.h"

#include <filesystem>

#include <QFileDialog>
#include <QLineEdit>

#include "Settings.h"
#include "Shell.h"
#include "SkinWindow.h"
#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

OutputFolderBox::OutputFolderBox(QWidget* window, Settings& settings) : QObject(window), settings_(settings)
{
    box_ = new QLineEdit(window);
    box_->setObjectName(QStringLiteral("OutputDIR"));
    box_->setAccessibleName(QStringLiteral("Output Folder"));
    box_->setGeometry(108, 570, 349, 14);
    box_->setReadOnly(true);
    box_->setFrame(false);
    box_->setFocusPolicy(Qt::ClickFocus);
    box_->setStyleSheet(QStringLiteral("QLineEdit { background: rgb(22,23,26); color: rgb(160,164,172); border: none;"
                                       " padding: 0; font-family: 'DejaVu Sans', sans-serif; font-size: 11px; }"));

    browse_ = new TVelButton(window);
    browse_->setAccessibleName(QStringLiteral("Browse for the output folder"));
    browse_->setObjectName(QStringLiteral("Browse_button"));
    browse_->SetPicture(skin::pictureOr(QStringLiteral("btn_browse.png"), QSize(84, 21),
                                        skin::buttonStrip(QSize(21, 21), QStringLiteral("..."), false)));
    browse_->move(456, 566);
    browse_->setToolTip(QStringLiteral("Browse"));
    open_ = new TVelButton(window);
    open_->setAccessibleName(QStringLiteral("Open the output folder"));
    open_->setObjectName(QStringLiteral("OpenFolder_button"));
    open_->SetPicture(skin::pictureOr(QStringLiteral("btn_open_folder.png"), QSize(356, 22),
                                      skin::buttonStrip(QSize(89, 22), QStringLiteral("Open"), false)));
    open_->move(479, 566);
    connect(browse_, &TVelButton::OnClick, this, &OutputFolderBox::browse);
    connect(open_, &TVelButton::OnClick, this, &OutputFolderBox::open);
    setHooks({});
}

// Replaces the whole set: a hook missing from `hooks` goes back to its default, not to the one set
// before. Only lastOutputFile may stay empty, which open() tests for.
void OutputFolderBox::setHooks(Hooks hooks)
{
    hooks_ = std::move(hooks);
    if (!hooks_.chooseFolder) {
        // The dialog's parent is looked up here and captured, so box_ has to exist before the
        // first call.
        hooks_.chooseFolder = [w = box_->window()](const QString& start) -> std::optional<QString> {
            QFileDialog dialog(w, QStringLiteral("Output Folder"), start);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            centreOnShow(&dialog, w);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return dialog.selectedFiles().constFirst();
        };
    }
    if (!hooks_.revealFile)
        hooks_.revealFile = [](const std::string& f) { Shell::revealFile(QString::fromStdString(f)); };
    if (!hooks_.openFolder)
        hooks_.openFolder = [](const std::string& f) { Shell::openFolder(QString::fromStdString(f)); };
}

// Changes the display only; browse() writes the setting itself.
void OutputFolderBox::setFolder(const QString& folder)
{
    box_->setText(folder);
    // A path longer than the box shows its start; the tooltip has all of it.
    box_->setCursorPosition(0);
    box_->setToolTip(folder);
}

QString OutputFolderBox::folder() const { return box_->text(); }

void OutputFolderBox::browse()
{
    const std::optional<QString> chosen = hooks_.chooseFolder(QString::fromStdString(settings_.outputDir()));
    if (!chosen)
        return;
    setFolder(*chosen);
    settings_.setOutputDir(chosen->toStdString());
}

void OutputFolderBox::open()
{
    const std::string last = hooks_.lastOutputFile ? hooks_.lastOutputFile() : std::string();
    std::error_code ec;
    // With the error code, a failed look-up counts as a missing file instead of throwing, and the
    // folder is opened.
    if (!last.empty() && std::filesystem::exists(last, ec)) {
        hooks_.revealFile(last);
        return;
    }
    hooks_.openFolder(settings_.outputDir());
}

} // namespace brindle
