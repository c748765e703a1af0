/*
 * Builds the main window in two stages and then ties its dialogs to the features. The constructor
 * makes the shell, controls and menus; create() checks the libraries, loads the profiles and has
 * composeFeatures() make the feature objects. The small windows come from their own create
 * functions, and those whose dialogs the features use call connectDialogs() again, so the links
 * complete themselves whatever the order. Until each stage has run its pointers are null, so hooks
 * and accessors test them when called rather than relying on construction order.
 */
#include "TBrindle.h"

#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QMenu>
#include <QToolTip>

#include "ListGeometry.h"
#include "OutputFolderBox.h"
#include "ProfileChooser.h"
#include "ProfilePicker.h"
#include "ProgramFolder.h"
#include "EditingFeature.h"
#include "EncoderNames.h"
#include "Hardware.h"
#include "PlayerFeature.h"
#include "TitleReader.h"
#include "Runner.h"
#include "SkinPainter.h"
#include "SkinWindow.h"
#include "TForm_INFO.h"
#include "TForm_Set.h"
#include "TitleFrameSource.h"
#include "TForm_option.h"
#include "WatchFolderFeature.h"
#include "TForm_Tips.h"
#include "TForm_about.h"
#include "TForm_help.h"
#include "TForm_saveof.h"
#include "TForm_wait.h"
#include "TVelButton.h"
#include "TVelLabel.h"
#include "TVelScrollBar.h"
#include "TaskListView.h"
#include "UpdateCheck.h"
#include "TBrindleParts.h"

namespace brindle {

// Indexed by TopButton, so the order here must follow that enum: TopHints[CheckUpdate] is entry 2,
// "Check Update".
const char* const TBrindle::TopHints[TopButtons] = {"Facebook",    "Twitter", "Check Update", "Option",
                                                    "Help Center", "Menu",    "Minimize",     "Exit"};
const char* const TBrindle::MainMenuCaptions[MainMenuEntries] = {"Product Overview", "Support via Email",
                                                                 "Support via Twitter", "Check Update Log", "About"};

using mainparts::skinFile;

// After construction the window and its controls exist but the features do not: conversion(),
// dvd() and the like return null until create() succeeds.
TBrindle::TBrindle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TBrindle"));
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(Width, Height);
    // Qt takes opacity as a fraction from 0 to 1, so 250 becomes about 0.98.
    setWindowOpacity(Opacity / 255.0);
    setAcceptDrops(true);
    // Qt no longer clears the window before a paint event, so painting has to cover every pixel;
    // background_ is therefore kept at exactly the window's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tool tips in the window's own colours rather than the system's yellow.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(30, 32, 38));
    tips.setColor(QPalette::ToolTipText, QColor(222, 224, 230));
    tips.setColor(QPalette::Window, QColor(30, 32, 38));
    tips.setColor(QPalette::WindowText, QColor(222, 224, 230));
    QToolTip::setPalette(tips);
    const QPixmap icon = skin::pictureOr(QStringLiteral("app_icon.png"), QSize(), QPixmap());
    if (!icon.isNull())
        setWindowIcon(QIcon(icon));

    background_ = QImage(skinFile(QStringLiteral("main_bg.png"))).convertToFormat(QImage::Format_RGB32);
    // A picture that could not be loaded has size 0 x 0, so this one test catches a missing file
    // as well as one of the wrong size, and both get a plain dark fill.
    if (background_.size() != QSize(Width, Height)) {
        background_ = QImage(Width, Height, QImage::Format_RGB32);
        background_.fill(QColor(21, 22, 26));
    }
    pictures_ = ListPictures::load();
    vendor_ = VendorLinks::read(settings_.ini());
    // output_ is still null at this point, so this call only fills desktop_ with the defaults.
    setDesktop({});

    Timer_close.setSingleShot(true);
    Timer_close.setInterval(1000);
    connect(&Timer_close, &QTimer::timeout, this, [this] {
        Timer_close.stop();
        // Ends through close() rather than quitting outright, so the window's closeEvent() still
        // runs.
        close();
    });

    buildControls();
    buildMenus();
    // The automatic update schedule runs at the first show.
    connect(this, &TBrindle::firstShown, this, [this] {
        // Looked up when the signal arrives: update_ is made later, by connectDialogs(), and may
        // not exist at all if the options or message dialog was never created.
        if (update_)
            update_->FirstShow();
    });
}

TBrindle::~TBrindle() { releaseAll(); }

// May be called again at any time. The hooks below read desktop_ when they run, so they follow the
// latest replacement.
void TBrindle::setDesktop(Desktop desktop)
{
    desktop_ = Desktop::withDefaults(std::move(desktop), [this](const std::string& text) { showMessage(text); });
    if (output_) {
        OutputFolderBox::Hooks hooks;
        // There is no runner before create() has made the conversion feature; an empty name is
        // returned then.
        hooks.lastOutputFile = [this] { return runner() ? runner()->lastOutputFile() : std::string(); };
        hooks.revealFile = [this](const std::string& f) { desktop_.revealFile(f); };
        hooks.openFolder = [this](const std::string& f) { desktop_.openFolder(f); };
        output_->setHooks(std::move(hooks));
    }
}

void TBrindle::setFileChooser(std::function<std::optional<std::vector<std::string>>()> chooser)
{
    // Kept as well as passed on, because addFiles_ may not exist yet; composeFeatures() hands the
    // stored chooser over when it makes the feature. It can thus be set before or after create().
    fileChooser_ = std::move(chooser);
    if (addFiles_)
        addFiles_->setFileChooser(fileChooser_);
}

// ---- creation -------------------------------------------------------------------------------

StartupFailure TBrindle::create()
{
    firstShow_ = true;
    showEmptyList(true);
    setMask(roundedOutline(size()));
    if (!filterInstalled_) {
        // Installed on the application, the filter sees the events of every object on this thread,
        // not just this window's. The flag keeps a repeated create() from installing it again.
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
    scroll_->SetMaxHeight(listgeo::VisibleHeight);
    scroll_->SetShowHeight(listgeo::VisibleHeight);

    // Both library checks come before the profiles and features, so a failure returns with no
    // feature made and no probe thread started.
    if (StartupFailure f = checkEngine(); f != StartupFailure::None)
        return f;
    if (StartupFailure f = checkPlayback(); f != StartupFailure::None)
        return f;

    fillDvdSourceMenu();

    std::string error;
    if (!profiles_.load(programFile("format.dat"), settingsFile("User.ini"), settings_, &error))
        return StartupFailure::Catalogue;
    // Needs the loaded profiles, since the chooser and several features are given them, and must
    // precede showCurrentProfile(), which does nothing while chooser_ is null.
    composeFeatures();
    // Opening the devices may load drivers: off this thread, and the encoders are offered once known.
    hardwareProbe_ = std::thread([this] {
        // Runs on the probe thread, which must not touch the window or its controls; only the
        // finished list leaves it.
        std::vector<std::string> found = engine::usableHardwareEncoders();
        // The queued call moves the list to this window's thread. With the window as context
        // object, Qt drops a call still pending when the window is destroyed.
        QMetaObject::invokeMethod(
            this, [found = std::move(found)]() mutable { setHardwareEncoders(std::move(found)); },
            Qt::QueuedConnection);
    });

    showCurrentProfile();
    output_->setFolder(QString::fromStdString(settings_.outputDir()));
    return StartupFailure::None;
}

// The order matters: the chooser and the DVD feature are connected to conversion_, so that comes
// before them, and the preview hooks come last because they need player_ and the three features
// that receive them.
void TBrindle::composeFeatures()
{
    TaskList::Hooks taskHooks;
    taskHooks.conversionRunning = [this] { return converting(); };
    taskHooks.listChanged = [this](bool empty) {
        // This hook only brings the empty-list picture back; it does not hide it when tasks are
        // added.
        if (empty)
            showEmptyList(true);
        repaintTasks();
    };
    // The hook is installed before downloads_ is made, hence the test.
    taskHooks.stopDownload = [this](TDVDItem& t) {
        if (downloads_)
            downloads_->stopDownload(t);
    };
    tasks_.setHooks(std::move(taskHooks));
    tasks_.setCurrentIndex(-1);

    // Downloads: the download button, its menu, the link and downloads windows.
    downloadView_ = std::make_unique<MainDownloadView>(*this);
    // The feature works through *downloadView_, which is declared before it in the class and so is
    // destroyed after it.
    downloads_ = std::make_unique<download::DownloadFeature>(*downloadView_, tasks_, settings_, this);

    // Conversion: the convert and stop buttons, the merge switch, the after-conversion choice.
    conversion_ = std::make_unique<ConversionFeature>(
        *this, tasks_, settings_, desktop_,
        ConversionFeature::Controls{run_button, cancel_button, Join_check, completionButton_, list_, batchLabel_},
        [this] { startCloseTimer(); });

    // The profile chooser: the format button, the picker panel, the summary and the bar.
    chooser_ = new ProfileChooser(this, profiles_, tasks_, settings_);
    chooser_->SetRepaintTasks([this] { repaintTasks(); });
    chooser_->SetButtons(FORMAT_BUTTON, Set_button);
    // The picker may open only while the wait window is hidden. wait_ is tested on each request,
    // since that window can be made before or after this point.
    chooser_->Picker()->SetOpenGuard([this] { return !(wait_ && wait_->isVisible()); });
    conversion_->setChooser(chooser_);

    // The watched folder, from the options dialog; watched once the window is up.
    watchFolder_ = std::make_unique<WatchFolderFeature>(settings_, profiles_, [this](const std::string& status) {
        // Without an options dialog the status is dropped here; createOptionsDialog() asks the
        // feature for the current one instead.
        if (option_)
            option_->SetWatchStatus(QString::fromStdString(status));
    });
    connect(this, &TBrindle::firstShown, this, [this] { watchFolder_->apply(); });

    // Adding files: the add button and drops on the list.
    addFiles_ = std::make_unique<AddFilesFeature>(
        *this, tasks_, profiles_, decoder_,
        AddFilesFeature::Controls{ADD_VIDEO, Join_check, Clear_button, run_button, this});
    addFiles_->setFileChooser(fileChooser_);
    // The lambda is called on the spot, so the feature receives a finished picture and not a
    // callback.
    addFiles_->setMusicPicture([this] {
        Bitmap b;
        const QImage img = pictures_.musicThumb.convertToFormat(QImage::Format_BGR888);
        b.allocate(img.width(), img.height(), 24);
        // Copied row by row with the bitmap's stride. QImage pads each line to a multiple of 4
        // bytes (101 pixels: 303 bytes, padded to 304), and the copy relies on the bitmap's stride
        // being no longer than that.
        for (int y = 0; y < img.height(); ++y)
            std::memcpy(b.row(y), img.constScanLine(y), static_cast<size_t>(b.stride()));
        return b;
    }());

    // The DVD source: its menu, Add DVD, the load windows and the runner's DVD reads.
    dvd_ = std::make_unique<DvdFeature>(*this, tasks_, profiles_, settings_,
                                        DvdFeature::Controls{ADD_DVD, Clear_button, run_button, dvdMenu_, this});
    dvd_->fillSourceMenu();
    dvd_->connectRunner(conversion_->runner());
    conversion_->setProgressWindow(dvd_->progressWindow());
    connect(ADD_DVD, &TVelButton::OnClick, this, [this] { dvd_->addClicked(); });
    // The settings dialog's stream boxes follow the current title.
    const auto titleChanged = [this] { dvd_->controller().currentTitleChanged(); };
    // The controller is the context object, so both connections end with it and cannot call into a
    // destroyed DVD feature.
    connect(list_, &TaskListView::currentRowChanged, &dvd_->controller(), titleChanged);
    connect(list_, &TaskListView::streamChosen, &dvd_->controller(), titleChanged);

    // Previewing: the thumbnail, " Preview", the downloads window; titles through their own reads.
    player_ = std::make_unique<editing::PlayerFeature>(tasks_, this);
    player_->setWaitFunction([this](bool on) { on ? showWaitWindow() : closeWaitWindow(); });
    player_->setTitleAdapterFactory([](const TDVDItem& title) -> std::unique_ptr<engine::MemoryAccessAdapter> {
        return std::make_unique<dvd::TitleReader>(dvd::titleSource(title), true);
    });
    const auto stopPreview = [this] { player_->stopPreview(); };
    dvd_->setStopPreviewHook(stopPreview);
    addFiles_->setStopPreviewHook(stopPreview);
    conversion_->setStopPreviewHook(stopPreview);

    // Picks up dialogs that were made before the features, such as a message dialog needed early.
    connectDialogs();
}

// Can be repeated freely: each block is skipped until its main parts exist, and a repeat only sets
// the same pointers again. A dialog still missing is passed as null and replaced by the call that
// follows its creation.
void TBrindle::connectDialogs()
{
    // The update check is constructed here, not just linked, so it is made once, when both dialogs
    // are there. If the options dialog comes first, the call after the message dialog makes it.
    if (option_ && tips_ && !update_)
        update_ = std::make_unique<UpdateCheck>(settings_, this, tips_, option_, top_[CheckUpdate],
                                                QString::fromStdString(vendor_.site));
    if (set_) {
        set_->SetNamePrompt(saveof_);
        set_->SetMessageDialog(tips_);
    }
    if (conversion_) {
        conversion_->setSettingsDialog(set_);
        conversion_->setOptionsDialog(option_);
    }
    if (addFiles_)
        addFiles_->setSettingsDialog(set_);
    if (dvd_) {
        dvd_->setSettingsDialog(set_);
        dvd_->setOptionsDialog(option_);
    }
    if (set_ && chooser_) {
        chooser_->SetSettingsDialog(set_);
        TForm_Set::Hooks hooks;
        hooks.repaintTasks = [this] { repaintTasks(); };
        hooks.enableRunButton = [this] {
            // The settings dialog may ask for the convert button at any time; it is enabled only
            // with a task in the list and no conversion running.
            if (!tasks_.empty() && !converting())
                run_button->setEnabled(true);
        };
        hooks.customSaved = [this] { chooser_->Picker()->RebuildPage(ProfileList::CustomPage); };
        set_->SetHooks(std::move(hooks));
    }
}

void TBrindle::createWaitWindow()
{
    if (!wait_)
        wait_ = new TForm_wait(this);
}

void TBrindle::createSettingsDialog()
{
    if (set_)
        return;
    set_ = new TForm_Set(this);
    set_->AttachSettings(&settings_);
    // Until files are added there is nothing for its output boxes to change, as after Clear.
    set_->SetOutputControlsEnabled(!tasks_.empty());
    connectDialogs();
}

void TBrindle::createNamePrompt()
{
    if (!saveof_)
        saveof_ = new TForm_saveof(this);
    connectDialogs();
}

void TBrindle::createOptionsDialog()
{
    if (option_)
        return;
    option_ = new TForm_option(settings_, this);
    option_->CompletionMenu()->setStyleSheet(skin::menuStyle());
    connect(option_, &TForm_option::WatchChanged, this, [this] {
        if (watchFolder_)
            watchFolder_->apply();
    });
    // The watch may have reported its status before this dialog existed, so it is fetched once
    // here; later changes arrive through the feature's callback.
    if (watchFolder_)
        option_->SetWatchStatus(QString::fromStdString(watchFolder_->status()));
    connectDialogs();
}

ProfilePicker* TBrindle::picker() const { return chooser_ ? chooser_->Picker() : nullptr; }

std::string TBrindle::createEditor()
{
    if (editing_)
        return {};
    editing::EditingHost host;
    host.message = [this](const std::string& text, int mode) { return message(QString::fromStdString(text), mode); };
    host.repaintTasks = [this] { repaintTasks(); };
    editing_ = std::make_unique<editing::EditingFeature>(tasks_, std::move(host), this);
    if (std::string failure = editing_->startUpCheck(); !failure.empty())
        return failure;
    // The runner exists only after create(), so an editor made before it would stay unconnected to
    // conversions.
    if (runner())
        editing_->connectRunner(*runner());
    editing_->setDvdSourceFactory([](const TDVDItem& task, bool) { return dvd::TitleFrameSource::open(task); });
    return {};
}

void TBrindle::createAboutWindow()
{
    if (!about_) {
        about_ = new TForm_about(this, QString::fromStdString(vendor_.productPage()));
        // desktop_ is read at the click, so a later setDesktop() also applies to a window already
        // made.
        about_->SetOpenUrl([this](const QString& u) { desktop_.openUrl(u.toStdString()); });
    }
}

void TBrindle::createHelpCenter()
{
    if (!help_) {
        help_ = new TForm_help(this, QString::fromStdString(vendor_.site));
        help_->SetOpenUrl([this](const QString& u) { desktop_.openUrl(u.toStdString()); });
    }
}

void TBrindle::createSourceInformation()
{
    if (!info_)
        info_ = new TForm_INFO(this, &decoder_);
}

void TBrindle::createMessageDialog()
{
    if (!tips_)
        tips_ = new TForm_Tips(this);
    connectDialogs();
}

TForm_Tips* TBrindle::messageDialog()
{
    createMessageDialog();
    return tips_;
}

bool TBrindle::message(const QString& text, int mode)
{
    // A dialog already waiting for its answer cannot run a second time; a message that comes
    // meanwhile (a batch's end under the exit question) gets a dialog of its own.
    TForm_Tips* dialog = messageDialog();
    std::unique_ptr<TForm_Tips> own;
    // With a question open the count is 1, so a second message builds its own dialog and raises it
    // to 2; that dialog is destroyed on return, while tips_ goes on waiting.
    if (messagesOpen_ > 0) {
        own = std::make_unique<TForm_Tips>(this);
        dialog = own.get();
    }
    ++messagesOpen_;
    // Returns only after the answer, and events are still handled meanwhile, which is how another
    // call can arrive inside this one. The count must therefore go up before and down after.
    const bool confirmed = dialog->ShowMessage(text, mode).confirmed;
    --messagesOpen_;
    return confirmed;
}

// Reaches the shared dialog only; an extra one made inside message() is not withdrawn.
void TBrindle::withdrawQuestion()
{
    if (tips_)
        tips_->Withdraw();
}

void TBrindle::showCurrentProfile()
{
    if (chooser_)
        chooser_->ShowCurrent();
}

ProfilePreview* TBrindle::profilePicture() const { return chooser_ ? chooser_->Summary()->PaintBox2() : nullptr; }

ProfileBar* TBrindle::profileBar() const { return chooser_ ? chooser_->Bar() : nullptr; }

TVelLabel* TBrindle::summaryLabel(int line) const
{
    if (!chooser_)
        return nullptr;
    ProfileSummary* s = chooser_->Summary();
    TVelLabel* const labels[] = {s->FormatLabel(), s->VideoLabel(), s->AudioLabel()};
    return line >= 0 && line < 3 ? labels[line] : nullptr;
}

} // namespace brindle
