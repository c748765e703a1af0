#include "TBrindle.h"

#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include "ListGeometry.h"
#include "OpticalDrives.h"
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
#include "Shell.h"
#include "SkinPainter.h"
#include "SkinWindow.h"
#include "TForm_INFO.h"
#include "TForm_Set.h"
#include "TitleFrameSource.h"
#include "TForm_option.h"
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

namespace brindle {

const char* const TBrindle::TopHints[TopButtons] = {"Facebook",    "Twitter", "Check Update", "Option",
                                                    "Help Center", "Menu",    "Minimize",     "Exit"};
const char* const TBrindle::MainMenuCaptions[MainMenuEntries] = {"Product Overview", "Support via Email",
                                                                 "Support via Twitter", "Check Update Log", "About"};

namespace {

constexpr int ListTop = 72;
// The list's area, where files may be dropped (the empty-list picture covers it too).
const QRect ListArea(0, ListTop, 697, 477);

QString skinFile(const QString& name)
{
    return QString::fromStdString((programFolder() / "Skin").string()) + "/" + name;
}

QPixmap strip(const char* name, QSize frame, const QString& label, bool accent = false)
{
    return skin::pictureOr(QString::fromLatin1(name), QSize(frame.width() * 4, frame.height()),
                           skin::buttonStrip(frame, label, accent));
}

// The after-conversion button: a power mark drawn on each of the four frames of a plain strip.
QPixmap completionStrip(QSize frame)
{
    QPixmap pm = skin::pictureOr(QStringLiteral("btn_after.png"), QSize(frame.width() * 4, frame.height()),
                                 skin::buttonStrip(frame, QString(), false));
    if (pm.size() != QSize(frame.width() * 4, frame.height()) ||
        QFile::exists(skinFile(QStringLiteral("btn_after.png"))))
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(i == 3 ? QColor(110, 114, 122) : QColor(222, 224, 230), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c(frame.width() * i + frame.width() / 2.0, frame.height() / 2.0 + 1);
        p.drawArc(QRectF(c.x() - 6, c.y() - 6, 12, 12), 120 * 16, 300 * 16);
        p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() - 2));
    }
    return pm;
}

// One of the empty list's cards as a button: the card as drawn, lifted with an accent outline
// under the mouse, pressed darker, dimmed when disabled.
QPixmap cardStrip(const QImage& picture, const QRect& card)
{
    const int w = card.width(), h = card.height();
    QImage strip(w * 4, h, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    const QImage face = picture.copy(card);
    for (int f = 0; f < 4; ++f)
        p.drawImage(w * f, 0, face);
    p.setRenderHint(QPainter::Antialiasing);
    const struct {
        QColor line, fill;
    } looks[4] = {{Qt::transparent, Qt::transparent},
                  {QColor(245, 165, 36, 210), QColor(255, 255, 255, 14)},
                  {QColor(245, 165, 36), QColor(0, 0, 0, 50)},
                  {Qt::transparent, QColor(15, 16, 19, 140)}};
    for (int f = 1; f < 4; ++f) {
        p.setPen(looks[f].line.alpha() ? QPen(looks[f].line, 1.4) : QPen(Qt::NoPen));
        p.setBrush(looks[f].fill);
        p.drawRoundedRect(QRectF(w * f + 0.7, 0.7, w - 1.4, h - 1.4), 10, 10);
    }
    return QPixmap::fromImage(strip);
}

TVelButton* makeButton(QWidget* parent, const char* objectName, const QPixmap& picture, QPoint at)
{
    auto* b = new TVelButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->SetPicture(picture);
    b->move(at);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

TVelLabel* makeLabel(QWidget* parent, const QRect& geometry, const QColor& color, int pixelSize)
{
    auto* l = new TVelLabel(parent);
    l->setGeometry(geometry);
    l->SetFontColor(color);
    l->SetTransparent(true);
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    f.setPixelSize(pixelSize);
    l->setFont(f);
    return l;
}

void deleteFilesIn(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
}

} // namespace

TBrindle::TBrindle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TBrindle"));
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(Width, Height);
    setWindowOpacity(Opacity / 255.0);
    setAcceptDrops(true);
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
    if (background_.size() != QSize(Width, Height)) {
        background_ = QImage(Width, Height, QImage::Format_RGB32);
        background_.fill(QColor(21, 22, 26));
    }
    pictures_ = ListPictures::load();
    vendor_ = VendorLinks::read(settings_.ini());
    setDesktop({});

    Timer_close.setSingleShot(true);
    Timer_close.setInterval(1000);
    connect(&Timer_close, &QTimer::timeout, this, [this] {
        Timer_close.stop();
        close();
    });

    buildControls();
    buildMenus();
    // The automatic update schedule runs at the first show.
    connect(this, &TBrindle::firstShown, this, [this] {
        if (update_)
            update_->FirstShow();
    });
}

TBrindle::~TBrindle() { releaseAll(); }

void TBrindle::setDesktop(Desktop desktop)
{
    desktop_ = Desktop::withDefaults(std::move(desktop), [this](const std::string& text) { showMessage(text); });
    if (output_) {
        OutputFolderBox::Hooks hooks;
        hooks.lastOutputFile = [this] { return runner() ? runner()->lastOutputFile() : std::string(); };
        hooks.revealFile = [this](const std::string& f) { desktop_.revealFile(f); };
        hooks.openFolder = [this](const std::string& f) { desktop_.openFolder(f); };
        output_->setHooks(std::move(hooks));
    }
}

void TBrindle::setFileChooser(std::function<std::optional<std::vector<std::string>>()> chooser)
{
    fileChooser_ = std::move(chooser);
    if (addFiles_)
        addFiles_->setFileChooser(fileChooser_);
}

// ---- controls -------------------------------------------------------------------------------

void TBrindle::buildControls()
{
    static const char* const topFiles[TopButtons] = {"top_facebook.png", "top_twitter.png", "top_update.png",
                                                     "top_option.png",   "top_help.png",    "top_menu.png",
                                                     "top_min.png",      "top_exit.png"};
    static const char* const topLabels[TopButtons] = {"f", "t", "U", "O", "?", "=", "_", "x"};
    for (int i = 0; i < TopButtons; ++i) {
        top_[i] = makeButton(this, topFiles[i], strip(topFiles[i], QSize(26, 20), QString::fromLatin1(topLabels[i])),
                             QPoint(736 + 26 * i, 0));
        top_[i]->setToolTip(QString::fromLatin1(TopHints[i]));
        const auto b = static_cast<TopButton>(i);
        connect(top_[i], &TVelButton::OnClick, this, [this, b] { topButtonClicked(b); });
    }
    // In the top bar, which stays a handle for moving the window.
    batchLabel_ = makeLabel(this, QRect(200, 2, 400, 16), QColor(154, 160, 170), 12);
    batchLabel_->setObjectName(QStringLiteral("BatchRemaining"));
    batchLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    batchLabel_->hide();

    ADD_VIDEO = makeButton(this, "ADD_VIDEO", strip("btn_add_video.png", QSize(138, 44), "Add Video"), QPoint(12, 21));
    DOWNLOAD_VIDEO = makeButton(this, "DOWNLOAD_VIDEO",
                                strip("btn_download_video.png", QSize(159, 44), "Download Video"), QPoint(160, 21));
    videofile_button =
        makeButton(this, "videofile_button", strip("btn_arrow.png", QSize(18, 44), "v"), QPoint(319, 21));
    ADD_DVD = makeButton(this, "ADD_DVD", strip("btn_add_dvd.png", QSize(148, 44), "Add DVD"), QPoint(356, 21));
    select_Button = makeButton(this, "select_Button", strip("btn_arrow.png", QSize(18, 44), "v"), QPoint(504, 21));
    Clear_button = makeButton(this, "Clear_button", strip("btn_clear.png", QSize(100, 44), "Clear"), QPoint(565, 21));
    Clear_button->setEnabled(false);
    connect(ADD_VIDEO, &TVelButton::OnClick, this, &TBrindle::addFilesClicked);
    connect(DOWNLOAD_VIDEO, &TVelButton::OnClick, this, [this] {
        if (downloads_)
            downloads_->downloadClicked();
    });
    connect(Clear_button, &TVelButton::OnClick, this, &TBrindle::clearAll);
    connect(select_Button, &TVelButton::OnClick, this,
            [this] { dvdMenu_->popup(select_Button->mapToGlobal(QPoint(0, select_Button->height()))); });
    connect(videofile_button, &TVelButton::OnClick, this,
            [this] { downloadsMenu_->popup(videofile_button->mapToGlobal(QPoint(0, videofile_button->height()))); });

    FORMAT_BUTTON =
        makeButton(this, "FORMAT_BUTTON", strip("btn_format.png", QSize(190, 34), QString(), true), QPoint(712, 98));
    FORMAT_BUTTON->SetMYTextColor(Qt::white);
    Set_button = makeButton(this, "Set_button", strip("btn_settings.png", QSize(34, 34), "S"), QPoint(906, 98));
    Set_button->setToolTip(QStringLiteral("Settings"));

    Join_check = new TVelButton_trun(this);
    Join_check->setObjectName(QStringLiteral("Join_check"));
    Join_check->SetPicture(skin::pictureOr(QStringLiteral("switch.png"), QSize(160, 22),
                                           skin::buttonStrip(QSize(40, 22), QString(), false)));
    Join_check->move(712, 449);
    Join_check->setCursor(Qt::PointingHandCursor);
    joinLabel_ = makeLabel(this, QRect(760, 452, 146, 16), QColor(154, 160, 170), 12);
    joinLabel_->SetCaption(QString::fromLatin1(MergeSwitchText));
    connect(Join_check, &TVelButton::OnClick, this, [this] {
        if (conversion_)
            conversion_->mergeSwitchClicked(Join_check->Down());
    });

    // The after-conversion choice at the end of the merge row; it opens the options dialog's menu.
    completionButton_ = makeButton(this, "AfterConversion_button", completionStrip(QSize(26, 24)), QPoint(912, 448));
    completionButton_->setEnabled(false);
    connect(completionButton_, &TVelButton::OnClick, this, [this] {
        if (conversion_)
            conversion_->openCompletionMenu();
    });

    run_button =
        makeButton(this, "run_button", strip("btn_convert.png", QSize(226, 54), "Convert", true), QPoint(712, 482));
    run_button->setEnabled(false);
    cancel_button = makeButton(this, "cancel_button", strip("btn_stop.png", QSize(226, 54), "Stop"), QPoint(712, 482));
    cancel_button->hide();
    cancel_button->setEnabled(false);
    connect(run_button, &TVelButton::OnClick, this, &TBrindle::runClicked);
    connect(cancel_button, &TVelButton::OnClick, this, &TBrindle::cancelClicked);

    scroll_ = new TVelScrollBar(this);
    scroll_->setObjectName(QStringLiteral("ScrollBar1"));
    scroll_->SetPicture_Button1(strip("scroll_up.png", QSize(17, 17), QString()));
    scroll_->SetPicture_Button2(strip("scroll_down.png", QSize(17, 17), QString()));
    scroll_->SetPicture_Space(strip("scroll_track.png", QSize(17, 443), QString()));
    scroll_->SetPicture_Bar(strip("scroll_thumb.png", QSize(17, 25), QString()));
    scroll_->move(680, ListTop);

    list_ = new TaskListView(tasks_, pictures_, scroll_, this, this);
    list_->move(0, ListTop);
    list_->setBackground(background_.copy(0, ListTop, listgeo::BufferWidth, listgeo::PaintHeight));
    TaskListView::Hooks hooks;
    hooks.converting = [this] { return converting(); };
    hooks.removed = [this] { taskRemoved(); };
    hooks.clearAll = [this] { clearAll(); };
    hooks.clearEnabled = [this] { return Clear_button->isEnabled(); };
    hooks.taskRun = [this](int row) { return conversion_ ? conversion_->taskRun(row) : TaskListView::TaskRun::None; };
    hooks.togglePause = [this](int row) {
        if (conversion_)
            conversion_->toggleTaskPause(row);
    };
    hooks.cancelTask = [this](int row) {
        if (conversion_)
            conversion_->cancelTask(row);
    };
    hooks.batchPaused = [this] { return conversion_ && conversion_->runner().isPaused(); };
    hooks.toggleBatchPause = [this] {
        if (conversion_)
            conversion_->togglePause();
    };
    hooks.openEditor = [this] {
        if (editing_)
            editing_->openEditor();
    };
    hooks.openPlayer = [this] {
        if (player_)
            player_->previewCurrent();
    };
    hooks.showSourceInfo = [this] {
        TDVDItem* task = tasks_.current();
        if (!task || !info_)
            return;
        InfoSource source;
        source.dvd = tasks_.dvdMode();
        source.task = tasks_.ptr(tasks_.currentIndex());
        source.path = task->SourcePath;
        info_->ShowFor(source);
    };
    hooks.revealFile = [this](const std::string& f) { desktop_.revealFile(f); };
    hooks.openFolder = [this](const std::string& f) {
        std::error_code ec;
        std::filesystem::create_directories(f, ec);
        desktop_.openFolder(f);
    };
    hooks.openUrl = [this](const std::string& u) { desktop_.openUrl(u); };
    hooks.copyText = [](const std::string& t) { QGuiApplication::clipboard()->setText(QString::fromStdString(t)); };
    list_->setHooks(std::move(hooks));

    logo_ = new TVelImage(this);
    logo_->setObjectName(QStringLiteral("LOGO_IMAGE"));
    logo_->SetPicture(QPixmap::fromImage(pictures_.emptyList));
    logo_->setGeometry(0, ListTop, 695, 477);
    // Its three cards are the source row's buttons again: whatever those do, the cards do.
    TVelButton* const sources[EmptyListCards] = {ADD_VIDEO, DOWNLOAD_VIDEO, ADD_DVD};
    static const char* const cardNames[EmptyListCards] = {"AddVideoCard", "DownloadVideoCard", "AddDvdCard"};
    for (int i = 0; i < EmptyListCards; ++i) {
        const QRect card(84 + i * 180, 330, 168, 92);
        cards_[i] = makeButton(logo_, cardNames[i], cardStrip(pictures_.emptyList, card), card.topLeft());
        TVelButton* source = sources[i];
        connect(cards_[i], &TVelButton::OnClick, this, [source] {
            if (source->isEnabled())
                emit source->OnClick();
        });
    }

    output_ = new OutputFolderBox(this, settings_);
    setDesktop(desktop_);
    nameControls();
    addShortcuts();
}

void TBrindle::nameControls()
{
    // The pictures carry the captions; screen readers get them here.
    const std::pair<TVelButton*, const char*> names[] = {
        {ADD_VIDEO, "Add Video"},
        {DOWNLOAD_VIDEO, "Download Video"},
        {videofile_button, "Downloaded videos menu"},
        {ADD_DVD, "Add DVD"},
        {select_Button, "DVD source menu"},
        {Clear_button, "Clear"},
        {Join_check, "Merge into one file"},
        {completionButton_, "After conversion"},
        {run_button, "Convert"},
        {cancel_button, "Stop"},
        {cards_[0], "Add Video"},
        {cards_[1], "Download Video"},
        {cards_[2], "Add DVD"},
    };
    for (const auto& [button, name] : names)
        button->setAccessibleName(QString::fromLatin1(name));
    FORMAT_BUTTON->setAccessibleName(QStringLiteral("Output format"));
    // Tab follows the work: sources, the profile, converting, the output folder, then the top bar.
    std::vector<QWidget*> order = {ADD_VIDEO,    DOWNLOAD_VIDEO, videofile_button,  ADD_DVD,    select_Button,
                                   Clear_button, cards_[0],      cards_[1],         cards_[2],  FORMAT_BUTTON,
                                   Set_button,   Join_check,     completionButton_, run_button, cancel_button};
    order.insert(order.end(), {output_->box(), output_->browseButton(), output_->openButton()});
    for (TVelButton* b : top_)
        order.push_back(b);
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    ADD_VIDEO->setShortcutText(QStringLiteral("Ctrl+O"));
    run_button->setShortcutText(QStringLiteral("Ctrl+Return"));
    top_[Option]->setShortcutText(QStringLiteral("Ctrl+,"));
}

void TBrindle::addShortcuts()
{
    auto key = [this](const QKeySequence& keys, std::function<void()> what) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, std::move(what));
    };
    auto press = [](TVelButton* b) {
        if (b->isVisible() && b->isEnabled())
            b->click();
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [this, press] { press(ADD_VIDEO); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Return), [this, press] { press(run_button); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this, press] { press(run_button); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this, press] { press(top_[Option]); });
    key(QKeySequence::Delete, [this] {
        if (!converting() && !tasks_.empty() && list_->isEnabled())
            list_->runMenuEntry(TaskListView::Remove);
    });
    key(QKeySequence(Qt::Key_Space), [this] {
        const int row = tasks_.currentIndex();
        if (conversion_ && conversion_->taskRun(row) != TaskListView::TaskRun::None)
            conversion_->toggleTaskPause(row);
    });
}

void TBrindle::buildMenus()
{
    mainMenu_ = new QMenu(this);
    mainMenu_->setObjectName(QStringLiteral("MainMenu"));
    mainMenu_->setStyleSheet(skin::menuStyle());
    for (int i = 0; i < MainMenuEntries; ++i) {
        QAction* a = mainMenu_->addAction(QString::fromLatin1(MainMenuCaptions[i]));
        const auto e = static_cast<MainMenuEntry>(i);
        connect(a, &QAction::triggered, this, [this, e] { mainMenuTriggered(e); });
    }

    dvdMenu_ = new QMenu(this);
    dvdMenu_->setObjectName(QStringLiteral("DvdSourceMenu"));
    dvdMenu_->setStyleSheet(skin::menuStyle());

    downloadsMenu_ = new QMenu(this);
    downloadsMenu_->setObjectName(QStringLiteral("DownloadsMenu"));
    downloadsMenu_->setStyleSheet(skin::menuStyle());
    QAction* downloaded = downloadsMenu_->addAction(QStringLiteral("Downloaded Videos"));
    connect(downloaded, &QAction::triggered, this, [this] {
        if (downloads_)
            downloads_->downloadedVideos();
    });
    downloadsMenu_->addSeparator();
    QAction* location = downloadsMenu_->addAction(QStringLiteral("Open File Location"));
    connect(location, &QAction::triggered, this, [this] {
        if (downloads_)
            downloads_->openDownloadFolder();
    });
}

void TBrindle::fillDvdSourceMenu()
{
    dvdMenu_->clear();
    dvdDrives_.clear();
    for (const OpticalDrive& d : listOpticalDrives())
        dvdDrives_.push_back(d.mountPoint.empty() ? d.device : d.mountPoint);
    if (dvdDrives_.empty()) {
        dvdMenu_->addAction(QString::fromLatin1(NoDvdDeviceText))->setEnabled(false);
        dvdRoot_.clear();
        return;
    }
    QMenu* select = dvdMenu_->addMenu(QString::fromLatin1(SelectDvdDeviceText));
    select->setStyleSheet(skin::menuStyle());
    for (const std::string& root : dvdDrives_) {
        QString caption = QString::fromStdString(root);
        QAction* a = select->addAction(caption.replace('&', QLatin1String("&&")));
        connect(a, &QAction::triggered, this, [this, root] { dvdRoot_ = root; });
    }
    dvdRoot_ = dvdDrives_.front();
}

// ---- creation -------------------------------------------------------------------------------

StartupFailure TBrindle::create()
{
    firstShow_ = true;
    showEmptyList(true);
    setMask(roundedOutline(size()));
    if (!filterInstalled_) {
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
    scroll_->SetMaxHeight(listgeo::VisibleHeight);
    scroll_->SetShowHeight(listgeo::VisibleHeight);

    if (StartupFailure f = checkEngine(); f != StartupFailure::None)
        return f;
    if (StartupFailure f = checkPlayback(); f != StartupFailure::None)
        return f;

    fillDvdSourceMenu();

    std::string error;
    if (!profiles_.load(programFile("format.dat"), settingsFile("User.ini"), settings_, &error))
        return StartupFailure::Catalogue;
    composeFeatures();
    // Opening the devices may load drivers: off this thread, and the encoders are offered once known.
    hardwareProbe_ = std::thread([this] {
        std::vector<std::string> found = engine::usableHardwareEncoders();
        QMetaObject::invokeMethod(
            this, [found = std::move(found)]() mutable { setHardwareEncoders(std::move(found)); },
            Qt::QueuedConnection);
    });

    showCurrentProfile();
    output_->setFolder(QString::fromStdString(settings_.outputDir()));
    return StartupFailure::None;
}

void TBrindle::composeFeatures()
{
    TaskList::Hooks taskHooks;
    taskHooks.conversionRunning = [this] { return converting(); };
    taskHooks.listChanged = [this](bool empty) {
        if (empty)
            showEmptyList(true);
        repaintTasks();
    };
    taskHooks.stopDownload = [this](TDVDItem& t) {
        if (downloads_)
            downloads_->stopDownload(t);
    };
    tasks_.setHooks(std::move(taskHooks));
    tasks_.setCurrentIndex(-1);

    // Downloads: the download button, its menu, the link and downloads windows.
    downloadView_ = std::make_unique<MainDownloadView>(*this);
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
    chooser_->Picker()->SetOpenGuard([this] { return !(wait_ && wait_->isVisible()); });
    conversion_->setChooser(chooser_);

    // Adding files: the add button and drops on the list.
    addFiles_ = std::make_unique<AddFilesFeature>(
        *this, tasks_, profiles_, decoder_,
        AddFilesFeature::Controls{ADD_VIDEO, Join_check, Clear_button, run_button, this});
    addFiles_->setFileChooser(fileChooser_);
    addFiles_->setMusicPicture([this] {
        Bitmap b;
        const QImage img = pictures_.musicThumb.convertToFormat(QImage::Format_BGR888);
        b.allocate(img.width(), img.height(), 24);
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

    connectDialogs();
}

void TBrindle::connectDialogs()
{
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
    if (runner())
        editing_->connectRunner(*runner());
    editing_->setDvdSourceFactory([](const TDVDItem& task, bool) { return dvd::TitleFrameSource::open(task); });
    return {};
}

void TBrindle::createAboutWindow()
{
    if (!about_) {
        about_ = new TForm_about(this, QString::fromStdString(vendor_.productPage()));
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
    if (messagesOpen_ > 0) {
        own = std::make_unique<TForm_Tips>(this);
        dialog = own.get();
    }
    ++messagesOpen_;
    const bool confirmed = dialog->ShowMessage(text, mode).confirmed;
    --messagesOpen_;
    return confirmed;
}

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

// ---- window frame ---------------------------------------------------------------------------

void TBrindle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, background_);
}

void TBrindle::setVisible(bool visible)
{
    // Placed before the window is mapped, so the window manager is asked for that place and
    // Qt's idea of the window's position (menus, dialogs centred on it) is the real one from the
    // first start. A window restored from the task bar keeps the place the user gave it.
    if (visible && !isVisible() && !isMinimized()) {
        QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
        if (where)
            move(centredPosition(where->availableGeometry(), size()));
    }
    QWidget::setVisible(visible);
}

void TBrindle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        emit firstShown();
    }
}

void TBrindle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TBrindle::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
}

void TBrindle::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

bool TBrindle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
            list_->hideDropDown();
            if (dy != 0 && list_->contentScrolls())
                list_->scrollBy(dy > 0 ? -30 : 30);
            // One wheel turn reaches the filter once per widget it travels through.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TBrindle::bringForward()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TBrindle::startCloseTimer() { Timer_close.start(); }

void TBrindle::exitClicked()
{
    if (conversion_ && !conversion_->confirmExit(ExitQuestion))
        return;
    close();
}

void TBrindle::closeEvent(QCloseEvent* event)
{
    releaseAll();
    event->accept();
}

void TBrindle::releaseAll()
{
    if (released_)
        return;
    released_ = true;
    if (hardwareProbe_.joinable())
        hardwareProbe_.join();
    deleteFilesIn(mergeWorkFolder());
    if (filterInstalled_) {
        qApp->removeEventFilter(this);
        filterInstalled_ = false;
    }
    Timer_close.stop();
    if (conversion_)
        conversion_->stopForExit();
    // Every download is asked to stop; each ends within milliseconds, leaving its partial file.
    if (downloads_)
        downloads_->stopAll();
    player_.reset();
    addFiles_.reset();
    conversion_.reset();
    update_.reset();
    // Download threads are asked to stop through the list's hook as their tasks go.
    TaskList::Hooks keep;
    tasks_.setHooks(std::move(keep));
    tasks_.clearAll();
    downloads_.reset();
    downloadView_.reset();
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
}

// ---- top bar and menus ----------------------------------------------------------------------

void TBrindle::topButtonClicked(TopButton b)
{
    switch (b) {
    case Facebook:
        desktop_.openUrl(vendor_.facebook);
        break;
    case Twitter:
        desktop_.openUrl(vendor_.twitter);
        break;
    case CheckUpdate:
        // The options dialog's "Check Now"; the update check itself hooks onto it.
        if (option_)
            emit option_->CheckNow();
        break;
    case Option:
        createOptionsDialog();
        option_->ShowModalCentred();
        break;
    case HelpCenter:
        createHelpCenter();
        help_->ShowModalCentred();
        break;
    case Menu:
        mainMenu_->popup(top_[Menu]->mapToGlobal(QPoint(0, 20)));
        break;
    case Minimize:
        showMinimized();
        break;
    case Exit:
        exitClicked();
        break;
    case TopButtons:
        break;
    }
}

void TBrindle::mainMenuTriggered(MainMenuEntry e)
{
    switch (e) {
    case ProductOverview:
        desktop_.openUrl(vendor_.productPage());
        break;
    case SupportViaEmail:
        desktop_.openMail(vendor_.mail);
        break;
    case SupportViaTwitter:
        desktop_.openUrl(vendor_.twitter);
        break;
    case CheckUpdateLog:
        desktop_.openUrl(vendor_.updateLogPage());
        break;
    case About:
        createAboutWindow();
        about_->ShowModalCentred();
        break;
    case MainMenuEntries:
        break;
    }
}

// ---- the list -------------------------------------------------------------------------------

void TBrindle::showEmptyList(bool empty)
{
    if (empty) {
        logo_->show();
        logo_->raise();
        Clear_button->setEnabled(false);
    } else {
        logo_->hide();
    }
}

void TBrindle::taskRemoved()
{
    if (tasks_.empty())
        showEmptyList(true);
    repaintTasks();
}

void TBrindle::clearAll()
{
    tasks_.clearAll();
    showEmptyList(true);
    Clear_button->setEnabled(false);
    run_button->setEnabled(false);
    list_->hideDropDown();
    if (set_)
        set_->SetOutputControlsEnabled(false);
    repaintTasks();
    showCurrentProfile();
}

void TBrindle::addFilesClicked()
{
    if (addFiles_)
        addFiles_->addClicked();
}

void TBrindle::addDroppedFiles(const std::vector<std::string>& paths)
{
    if (addFiles_)
        addFiles_->addDropped(paths);
}

namespace {

// Dropped files are only ever read: a move would have a file manager remove the originals.
bool takeAsCopy(QDropEvent* event)
{
    const Qt::DropActions offered = event->possibleActions();
    if (offered & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (offered & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

} // namespace

void TBrindle::dragEnterEvent(QDragEnterEvent* event)
{
    // Taken wherever a drag from another program comes in (usually over the edge or the top
    // bar): a refused enter gets no moves and no drop. The moves say where it may land.
    if (ADD_VIDEO->isEnabled() && !AddFilesFeature::droppedFiles(event->mimeData()).empty())
        takeAsCopy(event);
}

void TBrindle::dragMoveEvent(QDragMoveEvent* event)
{
    if (ListArea.contains(event->position().toPoint()) && ADD_VIDEO->isEnabled() &&
        !AddFilesFeature::droppedFiles(event->mimeData()).empty() && takeAsCopy(event))
        return;
    event->ignore();
}

void TBrindle::dropEvent(QDropEvent* event)
{
    if (!ListArea.contains(event->position().toPoint()))
        return;
    const std::vector<std::string> files = AddFilesFeature::droppedFiles(event->mimeData());
    if (files.empty() || !takeAsCopy(event))
        return;
    // The drag source waits for the drop to finish; probing runs after it has.
    QMetaObject::invokeMethod(
        this, [this, files] { addDroppedFiles(files); }, Qt::QueuedConnection);
}

// ---- conversion -----------------------------------------------------------------------------

bool TBrindle::converting() const { return conversion_ && conversion_->converting(); }

void TBrindle::runClicked()
{
    if (conversion_)
        conversion_->runClicked();
}

void TBrindle::cancelClicked()
{
    if (conversion_)
        conversion_->cancelClicked();
}

// ---- the shell the features borrow --------------------------------------------------------------

void TBrindle::showMessage(const std::string& text) { message(QString::fromStdString(text), 0); }

bool TBrindle::askOkCancel(const std::string& text) { return message(QString::fromStdString(text), 1); }

void TBrindle::disableAllBut(const std::set<QWidget*>& keep)
{
    remembered_.clear();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || keep.count(w))
            continue;
        remembered_[w] = w->isEnabled();
        w->setEnabled(false);
    }
}

void TBrindle::holdControls(Hold hold)
{
    if (hold == Hold::AddingFiles) {
        std::set<QWidget*> keep{Join_check, logo_};
        for (TVelLabel* l : findChildren<TVelLabel*>(Qt::FindDirectChildrenOnly))
            keep.insert(l);
        disableAllBut(keep);
        return;
    }
    disableAllBut({top_[Minimize], top_[Exit], scroll_, run_button, cancel_button, list_, Join_check});
    // Keys go to the list while it converts (Space for the current row), not to whichever
    // control was left with the focus.
    list_->setFocus(Qt::OtherFocusReason);
}

void TBrindle::releaseControls()
{
    for (const auto& [w, enabled] : remembered_)
        w->setEnabled(enabled);
    remembered_.clear();
}

void TBrindle::setBusyCursor(bool on)
{
    if (on == busyCursor_)
        return;
    busyCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TBrindle::showWaitWindow()
{
    createWaitWindow();
    wait_->ShowWait();
}

void TBrindle::closeWaitWindow()
{
    if (wait_)
        wait_->close();
}

void TBrindle::repaintTasks()
{
    if (list_)
        list_->repaintList();
}

} // namespace brindle
