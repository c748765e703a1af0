// The main window's controls, shortcuts and menus, and what the top bar and the main menu do.
#include "TBrindle.h"

#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QPainter>

#include "ListGeometry.h"
#include "OpticalDrives.h"
#include "OutputFolderBox.h"
#include "EditingFeature.h"
#include "PlayerFeature.h"
#include "Runner.h"
#include "Shell.h"
#include "SkinPainter.h"
#include "TForm_INFO.h"
#include "TForm_option.h"
#include "TForm_about.h"
#include "TForm_help.h"
#include "TVelButton.h"
#include "TVelLabel.h"
#include "TVelScrollBar.h"
#include "TaskListView.h"
#include "TBrindleParts.h"

namespace brindle {

namespace {

using mainparts::ListTop;
using mainparts::skinFile;

// The requested size covers four frames side by side, so a 26 by 20 frame asks for a picture of
// 104 by 20. The drawn strip is an argument, so it is built on each call, whichever picture is
// used in the end.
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
    // The mark goes onto the plain drawn strip alone. A strip that has its own skin file is
    // returned untouched, and so is one of another size, because the frame offsets below would not
    // fit it.
    if (pm.size() != QSize(frame.width() * 4, frame.height()) ||
        QFile::exists(skinFile(QStringLiteral("btn_after.png"))))
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Each mark is placed from its own frame's centre: with 26 by 24 frames, frame 2 is centred on
    // x = 52 + 13 = 65, y = 13. The last frame is the disabled one and gets the duller grey.
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(i == 3 ? QColor(110, 114, 122) : QColor(222, 224, 230), 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c(frame.width() * i + frame.width() / 2.0, frame.height() / 2.0 + 1);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc starts at 120 degrees and sweeps 300, ending at 60, which leaves a gap at the
        // top for the upright stroke.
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
    // A new QImage has undefined pixels, so it is cleared before the faces are blended onto it.
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    const QImage face = picture.copy(card);
    for (int f = 0; f < 4; ++f)
        p.drawImage(w * f, 0, face);
    p.setRenderHint(QPainter::Antialiasing);
    // Indexed by frame: normal, under the mouse, pressed, disabled. The first entry just keeps the
    // index equal to the frame number, since the loop below starts at 1 and leaves the normal face
    // as drawn.
    const struct {
        QColor line, fill;
    } looks[4] = {{Qt::transparent, Qt::transparent},
                  {QColor(245, 165, 36, 210), QColor(255, 255, 255, 14)},
                  {QColor(245, 165, 36), QColor(0, 0, 0, 50)},
                  {Qt::transparent, QColor(15, 16, 19, 140)}};
    for (int f = 1; f < 4; ++f) {
        p.setPen(looks[f].line.alpha() ? QPen(looks[f].line, 1.4) : QPen(Qt::NoPen));
        p.setBrush(looks[f].fill);
        // The inset of 0.7 is half the 1.4 pen width, so the outline's outer edge ends at the
        // frame border. For a card 168 wide, frame 1 is painted from x = 168 to 336 and does not
        // bleed into its neighbours.
        p.drawRoundedRect(QRectF(w * f + 0.7, 0.7, w - 1.4, h - 1.4), 10, 10);
    }
    return QPixmap::fromImage(strip);
}

// The new button belongs to its parent widget, which also sets what the position is relative to:
// the window for the toolbar buttons, the logo picture for the empty list's cards.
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
    // A size in pixels rather than points keeps the text in step with the fixed label rectangles,
    // such as 12 pixel text in a 16 pixel high label, whatever the screen's resolution.
    f.setPixelSize(pixelSize);
    l->setFont(f);
    return l;
}

} // namespace

// ---- controls -------------------------------------------------------------------------------

void TBrindle::buildControls()
{
    // Position is what ties a button to its action: index i selects the file, the letter and the
    // hint, and is then cast to TopButton for topButtonClicked(). These arrays, TopHints and the
    // enum must therefore keep the same order. The file name also serves as the object name.
    static const char* const topFiles[TopButtons] = {"top_facebook.png", "top_twitter.png", "top_update.png",
                                                     "top_option.png",   "top_help.png",    "top_menu.png",
                                                     "top_min.png",      "top_exit.png"};
    static const char* const topLabels[TopButtons] = {"f", "t", "U", "O", "?", "=", "_", "x"};
    for (int i = 0; i < TopButtons; ++i) {
        // The buttons touch, each 26 wide, so the one at index 3 starts at x = 736 + 78 = 814.
        top_[i] = makeButton(this, topFiles[i], strip(topFiles[i], QSize(26, 20), QString::fromLatin1(topLabels[i])),
                             QPoint(736 + 26 * i, 0));
        top_[i]->setToolTip(QString::fromLatin1(TopHints[i]));
        const auto b = static_cast<TopButton>(i);
        connect(top_[i], &TVelButton::OnClick, this, [this, b] { topButtonClicked(b); });
    }
    // In the top bar, which stays a handle for moving the window.
    batchLabel_ = makeLabel(this, QRect(200, 2, 400, 16), QColor(154, 160, 170), 12);
    batchLabel_->setObjectName(QStringLiteral("BatchRemaining"));
    // Presses on the text go straight to the window underneath, whose mousePressEvent() starts the
    // move.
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
    // This enabled state is also what the list reads through its clearEnabled hook below, so
    // changing it here governs both places.
    Clear_button->setEnabled(false);
    connect(ADD_VIDEO, &TVelButton::OnClick, this, &TBrindle::addFilesClicked);
    // The feature pointer is tested at click time, here and in the handlers below, because
    // releaseAll() resets the features while the buttons still exist.
    connect(DOWNLOAD_VIDEO, &TVelButton::OnClick, this, [this] {
        if (downloads_)
            downloads_->downloadClicked();
    });
    connect(Clear_button, &TVelButton::OnClick, this, &TBrindle::clearAll);
    // The menu drops from the button's lower left corner. dvdMenu_ is used untested, as is
    // downloadsMenu_ below, so buildMenus() must have run before the first click.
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
    // The handler passes on the switch's state as read at the click, so the feature is told which
    // way it stands and need not keep a toggle of its own in step.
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
    // Stop lies on exactly the same rectangle as Convert, so showing one has to go with hiding the
    // other. At the start Convert is visible but disabled, and Stop is hidden.
    cancel_button = makeButton(this, "cancel_button", strip("btn_stop.png", QSize(226, 54), "Stop"), QPoint(712, 482));
    cancel_button->hide();
    cancel_button->setEnabled(false);
    connect(run_button, &TVelButton::OnClick, this, &TBrindle::runClicked);
    connect(cancel_button, &TVelButton::OnClick, this, &TBrindle::cancelClicked);

    // The scroll bar has to exist before the list, whose constructor takes a pointer to it.
    scroll_ = new TVelScrollBar(this);
    scroll_->setObjectName(QStringLiteral("ScrollBar1"));
    scroll_->SetPicture_Button1(strip("scroll_up.png", QSize(17, 17), QString()));
    scroll_->SetPicture_Button2(strip("scroll_down.png", QSize(17, 17), QString()));
    scroll_->SetPicture_Space(strip("scroll_track.png", QSize(17, 443), QString()));
    scroll_->SetPicture_Bar(strip("scroll_thumb.png", QSize(17, 25), QString()));
    scroll_->move(680, ListTop);

    list_ = new TaskListView(tasks_, pictures_, scroll_, this, this);
    list_->move(0, ListTop);
    // The list gets the slice of the window's background that lies behind it. As paintEvent()
    // draws the whole picture from the window's corner, cutting at ListTop makes the two join
    // without a seam.
    list_->setBackground(background_.copy(0, ListTop, listgeo::BufferWidth, listgeo::PaintHeight));
    // The list reaches the rest of the window through these callbacks. They look up the features
    // when called, so a feature that is absent at that moment means no action, a false, or
    // TaskRun::None.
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
        // The DVD flag comes from the mode of the list as a whole, while the pointer and the path
        // belong to the current task.
        InfoSource source;
        source.dvd = tasks_.dvdMode();
        source.task = tasks_.ptr(tasks_.currentIndex());
        source.path = task->SourcePath;
        info_->ShowFor(source);
    };
    hooks.revealFile = [this](const std::string& f) { desktop_.revealFile(f); };
    hooks.openFolder = [this](const std::string& f) {
        // Missing parent folders are created too. The error_code overload reports a failure
        // instead of throwing, and the open request is made either way.
        std::error_code ec;
        std::filesystem::create_directories(f, ec);
        desktop_.openFolder(f);
    };
    hooks.openUrl = [this](const std::string& u) { desktop_.openUrl(u); };
    hooks.copyText = [](const std::string& t) { QGuiApplication::clipboard()->setText(QString::fromStdString(t)); };
    list_->setHooks(std::move(hooks));

    // Created after the list and placed at the same top edge, so it is stacked above it. The cards
    // are its children, and hiding the picture hides them with it.
    logo_ = new TVelImage(this);
    logo_->setObjectName(QStringLiteral("LOGO_IMAGE"));
    logo_->SetPicture(QPixmap::fromImage(pictures_.emptyList));
    logo_->setGeometry(0, ListTop, 695, 477);
    // Its three cards are the source row's buttons again: whatever those do, the cards do.
    TVelButton* const sources[EmptyListCards] = {ADD_VIDEO, DOWNLOAD_VIDEO, ADD_DVD};
    static const char* const cardNames[EmptyListCards] = {"AddVideoCard", "DownloadVideoCard", "AddDvdCard"};
    for (int i = 0; i < EmptyListCards; ++i) {
        // One rectangle serves both to cut the card out of the picture and to place the button, so
        // the button lands exactly over its drawn card. Card 2 starts at x = 84 + 360 = 444.
        const QRect card(84 + i * 180, 330, 168, 92);
        cards_[i] = makeButton(logo_, cardNames[i], cardStrip(pictures_.emptyList, card), card.topLeft());
        TVelButton* source = sources[i];
        connect(cards_[i], &TVelButton::OnClick, this, [source] {
            // Emitting the signal directly would bypass the source button's disabled state. That
            // matters while files are being added: holdControls() keeps the logo and its cards
            // enabled but disables the source row.
            if (source->isEnabled())
                emit source->OnClick();
        });
    }

    // The output box must exist before nameControls(), which puts its three widgets into the tab
    // order. The buttons and cards above are needed there as well.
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
    // Each call places the second widget right after the first, so the pairs must be linked from
    // front to back: Add Video to Download Video, then Download Video to the arrow beside it, and
    // so on.
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // These texts bind no keys here; addShortcuts() registers the real ones, so a changed key has
    // to be changed in both places.
    ADD_VIDEO->setShortcutText(QStringLiteral("Ctrl+O"));
    run_button->setShortcutText(QStringLiteral("Ctrl+Return"));
    top_[Option]->setShortcutText(QStringLiteral("Ctrl+,"));
}

void TBrindle::addShortcuts()
{
    auto key = [this](const QKeySequence& keys, std::function<void()> what) {
        auto* s = new QShortcut(keys, this);
        // The shortcut fires while this window is the active one, so keys typed into a separate
        // dialog window do not set it off.
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, std::move(what));
    };
    // A shortcut does no more than the mouse could: a hidden or disabled button is left alone.
    // Ctrl+Return therefore cannot start a conversion while Convert is disabled.
    auto press = [](TVelButton* b) {
        if (b->isVisible() && b->isEnabled())
            b->click();
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_O), [this, press] { press(ADD_VIDEO); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Return), [this, press] { press(run_button); });
    // Qt reports the keypad's Enter as a different key from the main Return, so both are bound.
    key(QKeySequence(Qt::CTRL | Qt::Key_Enter), [this, press] { press(run_button); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this, press] { press(top_[Option]); });
    // Both state tests are needed, as the entry is run directly and not through the list's own
    // input. While converting, holdControls() leaves the list enabled, so converting() blocks the
    // removal; while files are being added the list is disabled, and isEnabled() blocks it.
    key(QKeySequence::Delete, [this] {
        if (!converting() && !tasks_.empty() && list_->isEnabled())
            list_->runMenuEntry(TaskListView::Remove);
    });
    // Space acts on the current row's task alone, not on the whole batch, and does nothing when
    // that row has no run state.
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
    // As in the top bar, the index becomes the enum value, so MainMenuCaptions must list its texts
    // in the order of MainMenuEntry.
    for (int i = 0; i < MainMenuEntries; ++i) {
        QAction* a = mainMenu_->addAction(QString::fromLatin1(MainMenuCaptions[i]));
        const auto e = static_cast<MainMenuEntry>(i);
        connect(a, &QAction::triggered, this, [this, e] { mainMenuTriggered(e); });
    }

    // The menu starts without entries; fillDvdSourceMenu() supplies them and therefore needs this
    // object to exist first.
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

// Rebuilds the menu, the drive list and the chosen root together from the drives found now, so
// nothing from an earlier scan remains selectable.
void TBrindle::fillDvdSourceMenu()
{
    dvdMenu_->clear();
    dvdDrives_.clear();
    // A mounted drive is stored by its mount point, any other by its device. With device /dev/sr0
    // and an empty mount point, the entry is /dev/sr0.
    for (const OpticalDrive& d : listOpticalDrives())
        dvdDrives_.push_back(d.mountPoint.empty() ? d.device : d.mountPoint);
    // With no drive, a disabled entry serves as a notice, and the root is emptied so that it
    // cannot go on naming a drive that has gone.
    if (dvdDrives_.empty()) {
        dvdMenu_->addAction(QString::fromLatin1(NoDvdDeviceText))->setEnabled(false);
        dvdRoot_.clear();
        return;
    }
    QMenu* select = dvdMenu_->addMenu(QString::fromLatin1(SelectDvdDeviceText));
    select->setStyleSheet(skin::menuStyle());
    for (const std::string& root : dvdDrives_) {
        QString caption = QString::fromStdString(root);
        // A single ampersand in a menu text marks the access key and is not shown, so it is
        // doubled: "R&B" becomes "R&&B" and is displayed as "R&B". The path itself stays
        // unchanged.
        QAction* a = select->addAction(caption.replace('&', QLatin1String("&&")));
        // The path is captured as a copy, because the strings in dvdDrives_ are destroyed at the
        // next refill.
        connect(a, &QAction::triggered, this, [this, root] { dvdRoot_ = root; });
    }
    // Each refill that finds a drive selects the first one, so a choice made in the submenu holds
    // until the next refill.
    dvdRoot_ = dvdDrives_.front();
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
        // The create call must leave option_ set, since the next line uses it untested. The help
        // and about windows follow the same pattern.
        createOptionsDialog();
        option_->ShowModalCentred();
        break;
    case HelpCenter:
        createHelpCenter();
        help_->ShowModalCentred();
        break;
    case Menu:
        // The 20 is the height of the top bar's buttons, so the menu opens directly below this
        // one.
        mainMenu_->popup(top_[Menu]->mapToGlobal(QPoint(0, 20)));
        break;
    case Minimize:
        showMinimized();
        break;
    case Exit:
        // Leaving goes through exitClicked(), which lets a conversion ask for confirmation before
        // close() leads to closeEvent() and releaseAll().
        exitClicked();
        break;
    // TopButtons is the count that sizes the arrays, not a button. Naming it avoids a default
    // case, so the compiler can warn when a new enumerator has no branch.
    case TopButtons:
        break;
    }
}

void TBrindle::mainMenuTriggered(MainMenuEntry e)
{
    // The pages and the mail address come from vendor_ and are opened through desktop_; About is
    // the one entry that opens a window of the program itself.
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

} // namespace brindle
