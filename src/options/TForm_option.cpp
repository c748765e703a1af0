/*
 * Builds the options dialog in code and ties its controls to the settings store. The constructor
 * makes the controls, connects their change handlers and only then loads the stored values, so
 * loading runs the same handlers as a user's click. Since a change is stored at once, OK has
 * nothing left to save; Cancel instead writes back a snapshot taken when the dialog was shown. Qt
 * emits nothing when a control is set to the value it already has, and setCheck and setIndex make
 * up for that. The after-conversion action is kept in a combo box and a menu that follow each
 * other and is not stored.
 */
#include "TForm_option.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>

#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

using conversion::CompletionAction;
using conversion::CompletionActionCount;
using conversion::CompletionActionNames;

namespace {

// The position in this list is the page number shared by the button column, the stacked pages and
// the build calls of the constructor, so a page moved here must be moved there too.
const char* const PageNames[TForm_option::PageCount] = {"Conversion", "Performance", "Download",
                                                        "Update",     "DVD",         "Watch Folder"};
const char* const BatchNoteLines[] = {
    "For most video files, it supports maximum 10 conversion tasks at one ",
    "time. But for codec h264 and AVC1 format files, the maximum number",
    "is limited to 2 items. Even if you set 10 tasks, it will only run 2 at one ",
    "time.",
};
constexpr int Margin = 18;
constexpr int BoxH = 24;

QString skinFile(const char* name)
{
    return QString::fromStdString((programFolder() / "Skin").string()) + "/" + QString::fromLatin1(name);
}

// Each pair of pictures is used only if both files exist; otherwise the rules of the base check
// style stay in force, so a half-complete skin folder never mixes two looks within a pair.
QString indicatorStyle()
{
    QString style = skin::darkCheckStyle();
    const QString on = skinFile("radio_dark_on.png"), off = skinFile("radio_dark_off.png");
    if (QFileInfo(on).isFile() && QFileInfo(off).isFile())
        style += QStringLiteral("QRadioButton::indicator { width: 16px; height: 16px; }"
                                "QRadioButton::indicator:checked { image: url(%1); }"
                                "QRadioButton::indicator:unchecked { image: url(%2); }")
                     .arg(on, off);
    const QString arrow = skinFile("combo_arrow.png"), arrowOff = skinFile("combo_arrow_disabled.png");
    if (QFileInfo(arrow).isFile() && QFileInfo(arrowOff).isFile())
        style += QStringLiteral("QComboBox::down-arrow { image: url(%1); width: 10px; height: 6px; }"
                                "QComboBox::down-arrow:disabled { image: url(%2); }")
                     .arg(arrow, arrowOff);
    return style;
}

QString darkStyle()
{
    // The #title and #note rules match object names, which makePage and the page builders set on
    // their labels; a label without such a name gets the plain QLabel look.
    return QStringLiteral(
               "QLabel { color: rgb(154,160,170); font-size: 12px; background: transparent; }"
               "QLabel#title { color: rgb(232,234,237); font-size: 14px; font-weight: bold; }"
               "QLabel#note { color: rgb(124,130,140); font-size: 11px; font-family: 'DejaVu Sans Condensed'; }"
               "QCheckBox, QRadioButton { color: rgb(232,234,237); font-size: 12px; spacing: 7px; background: "
               "transparent; }"
               "QCheckBox:disabled, QRadioButton:disabled { color: rgb(96,100,108); }"
               "QLineEdit { background: rgb(22,23,26); color: rgb(232,234,237); border: 1px solid rgb(58,62,72);"
               " border-radius: 3px; padding: 0 6px; font-size: 12px; selection-background-color: rgb(245,165,36); }"
               "QLineEdit:focus { border-color: rgb(245,165,36); }"
               "QLineEdit:disabled { color: rgb(96,100,108); background: rgb(28,30,35); border-color: rgb(44,47,54); }"
               "QComboBox { background: rgb(22,23,26); color: rgb(232,234,237); border: 1px solid rgb(58,62,72);"
               " border-radius: 3px; padding: 0 6px; font-size: 12px; }"
               "QComboBox:hover { border-color: rgb(96,102,116); }"
               "QComboBox:focus { border-color: rgb(245,165,36); }"
               "QComboBox:disabled { color: rgb(96,100,108); background: rgb(28,30,35); border-color: rgb(44,47,54); }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 22px;"
               " border: none; }"
               "QComboBox QAbstractItemView { background: rgb(30,32,38); color: rgb(232,234,237);"
               " border: 1px solid rgb(58,62,72); selection-background-color: rgb(245,165,36);"
               " selection-color: rgb(33,22,4); outline: none; }"
               "QToolTip { background: rgb(30,32,38); color: rgb(232,234,237); border: 1px solid rgb(58,62,72); }") +
        indicatorStyle();
}

// A page button: the artwork's blank strip with the page name on every frame.
QPixmap pageStrip(const QString& label)
{
    // The strip holds four frames of 114 by 26 pixels side by side. Without the artwork they are
    // painted here as flat fills, with an accent bar at the left edge of frame 2 alone.
    QPixmap strip = skin::pictureOr(QStringLiteral("btn_page.png"), QSize(114 * 4, 26), {});
    if (strip.isNull()) {
        strip = QPixmap(114 * 4, 26);
        QPainter p(&strip);
        const QColor fills[4] = {QColor(31, 33, 38), QColor(45, 49, 57), QColor(36, 39, 45), QColor(24, 25, 29)};
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRect(i * 114, 0, 114, 26), fills[i]);
        p.fillRect(QRect(2 * 114, 0, 3, 26), skin::accent());
    }
    // The painter of the block above has ended with its scope; a pixmap takes only one active
    // painter at a time, so the two must not overlap.
    QPainter p(&strip);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = p.font();
    f.setPixelSize(12);
    const QColor colours[4] = {QColor(154, 160, 170), QColor(232, 234, 237), Qt::white, QColor(80, 84, 92)};
    for (int i = 0; i < 4; ++i) {
        f.setBold(i == 2);
        p.setFont(f);
        p.setPen(colours[i]);
        // The text box stays inside its own frame: for frame 1 it runs from 128 to 224, while the
        // frame ends at 228.
        p.drawText(QRect(i * 114 + 14, 0, 96, 26), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    return strip;
}

QLabel* label(QWidget* page, const QString& text, int x, int y, int w = 340)
{
    auto* l = new QLabel(text, page);
    l->setGeometry(x, y, w, 18);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QComboBox* comboBox(QWidget* page, int x, int y, int w)
{
    auto* box = new QComboBox(page);
    box->setGeometry(x, y, w, BoxH);
    box->setView(new QListView(box));
    box->setMaxVisibleItems(12);
    return box;
}

QCheckBox* checkBox(QWidget* page, const QString& text, int x, int y, int w = 350)
{
    auto* c = new QCheckBox(text, page);
    c->setGeometry(x, y, w, 22);
    return c;
}

// A path box under a check box, with its browse button to the right.
void pathRow(QWidget* page, int y, const QString& boxName, const QString& buttonName, const QString& tip,
             QLineEdit*& box, TVelButton*& browse)
{
    // Both pointers are handed back through the reference parameters, so the caller's members are
    // set only once this has run. The page owns the two widgets.
    box = new QLineEdit(page);
    box->setAccessibleName(boxName);
    box->setGeometry(Margin + 24, y, 282, BoxH);
    browse = new TVelButton(page);
    browse->setAccessibleName(buttonName);
    browse->SetPicture(skin::pictureOr(QStringLiteral("btn_browse.png"), QSize(84, 21),
                                       skin::buttonStrip(QSize(21, 21), QStringLiteral("..."), false)));
    browse->move(Margin + 24 + 288, y + 1);
    browse->setToolTip(tip);
}

} // namespace

// At least one processor is assumed, so the core list is never empty and the last-item fallback of
// readOptionValues never drops below 0.
TForm_option::TForm_option(Settings& settings, QWidget* parent, int processors)
    : TSkinWindow(parent, QSize(500, 400), true), settings_(settings), processors_(qMax(1, processors))
{
    setWindowTitle(QStringLiteral("Option"));
    SetPanelTitle(QStringLiteral("Option"));
    SetBackground(skin::pictureOr(QStringLiteral("dlg_options.png"), size(), {}));
    setStyleSheet(darkStyle());

    // Each action carries its index as data, in the same order as the items of the completion box,
    // so one number selects the same entry in both.
    menu_ = new QMenu(this);
    menuGroup_ = new QActionGroup(menu_);
    menuGroup_->setExclusive(true);
    for (int i = 0; i < CompletionActionCount; ++i) {
        QAction* a = menu_->addAction(QString::fromLatin1(CompletionActionNames[i]));
        a->setCheckable(true);
        a->setData(i);
        menuGroup_->addAction(a);
    }

    pages_ = new QStackedWidget(this);
    pages_->setGeometry(115, 20, 384, 343);
    // All pages are added first, in order, so that widget(i) below is the page whose name and
    // button have the number i.
    for (int i = 0; i < PageCount; ++i) {
        auto* b = new TVelButton_trun(this);
        b->setAccessibleName(QString::fromLatin1(PageNames[i]));
        b->SetPicture(pageStrip(QString::fromLatin1(PageNames[i])));
        b->move(1, 20 + 26 * i);
        // The page number is captured by value, as the loop variable is gone by the time the
        // button is clicked.
        connect(b, &TVelButton::OnClick, this, [this, i] { ShowPage(i); });
        pageButtons_[i] = b;
        pages_->addWidget(makePage(i));
    }
    // The builders run before the change handlers are connected. Adding the first item to an empty
    // combo box selects it and emits a change, which would otherwise overwrite the stored index
    // with 0.
    buildConversionPage(pages_->widget(0));
    buildPerformancePage(pages_->widget(1));
    buildDownloadPage(pages_->widget(2));
    buildUpdatePage(pages_->widget(3));
    buildDvdPage(pages_->widget(4));
    buildWatchPage(pages_->widget(5));

    const QPixmap blank = skin::pictureOr(QStringLiteral("btn_blank.png"), QSize(82 * 4, 25), {});
    // Draws a plain footer button: the label goes onto the blank artwork if there is any, else
    // onto a generated strip. Cancel uses it only when it has no picture of its own.
    auto quiet = [&](const QString& text) {
        return blank.isNull() ? skin::buttonStrip(QSize(82, 25), text, false)
                              : skin::labelledStrip(blank, text, skin::panelText());
    };
    default_ = new TVelButton(this);
    default_->setAccessibleName(QStringLiteral("Default"));
    default_->SetPicture(quiet(QStringLiteral("Default")));
    default_->move(11, 370);
    ok_ = new TVelButton(this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->SetPicture(
        skin::pictureOr(QStringLiteral("btn_ok.png"), QSize(82 * 4, 25), skin::primaryButton(QStringLiteral("OK"))));
    ok_->move(313, 370);
    cancel_ = new TVelButton(this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->SetPicture(
        skin::pictureOr(QStringLiteral("btn_cancel.png"), QSize(82 * 4, 25), quiet(QStringLiteral("Cancel"))));
    cancel_->move(404, 370);
    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr(QStringLiteral("btn_close.png"), QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);
    // Accepting only closes the dialog and drops the snapshot, as the settings were stored while
    // they were being changed.
    connect(ok_, &TVelButton::OnClick, this, [this] { accept(); });
    connect(cancel_, &TVelButton::OnClick, this, &TForm_option::CancelClicked);
    connect(close_, &TVelButton::OnClick, this, &TForm_option::CancelClicked);
    connect(default_, &TVelButton::OnClick, this, &TForm_option::DefaultClicked);

    // Change handlers; each stores its key.
    connect(sound_, &QCheckBox::toggled, this, &TForm_option::soundSwitched);
    connect(soundFile_, &QLineEdit::textChanged, this, &TForm_option::soundFileEdited);
    connect(batch_, &QComboBox::currentIndexChanged, this, &TForm_option::batchChosen);
    connect(cores_, &QComboBox::currentIndexChanged, this, &TForm_option::coreChosen);
    connect(frequency_, &QComboBox::currentIndexChanged, this, &TForm_option::frequencyChosen);
    connect(downloads_, &QComboBox::currentIndexChanged, this, &TForm_option::downloadsChosen);
    // idClicked comes from a click on a button and not from setChecked, so setPriority can check a
    // button without being called again through this connection.
    connect(priority_, &QButtonGroup::idClicked, this, &TForm_option::priorityChosen);
    connect(update_, &QCheckBox::toggled, this, &TForm_option::updateSwitched);
    connect(dvdTip_, &QCheckBox::toggled, this, &TForm_option::dvdTipSwitched);
    connect(completion_, &QComboBox::currentIndexChanged, this, &TForm_option::completionChosen);
    // A menu choice goes through the combo box, whose change handler then checks the matching
    // action. Checking an action does not emit triggered, so the round ends there.
    connect(menuGroup_, &QActionGroup::triggered, this,
            [this](QAction* a) { completion_->setCurrentIndex(a->data().toInt()); });
    connect(browse_, &TVelButton::OnClick, this, &TForm_option::browseSoundFile);
    connect(checkNow_, &TVelButton::OnClick, this, &TForm_option::CheckNow);
    connect(watch_, &QCheckBox::toggled, this, &TForm_option::watchSwitched);
    // The folder is stored at every keystroke, but WatchChanged waits for the end of the edit, so
    // listeners are not told of each half-typed path.
    connect(watchDir_, &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.setWatchDir(text.toStdString()); });
    connect(watchDir_, &QLineEdit::editingFinished, this, &TForm_option::WatchChanged);
    connect(watchBrowse_, &TVelButton::OnClick, this, &TForm_option::browseWatchFolder);

    // Loading comes after the connections because the handlers also set up dependent controls,
    // such as the sound file box that is enabled only while the sound is on.
    load(readOptionValues(settings_, processors_));
    completion_->setCurrentIndex(static_cast<int>(CompletionAction::OpenDestinationFolder));
    // Called directly because the box emits nothing if it already stood at this index, and the
    // menu would then be left with no checked action.
    completionChosen();
    ShowPage(0);
}

QWidget* TForm_option::makePage(int index)
{
    auto* page = new QWidget(pages_);
    auto* title = new QLabel(QString::fromLatin1(PageNames[index]), page);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(Margin, 12, 300, 22);
    return page;
}

void TForm_option::buildConversionPage(QWidget* page)
{
    label(page, QStringLiteral("The maximum number of batch conversion (1-10) :"), Margin, 44);
    batch_ = comboBox(page, Margin, 64, 110);
    batch_->addItem(QStringLiteral("Auto"));
    // "Auto" is item 0, so an item's index equals its number, and the eleven items match
    // BatchCountChoices.
    for (int i = 1; i <= 10; ++i)
        batch_->addItem(QString::number(i));
    int y = 94;
    // The lines are separate labels 15 pixels apart, at 94, 109, 124 and 139; the last one ends at
    // 157, above the check box at 170. A fifth line would run into it.
    for (const char* line : BatchNoteLines) {
        auto* note = label(page, QString::fromLatin1(line), Margin, y, 384 - Margin - 6);
        note->setObjectName(QStringLiteral("note"));
        y += 15;
    }
    sound_ = checkBox(page, QStringLiteral("Play sound when the converting process finished."), Margin, 170);
    pathRow(page, 196, QStringLiteral("Sound file"), QStringLiteral("Browse"), QStringLiteral("Choose a wave file"),
            soundFile_, browse_);
    label(page, QStringLiteral("After conversion:"), Margin, 238);
    completion_ = comboBox(page, Margin, 258, 240);
    for (int i = 0; i < CompletionActionCount; ++i)
        completion_->addItem(QString::fromLatin1(CompletionActionNames[i]));
}

void TForm_option::buildPerformancePage(QWidget* page)
{
    label(page, QStringLiteral("Core Number:"), Margin, 44);
    // The box stays empty here; load fills it with one item per processor.
    cores_ = comboBox(page, Margin, 64, 110);
    label(page, QStringLiteral("Priority:"), Margin, 104);
    priority_ = new QButtonGroup(this);
    priority_->setExclusive(true);
    for (int i = 0; i < PriorityChoices; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(PriorityNames[i]), page);
        // Three buttons to a row: "Higher", number 4, lands in column 1 of row 1, at x 130 and y
        // 154.
        r->setGeometry(Margin + (i % 3) * 112, 126 + (i / 3) * 28, 108, 22);
        // The button's id is its index in PriorityNames, which is also the number stored as the
        // thread mode.
        priority_->addButton(r, i);
    }
    // The box is permanently off and disabled. It has no change handler and no stored key, and its
    // tooltip and the note below give the reason.
    gpu_ = checkBox(page, QStringLiteral("Enable GPU Acceleration"), Margin, 200);
    gpu_->setChecked(false);
    gpu_->setEnabled(false);
    gpu_->setToolTip(QString::fromLatin1(GpuUnavailableText));
    auto* note = label(page, QString::fromLatin1(GpuUnavailableText), Margin + 24, 222);
    note->setObjectName(QStringLiteral("note"));
}

void TForm_option::buildDownloadPage(QWidget* page)
{
    label(page, QStringLiteral("Max Tasks:"), Margin, 44);
    downloads_ = comboBox(page, Margin, 64, 110);
    // The items count from 1 but the store keeps the index, so "5" is stored as 4 and MaxDownloads
    // adds the one back.
    for (int i = 1; i <= MaxDownloadChoices; ++i)
        downloads_->addItem(QString::number(i));
    auto* note = label(page, QStringLiteral("How many online videos download at the same time."), Margin, 96);
    note->setObjectName(QStringLiteral("note"));
}

void TForm_option::buildUpdatePage(QWidget* page)
{
    update_ = checkBox(page, QStringLiteral("Check for updates automatically:"), Margin, 44);
    frequency_ = comboBox(page, Margin + 24, 72, 150);
    for (const char* name : UpdateFrequencyNames)
        frequency_->addItem(QString::fromLatin1(name));
    checkNow_ = new TVelButton(page);
    checkNow_->setAccessibleName(QStringLiteral("Check Now"));
    const QPixmap blank = skin::pictureOr(QStringLiteral("btn_blank.png"), QSize(82 * 4, 25), {});
    checkNow_->SetPicture(blank.isNull() ? skin::buttonStrip(QSize(82, 25), QStringLiteral("Check Now"), false)
                                         : skin::labelledStrip(blank, QStringLiteral("Check Now"), skin::panelText()));
    checkNow_->move(Margin, 110);
    checkNow_->hide();
}

void TForm_option::buildDvdPage(QWidget* page)
{
    dvdTip_ = checkBox(page, QStringLiteral("Show the prompt box every time when dvd is loading."), Margin, 44);
}

void TForm_option::buildWatchPage(QWidget* page)
{
    watch_ = checkBox(page, QStringLiteral("Convert every video that lands in this folder:"), Margin, 44);
    pathRow(page, 72, QStringLiteral("Watched folder"), QStringLiteral("Browse for the watched folder"),
            QStringLiteral("Choose the folder to watch"), watchDir_, watchBrowse_);
    int y = 108;
    for (const char* line : {"Each file is converted once, with the current profile, into the",
                             "output folder, as soon as it is completely written; files already",
                             "there are converted too. Partial downloads and the program's own",
                             "outputs are left alone. The folder is watched while Brindle is open."}) {
        auto* note = label(page, QString::fromLatin1(line), Margin + 24, y, 384 - Margin - 30);
        note->setObjectName(QStringLiteral("note"));
        y += 15;
    }
    // Empty until SetWatchStatus supplies a text.
    watchStatus_ = label(page, QString(), Margin + 24, 186, 384 - Margin - 30);
    watchStatus_->setAccessibleName(QStringLiteral("Watched folder status"));
}

// The switch is stored before the signal goes out, so a listener that reads the store finds the
// new value.
void TForm_option::watchSwitched()
{
    const bool on = watch_->isChecked();
    watchDir_->setEnabled(on);
    watchBrowse_->setEnabled(on);
    settings_.setWatch(on);
    emit WatchChanged();
}

std::unique_ptr<QFileDialog> TForm_option::MakeWatchFolderDialog()
{
    auto dialog =
        ownedFileDialog(QStringLiteral("Watched folder"), watchDir_->text(), QString(), QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    return dialog;
}

void TForm_option::browseWatchFolder()
{
    // The temporary file dialog is destroyed before the body runs; only the chosen path, held by
    // value, lives on. Cancelling leaves the box and the store untouched.
    if (const auto folder = chosen(*MakeWatchFolderDialog())) {
        watchDir_->setText(*folder);
        // Setting the text from code stores it through textChanged but does not emit
        // editingFinished, so the change has to be announced here.
        emit WatchChanged();
    }
}

void TForm_option::SetWatchStatus(const QString& text) { watchStatus_->setText(text); }

// Makes the box's toggled handlers run exactly once, whether or not the state changes. Load,
// Default and Cancel rely on this to store the value and to refresh the controls that depend on
// it.
void TForm_option::setCheck(QCheckBox* box, bool on)
{
    // The comparison has to come before the set, since afterwards the two states are equal in any
    // case.
    const bool changes = box->isChecked() != on;
    box->setChecked(on);
    // An unchanged box emits nothing, yet setting a control always stores it.
    if (!changes)
        emit box->toggled(on);
}

// The same guarantee for a combo box. A freshly filled list already stands at 0, so loading a
// stored 0 would otherwise run no handler.
void TForm_option::setIndex(QComboBox* box, int index)
{
    const bool changes = box->currentIndex() != index;
    box->setCurrentIndex(index);
    if (!changes)
        emit box->currentIndexChanged(index);
}

void TForm_option::load(const OptionValues& v)
{
    // Compared before the text is set: an equal text emits no textChanged, and the handler is then
    // called by hand, so the key is written either way.
    const bool sameFile = soundFile_->text() == QString::fromStdString(v.soundFile);
    soundFile_->setText(QString::fromStdString(v.soundFile));
    if (sameFile)
        soundFileEdited();
    setIndex(batch_, v.batchCount);
    setPriority(v.threadMode);
    setCheck(sound_, v.sound);
    setCheck(update_, v.updata);
    setIndex(frequency_, v.autoupdata);
    setCheck(dvdTip_, v.loadDvdTip);
    {
        // Clearing and refilling would emit changes of their own, and the first added item would
        // store core index 0. The block ends the silence before the real index is set.
        const QSignalBlocker quiet(cores_);
        cores_->clear();
        for (int i = 1; i <= processors_; ++i)
            cores_->addItem(QString::number(i));
    }
    // Must follow the filling, as an index can only select an item that exists: with 8 processors,
    // index 7 shows "8".
    setIndex(cores_, v.cpuCore);
    setIndex(downloads_, v.downloadThread);
    // The folder goes in before the switch, because setCheck makes watchSwitched announce the
    // change and the new folder must be stored by then.
    watchDir_->setText(QString::fromStdString(v.watchDir));
    setCheck(watch_, v.watch);
}

void TForm_option::soundSwitched()
{
    const bool on = sound_->isChecked();
    soundFile_->setEnabled(on);
    browse_->setEnabled(on);
    settings_.setSound(on);
}

void TForm_option::soundFileEdited() { settings_.setSoundFile(soundFile_->text().toStdString()); }

void TForm_option::batchChosen()
{
    // An index of -1 means that nothing is selected and is not written, so the stored value
    // survives; the other combo box handlers do the same.
    if (batch_->currentIndex() >= 0)
        settings_.setBatchCount(batch_->currentIndex());
}

void TForm_option::coreChosen()
{
    if (cores_->currentIndex() >= 0)
        settings_.setCpuCore(cores_->currentIndex());
}

void TForm_option::frequencyChosen()
{
    if (frequency_->currentIndex() >= 0)
        settings_.setAutoupdata(frequency_->currentIndex());
}

void TForm_option::downloadsChosen()
{
    if (downloads_->currentIndex() >= 0)
        settings_.setDownloadThread(downloads_->currentIndex());
}

void TForm_option::priorityChosen(int index) { setPriority(index); }

// Shared by user clicks, load, Default and Cancel. An index without a button is ignored, which
// also keeps the button lookup below from returning null. The value is stored directly because
// setChecked does not emit idClicked; after a click the button is already checked and that step
// changes nothing.
void TForm_option::setPriority(int index)
{
    if (index < 0 || index >= PriorityChoices)
        return;
    settings_.setThreadMode(index);
    priority_->button(index)->setChecked(true);
}

// The frequency keeps its stored value while the check is off; only its box is disabled.
void TForm_option::updateSwitched()
{
    frequency_->setEnabled(update_->isChecked());
    settings_.setUpdata(update_->isChecked());
}

void TForm_option::dvdTipSwitched()
{
    settings_.setLoadDvdTip(dvdTip_->isChecked());
    // As setCheck repeats toggled, listeners may hear the same value again after Default or Cancel
    // and must be able to take it twice.
    emit LoadDvdTipChanged(dvdTip_->isChecked());
}

// Brings the menu into line with the box. The group is exclusive, so checking one action unchecks
// the one before it.
void TForm_option::completionChosen()
{
    const int i = completion_->currentIndex();
    if (i >= 0 && i < CompletionActionCount)
        menuGroup_->actions().at(i)->setChecked(true);
}

// The caller owns the returned dialog even though it has a Qt parent; deleting it first simply
// removes it from that parent.
std::unique_ptr<QFileDialog> TForm_option::ownedFileDialog(const QString& title, const QString& start,
                                                           const QString& filter, QFileDialog::FileMode mode)
{
    // Under this dialog it would take half of this dialog's dark style sheet; under the main
    // window it looks like the program's other file dialog.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    auto dialog = std::make_unique<QFileDialog>(owner, title, start, filter);
    dialog->setFileMode(mode);
    // The owner is the main window and not this dialog, so the application-wide modality is what
    // blocks the options dialog as well while a file is being chosen.
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

// Runs the dialog and gives its first selected path, or nothing if the user cancels or no path is
// selected.
std::optional<QString> TForm_option::chosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::unique_ptr<QFileDialog> TForm_option::MakeSoundFileDialog()
{
    return ownedFileDialog(QString(), soundFile_->text(), QStringLiteral("Wave File *.wav (*.wav)"),
                           QFileDialog::ExistingFile);
}

void TForm_option::browseSoundFile()
{
    // Setting the text is enough to store the path, since textChanged leads to soundFileEdited.
    if (const auto file = chosen(*MakeSoundFileDialog()))
        soundFile_->setText(*file);
}

// The readers below turn the -1 of an empty selection into 0, so callers get a usable index.
int TForm_option::BatchCountIndex() const { return qMax(0, batch_->currentIndex()); }
int TForm_option::ThreadModeIndex() const { return qMax(0, priority_->checkedId()); }
// The index counts from 0 and the threads from 1: item 3 shows "4" and gives 4. With nothing
// selected the result is 1.
int TForm_option::CoreCount() const { return qMax(0, cores_->currentIndex()) + 1; }
bool TForm_option::SoundOn() const { return sound_->isChecked(); }
QString TForm_option::SoundFile() const { return soundFile_->text(); }
int TForm_option::MaxDownloads() const { return qMax(0, downloads_->currentIndex()) + 1; }
bool TForm_option::UpdateOn() const { return update_->isChecked(); }
int TForm_option::UpdateFrequencyIndex() const { return qMax(0, frequency_->currentIndex()); }
bool TForm_option::LoadDvdTipOn() const { return dvdTip_->isChecked(); }

// Reads the menu and not the combo box; completionChosen keeps the two equal. The action's data
// converts straight to the enum, so the order of the names must match the enum values.
CompletionAction TForm_option::Completion() const
{
    const QAction* a = menuGroup_->checkedAction();
    return a ? static_cast<CompletionAction>(a->data().toInt()) : CompletionAction::OpenDestinationFolder;
}

void TForm_option::SetCompletion(CompletionAction action) { completion_->setCurrentIndex(static_cast<int>(action)); }

// Sets the core count alone and leaves the other fields as the caller filled them.
void TForm_option::FillRunSettings(conversion::RunSettings& rs) const { rs.coreCount = CoreCount(); }

// Gives null for an index that has no button.
QRadioButton* TForm_option::PriorityButton(int index) const
{
    return qobject_cast<QRadioButton*>(priority_->button(index));
}

int TForm_option::CurrentPage() const { return pages_->currentIndex(); }

// A page number out of range changes nothing. Otherwise every page button is set again, so exactly
// one of them is down.
void TForm_option::ShowPage(int page)
{
    if (page < 0 || page >= PageCount)
        return;
    pages_->setCurrentIndex(page);
    for (int i = 0; i < PageCount; ++i)
        pageButtons_[i]->SetDown(i == page);
}

// The resets go through the usual handlers and are stored at once. The core number, the download
// count and the watched folder with its switch keep their values. The completion action becomes
// NoAction here, unlike the OpenDestinationFolder it has at start.
void TForm_option::DefaultClicked()
{
    const Settings defaults{std::filesystem::path()};
    SetCompletion(CompletionAction::NoAction);
    soundFile_->setText(QString::fromStdString(defaults.soundFile()));
    setIndex(batch_, defaults.batchCount());
    setPriority(defaults.threadMode());
    setCheck(sound_, defaults.sound());
    setCheck(update_, defaults.updata());
    setIndex(frequency_, defaults.autoupdata());
    setCheck(dvdTip_, defaults.loadDvdTip());
}

void TForm_option::showEvent(QShowEvent* event)
{
    TSkinWindow::showEvent(event);
    // A dialog can get more than one show event before it is closed, for example when it is
    // restored after being minimised. Only the first takes the snapshot, so Cancel returns to the
    // state before any edit.
    if (!snapshot_) {
        OptionSnapshot s;
        s.completion = Completion();
        s.threadMode = ThreadModeIndex();
        s.soundFile = SoundFile().toStdString();
        s.sound = SoundOn();
        s.updata = UpdateOn();
        s.autoupdata = UpdateFrequencyIndex();
        // The raw index is kept, as Cancel hands it back to setIndex; CoreCount would be one too
        // high.
        s.cpuCore = cores_->currentIndex();
        s.downloadThread = downloads_->currentIndex();
        s.loadDvdTip = LoadDvdTipOn();
        s.watch = watch_->isChecked();
        s.watchDir = watchDir_->text().toStdString();
        snapshot_ = s;
    }
}

// Restoring writes the old values back to the store through the handlers. If the dialog was not
// shown there is no snapshot, and it only closes.
void TForm_option::CancelClicked()
{
    if (snapshot_) {
        // Works on a copy, which stays valid whatever happens to snapshot_ while the signals below
        // run.
        const OptionSnapshot s = *snapshot_;
        SetCompletion(s.completion);
        setPriority(s.threadMode);
        soundFile_->setText(QString::fromStdString(s.soundFile));
        setCheck(sound_, s.sound);
        setCheck(update_, s.updata);
        setIndex(frequency_, s.autoupdata);
        setIndex(cores_, s.cpuCore);
        setIndex(downloads_, s.downloadThread);
        setCheck(dvdTip_, s.loadDvdTip);
        watchDir_->setText(QString::fromStdString(s.watchDir));
        // Last on purpose: setting the folder emits no WatchChanged, but setCheck makes the switch
        // announce itself even when unchanged, so a restored folder reaches the listeners too.
        setCheck(watch_, s.watch);
    }
    // Calls done and not reject, because reject leads back to this method and the two would call
    // each other without end.
    done(QDialog::Rejected);
}

// Qt calls this for the Escape key and for closing the window, so both restore the snapshot just
// as the Cancel button does.
void TForm_option::reject() { CancelClicked(); }

void TForm_option::done(int result)
{
    // Accepting and cancelling both end here. Clearing the snapshot lets the next showing take a
    // new one; if it were kept, a later Cancel would undo changes already confirmed with OK.
    snapshot_.reset();
    TSkinWindow::done(result);
}

void TForm_option::paintEvent(QPaintEvent* event)
{
    TSkinWindow::paintEvent(event);
    // Painted after the base class so that these areas lie on top of its background.
    QPainter p(this);
    // The page column and the band of the buttons.
    p.fillRect(QRect(1, 20, 114, 343), QColor(24, 25, 30));
    // The dividing line overpaints the last pixel column of the fill above, x 114, so it has to
    // come second. The pages begin right beside it at 115.
    p.fillRect(QRect(114, 20, 1, 343), QColor(46, 49, 57));
    // Lies directly below the page area, which ends at 20 + 343 = 363; the footer buttons start at
    // 370.
    p.fillRect(QRect(1, 363, width() - 2, 1), QColor(46, 49, 57));
}

} // namespace brindle
