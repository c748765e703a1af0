/*
 * Connects the main window's DVD controls to the controller that loads discs, and serves as that
 * controller's view. A source comes from the drive menu, the add button, or a folder or image
 * dialog, and each route ends in load(), which hands it to addDvd(). During the load the
 * controller calls back into the view methods here, which pass on to the window shell, the
 * progress window and the settings dialog. connectRunner() joins the probe chain to the conversion
 * runner, so that probing pauses while titles convert.
 */
#include "DvdFeature.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <cstring>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>

#include "DvdDisc.h"
#include "OpticalDrives.h"
#include "ProfileList.h"
#include "Runner.h"
#include "SkinWindow.h"
#include "SettingsDialogLoad.h"
#include "TForm_Set.h"
#include "TForm_loaddvd.h"
#include "TForm_option.h"
#include "TVelButton.h"
#include "TitleScan.h"
#include "WindowShell.h"

namespace brindle {

namespace {

Bitmap placeholderPicture()
{
    Bitmap b;
    QImage img = skinPicture("thumb_dvd.png").toImage();
    if (img.isNull())
        return b;
    // Stretched to exactly 130 by 100, whatever the picture's proportions.
    img = img.scaled(130, 100).convertToFormat(QImage::Format_BGR888);
    b.allocate(img.width(), img.height(), 24);
    // Copied row by row, as the two images may pad their rows differently. A row holds 390 bytes
    // of pixels, which QImage pads to 392, so the bitmap's stride must not exceed that.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(b.row(y), img.constScanLine(y), static_cast<size_t>(b.stride()));
    return b;
}

} // namespace

DvdFeature::DvdFeature(WindowShell& shell, TaskList& tasks, const ProfileList& profiles, Settings& settings,
                       Controls controls)
    : shell_(shell), tasks_(tasks), profiles_(profiles), settings_(settings), controls_(controls),
      placeholder_(placeholderPicture()), dvd_(std::make_unique<dvd::DvdController>(tasks, profiles, settings, *this))
{
    loadDialog_ = new TForm_loaddvd(settings_, controls_.dialogParent);
    progress_ = new TForm_loaddvdprogress(controls_.dialogParent);
}

DvdFeature::~DvdFeature() = default;

void DvdFeature::connectRunner(conversion::Runner& runner)
{
    runner.setConversionAdapterFactory([this](int index) { return dvd_->conversionAdapter(index); });
    // The chain goes on while a batch waits for the probes, and pauses while titles convert.
    dvd_->setConversionRunning([&runner] {
        // The runner is captured by reference and asked at the end of each probe, so it must
        // outlive the controller's use of this function.
        return runner.phase() == conversion::Runner::Phase::Running ||
            runner.phase() == conversion::Runner::Phase::Merging;
    });
    // The chain stops when a probe ends during a conversion, and nothing else in it would start
    // the next one.
    QObject::connect(&runner, &conversion::Runner::batchEnded, dvd_.get(), [this] { dvd_->probeNext(); });
}

void DvdFeature::setOptionsDialog(TForm_option* dialog)
{
    // Setting the same dialog again must not connect the signals a second time.
    if (!dialog || dialog == optionsDialog_)
        return;
    optionsDialog_ = dialog;
    QObject::connect(loadDialog_, &TForm_loaddvd::LoadDvdTipChanged, dialog,
                     [dialog](bool show) { dialog->DvdPromptCheck()->setChecked(show); });
    // The two check boxes have opposite senses: showing the prompt means checked in the options
    // and unchecked in the load dialog. Hence the negation on this side only.
    QObject::connect(dialog, &TForm_option::LoadDvdTipChanged, loadDialog_,
                     [this](bool show) { loadDialog_->SetDontShowAgain(!show); });
}

void DvdFeature::fillSourceMenu()
{
    // The drive list is refreshed even without a menu, because addClicked() searches it too.
    QMenu* menu = controls_.sourceMenu;
    drives_.clear();
    for (const OpticalDrive& d : listOpticalDrives())
        if (!d.mountPoint.empty())
            drives_.push_back(d.mountPoint);
    if (!menu)
        return;
    menu->clear();
    if (drives_.empty()) {
        menu->addAction(QString::fromLatin1(NoDvdDeviceText))->setEnabled(false);
        root_.clear();
    } else {
        QMenu* select = menu->addMenu(QString::fromLatin1(SelectDvdDeviceText));
        select->setStyleSheet(menu->styleSheet());
        for (const std::string& root : drives_) {
            QString caption = QString::fromStdString(root);
            QAction* a = select->addAction(caption.replace('&', QLatin1String("&&")));
            QObject::connect(a, &QAction::triggered, menu, [this, a] {
                setDvdRoot(a->text().remove('&').toStdString());
                addClicked();
            });
        }
        // The first drive is the choice until another is picked from the submenu.
        root_ = drives_.front();
    }
    menu->addSeparator();
    QObject::connect(menu->addAction(QString::fromLatin1(OpenFolderText)), &QAction::triggered, menu,
                     [this] { loadFolder(); });
    QObject::connect(menu->addAction(QString::fromLatin1(OpenImageText)), &QAction::triggered, menu,
                     [this] { loadImage(); });
}

void DvdFeature::addClicked()
{
    if (controls_.addButton && !controls_.addButton->isEnabled())
        return;
    // The drive chosen in the menu first, then the first one that holds a disc.
    std::vector<std::string> order;
    // The chosen drive usually appears again in drives_; that only tests it twice, since the first
    // match ends the search.
    if (!root_.empty())
        order.push_back(root_);
    order.insert(order.end(), drives_.begin(), drives_.end());
    for (const std::string& d : order)
        if (isDvdFolder(d)) {
            root_ = d;
            load(d);
            return;
        }
    // With drives but no disc in them the user is asked to insert one; without a drive the folder
    // dialog opens instead.
    if (!drives_.empty()) {
        shell_.showMessage(dvd::NoDvdText);
        return;
    }
    loadFolder();
}

bool DvdFeature::loadFolder(const std::optional<std::string>& path)
{
    // Checked here as well as in addClicked(), because the menu and the file dialog come in
    // without passing the button.
    if (controls_.addButton && !controls_.addButton->isEnabled())
        return false;
    // A given path wins, then the chooser function if one is set, then the dialog. The dialog
    // route returns false at once and calls this method again later with the picked path.
    std::optional<std::string> picked = path;
    if (!picked && chooser_)
        picked = chooser_(false);
    else if (!picked)
        return askSource(false);
    if (!picked)
        return false;
    const std::optional<std::string> source = dvd::normaliseSource(*picked);
    if (!source || !isDvdFolder(*source)) {
        shell_.showMessage(dvd::NoDvdText);
        return false;
    }
    return load(*source);
}

bool DvdFeature::loadImage(const std::optional<std::string>& path)
{
    if (controls_.addButton && !controls_.addButton->isEnabled())
        return false;
    std::optional<std::string> picked = path;
    if (!picked && chooser_)
        picked = chooser_(true);
    else if (!picked)
        return askSource(true);
    if (!picked)
        return false;
    const std::optional<std::string> source = dvd::normaliseSource(*picked);
    // Unlike loadFolder(), nothing here checks that the source is a DVD; an image without usable
    // titles is turned down in addDvd() with its own message.
    if (!source) {
        shell_.showMessage(dvd::NoDvdText);
        return false;
    }
    return load(*source);
}

bool DvdFeature::askSource(bool image)
{
    // Opened without a nested loop: the load starts once a source is picked.
    auto* dialog = new QFileDialog(controls_.dialogParent, QString::fromLatin1(image ? OpenImageText : OpenFolderText));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (controls_.dialogParent)
        centreOnShow(dialog, controls_.dialogParent);
    dialog->setFileMode(image ? QFileDialog::ExistingFile : QFileDialog::Directory);
    if (image)
        dialog->setNameFilters({"DVD image (*.iso *.ISO)", "All files (*)"});
    else
        dialog->setOption(QFileDialog::ShowDirsOnly);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [this, image](const QString& picked) {
        const std::string path = picked.toStdString();
        // Delayed to the next pass of the event loop, so the long load does not run inside the
        // dialog's signal. The timer is tied to progress_ because the dialog deletes itself on
        // closing, which would drop the call.
        QTimer::singleShot(0, progress_, [this, image, path] { image ? loadImage(path) : loadFolder(path); });
    });
    dialog->open();
    // False means that nothing is loaded yet, not that the load failed.
    return false;
}

bool DvdFeature::load(const std::string& source) { return dvd_->addDvd(source); }

void DvdFeature::showMessage(const std::string& text) { shell_.showMessage(text); }
bool DvdFeature::askOkCancel(const std::string& text) { return shell_.askOkCancel(text); }
bool DvdFeature::askLoadMode() { return loadDialog_->Ask(controls_.dialogParent); }
void DvdFeature::holdControls() { shell_.holdControls(WindowShell::Hold::AddingFiles); }
void DvdFeature::releaseControls() { shell_.releaseControls(); }
void DvdFeature::setBusyCursor(bool on) { shell_.setBusyCursor(on); }
void DvdFeature::showWaitWindow() { shell_.showWaitWindow(); }
void DvdFeature::closeWaitWindow() { shell_.closeWaitWindow(); }

void DvdFeature::showProgress(int maximum)
{
    // Kept for setProgress(), which receives only the value.
    progressMax_ = maximum;
    progress_->SetBar(maximum, 0);
    progress_->ShowFor(controls_.dialogParent);
}

void DvdFeature::setProgress(int value, const std::string& text)
{
    // After a cancel, steps still under way leave the window alone.
    if (progress_->Cancelled())
        return;
    progress_->SetBar(progressMax_, value);
    progress_->SetText(QString::fromStdString(text));
}

void DvdFeature::showInformationPhase()
{
    if (progress_->Cancelled())
        return;
    progress_->ShowStrip(true);
    progress_->SetText("Load Information");
}

void DvdFeature::closeProgress()
{
    // Hidden again, so the next load does not begin with the strip of the information phase.
    progress_->ShowStrip(false);
    progress_->hide();
}

bool DvdFeature::progressCancelled() { return progress_->Cancelled(); }
// Handles events for up to 30 ms, which lets a click on cancel through while titles are being
// added.
void DvdFeature::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 30); }
void DvdFeature::repaintList() { shell_.repaintTasks(); }
void DvdFeature::hideEmptyListPicture() { shell_.showEmptyList(false); }

void DvdFeature::stopPreview()
{
    if (stopPreview_)
        stopPreview_();
}

void DvdFeature::loadFinished()
{
    if (controls_.clearButton)
        controls_.clearButton->setEnabled(true);
    if (controls_.runButton)
        controls_.runButton->setEnabled(true);
    shell_.showCurrentProfile();
    // The output boxes; the stream boxes follow through showTitleStreams().
    const TDVDItem* t = tasks_.current();
    // Uses the profile stored in the task, which need not be the one selected now. An empty list
    // has no current task and leaves the dialog unchanged.
    if (settingsDialog_ && t)
        settingsDialog_->Load(settingsDialogLoad(profiles_.find(t->ProfileIndex), *t));
}

void DvdFeature::showTitleStreams(const TitleStreamChoices& streams)
{
    if (settingsDialog_)
        settingsDialog_->LoadTitleStreams(streams);
}

} // namespace brindle
