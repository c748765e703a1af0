/*
 * Runs the settings dialog, whose box changes are written into the tasks at once, so OK has
 * nothing left to apply. A change of an output box travels from its signal through outputChanged
 * and BoxTexts to applySettingsBoxes for the whole list, while the stream boxes write to the
 * current task alone. The filling_ flag marks the times when code, not the user, sets the boxes,
 * and keeps those signals out of the tasks. Showing the dialog takes a snapshot of boxes and
 * tasks; Cancel can put it back, and done drops it so that the next showing takes a fresh one. The
 * VBR and norm choices and the audio encoder's index are read from the boxes when a build asks for
 * them.
 */
#include "TForm_Set.h"

#include <cmath>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QFileInfo>
#include <QPainter>

#include "BoxItems.h"
#include "Settings.h"
#include "SettingsDialogLoad.h"
#include "ProfileList.h"
#include "ProgramFolder.h"
#include "SkinPainter.h"
#include "TForm_Tips.h"
#include "TForm_saveof.h"
#include "TargetRate.h"
#include "TargetSize.h"
#include "TVelButton.h"
#include "TaskList.h"

namespace brindle {

namespace {

// The first item, "Auto", is the one DefaultClicked selects by index 0, so it has to stay first.
const char* const AspectItems[] = {"Auto", "4:3", "16:9", "37:20", "47:20"};
// Index 0 must stay the entry without a number: applySettingsBoxes turns text that is no number
// into -1, and DefaultClicked selects index 0 while it writes -1 into the tasks.
const char* const VolumeItems[] = {"Keep original", "255", "225", "200", "180", "150", "100", "50", "0"};
// The order matters here, because a norm is passed around as an index into this list:
// fillOutputBoxes and DefaultClicked select by it and BuildChoices hands it to the build.
const char* const NormItems[] = {"Auto", "PAL", "NTSC"};
// These are read back by their text in BuildChoices, so a reworded item must still be known to
// vbrLevelFromText.
const char* const VbrItems[] = {"Highest", "Medium", "Lowest"};

// Three columns of boxes, each with its label above it; the bit-rate box sits where the VBR
// level box takes its place.
constexpr int ColX[3] = {24, 256, 488};
// The columns end at 24 + 208 = 232, 256 + 208 = 464 and 488 + 138 = 626, which leaves gaps of 24
// pixels and the same margin at the right of the 650-pixel window.
constexpr int ColW[3] = {208, 208, 138};
// Rows 0 and 1 are video, 2 and 3 audio, 4 streams. paintEvent draws the section titles at fixed
// heights 38 pixels above rows 0, 2 and 4 (62 - 38 = 24), so a moved row needs its title moved
// too.
constexpr int RowY[] = {62, 108, 182, 230, 304};
constexpr int BoxH = 24;
constexpr int LabelH = 16;

// The whole trimmed text has to be a number: "200" gives 200, while "Keep original", "128 kbps"
// and an empty text give no value.
std::optional<long long> readInt(const QString& text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<long long>(v) : std::nullopt;
}

QString comboArrowStyle()
{
    const QString folder = QString::fromStdString((programFolder() / "Skin").string());
    const QString on = folder + "/combo_arrow.png", off = folder + "/combo_arrow_disabled.png";
    // Both pictures have to be there; otherwise no arrow rule is added at all, so the style sheet
    // never names a missing picture.
    if (!QFileInfo(on).isFile() || !QFileInfo(off).isFile())
        return {};
    // Both paths go into one arg call, which replaces the two places in a single pass; a "%2"
    // inside the folder's name is then left alone.
    return QStringLiteral("QComboBox::down-arrow { image: url(%1); width: 10px; height: 6px; }"
                          "QComboBox::down-arrow:disabled { image: url(%2); }")
        .arg(on, off);
}

QString darkStyle()
{
    return QStringLiteral(
               "QLabel { color: rgb(154,160,170); font-size: 12px; background: transparent; }"
               "QCheckBox { color: rgb(232,234,237); font-size: 12px; spacing: 6px; background: transparent; }"
               "QCheckBox:disabled { color: rgb(96,100,108); }"
               "QComboBox { background: rgb(22,23,26); color: rgb(232,234,237); border: 1px solid rgb(58,62,72);"
               " border-radius: 3px; padding: 0 6px; font-size: 12px; }"
               "QComboBox:hover { border-color: rgb(96,102,116); }"
               "QComboBox:focus { border-color: rgb(245,165,36); }"
               "QComboBox:disabled { color: rgb(96,100,108); background: rgb(28,30,35); border-color: rgb(44,47,54); }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 22px; "
               "border: none; }"
               "QComboBox QAbstractItemView { background: rgb(30,32,38); color: rgb(232,234,237);"
               " border: 1px solid rgb(58,62,72); selection-background-color: rgb(245,165,36);"
               " selection-color: rgb(33,22,4); outline: none; }") +
        skin::darkCheckStyle() + comboArrowStyle();
}

} // namespace

void applySettingsBoxes(const SettingsBoxTexts& b, TDVDItem& t, bool dvdMode)
{
    // A negative width stands for the source's own size, so the task takes its input width and
    // height. A text that gives no size leaves both as they were, which outputChanged uses by
    // clearing this text.
    if (const auto size = sizeOfItem(b.resolution)) {
        const bool source = size->width < 0;
        t.OutWidth = source ? t.InWidth : size->width;
        t.OutHeight = source ? t.InHeight : size->height;
    }

    // The bit-rate box holds three kinds of choice: a target size, a quality level or a plain
    // rate. The first two are reset before the text is read, or an earlier target size would stay
    // in force after the user picks "1000 kbps".
    t.OutTargetSize = 0;
    t.OutQualityLevel = -1;
    // The rfind with position 0 tests whether the text starts with the prefix. A size that cannot
    // be read after it becomes 0, the same value as no target.
    if (b.videoBitrate.rfind(TargetItemPrefix, 0) == 0)
        t.OutTargetSize = parseTargetSize(b.videoBitrate.substr(std::strlen(TargetItemPrefix))).value_or(0);
    else if (b.videoBitrate.rfind(QualityItemPrefix, 0) == 0) {
        // A level that is no number or lies outside the allowed range leaves OutQualityLevel at
        // the -1 set above. The task's old bit rate also stays untouched in this branch.
        const auto level = readInt(QString::fromStdString(b.videoBitrate.substr(std::strlen(QualityItemPrefix))));
        if (level && *level >= MinQualityLevel && *level <= MaxQualityLevel)
            t.OutQualityLevel = static_cast<int>(*level);
    } else if (auto v = videoRateOfItem(b.videoBitrate))
        t.OutVideoBitrate = *v;

    if (auto a = audioRateOfItem(b.audioBitrate))
        t.OutAudioBitrate = *a;

    t.OutVideoCodec = b.videoEncoder;

    if (auto f = frameRateOfItem(b.frameRate))
        t.OutFps = *f;

    t.AspectChoice = b.aspect;

    if (auto n = readInt(QString::fromStdString(b.norm)))
        t.Norm = static_cast<int>(*n);

    // "Default" only stands for the container's encoder; it is no encoder name.
    t.OutAudioCodec = b.audioEncoder == "Default" ? "-1" : b.audioEncoder;

    if (auto r = sampleRateOfItem(b.sampleRate))
        t.OutSampleRate = *r;

    if (auto c = channelsOfItem(b.channels))
        t.OutChannels = *c;

    // Unlike the boxes above, a text without a number does not keep the old value here: "Keep
    // original" must be able to undo an earlier "200", so it stores -1. The item "0" stays a real
    // volume of 0.
    const auto volume = readInt(QString::fromStdString(b.volume));
    t.Volume = volume ? static_cast<int>(*volume) : -1;

    // The estimate is taken after the fields above are written, since it is worked out from the
    // task itself.
    t.OutputSizeText = EstimateSize(t, dvdMode);
    t.StateText = "Ready";
}

// Builds the boxes, fills their fixed items and connects the signals last, so that nothing set up
// here reaches a handler. The items that depend on a profile or a task come later through
// FillBoxes, Load and LoadTitleStreams.
TForm_Set::TForm_Set(QWidget* parent) : TSkinWindow(parent, QSize(650, 450), true)
{
    setWindowTitle(QStringLiteral("Setting"));
    SetPanelTitle(QStringLiteral("Setting"));
    SetBackground(skin::pictureOr(QStringLiteral("dlg_setting.png"), size(), {}));
    setStyleSheet(darkStyle());

    videoEncoder_ = addBox("Encoder:", 0, 0);
    videoSize_ = addBox("Resolution:", 1, 0);
    videoQuality_ = addBox("Bit Rate:", 2, 0);
    frameRate_ = addBox("Frame Rate:", 0, 1);
    aspect_ = addBox("Aspect Ratio:", 1, 1);
    norm_ = addBox("Norm:", 2, 1);
    vbrCheck_ = new QCheckBox(QStringLiteral("VBR"), this);
    // With the numbers put in, this is x 488 + 138 - 52 = 574 and y 62 - 16 - 3 = 43: the tick
    // shares the line of the "Bit Rate:" label and ends at the column's right edge, 626.
    vbrCheck_->setGeometry(ColX[2] + ColW[2] - 52, RowY[0] - LabelH - 3, 52, LabelH + 2);
    vbrCheck_->setToolTip(QStringLiteral("Variable bit rate: a quality level instead of a fixed bit rate"));
    vbrValue_ = new QComboBox(this);
    vbrValue_->setAccessibleName(QStringLiteral("VBR quality"));
    // The level box has the same place and size as the video bit-rate box. It starts hidden, and
    // vbrClicked shows it on top of the other.
    vbrValue_->setGeometry(VbrLeft, VbrTop, ColW[2], BoxH);
    vbrValue_->hide();

    audioEncoder_ = addBox("Encoder:", 0, 2);
    channels_ = addBox("Channels:", 1, 2);
    audioQuality_ = addBox("Bit Rate:", 2, 2);
    sampleRate_ = addBox("Sample Rate:", 0, 3);
    volume_ = addBox("Volume:", 1, 3);

    language_ = addBox("Language:", 0, 4);
    subtitle_ = addBox("Subtitle:", 1, 4);
    deinterlace_ = new QCheckBox(QStringLiteral("Deinterlace"), this);
    deinterlace_->setGeometry(ColX[2], RowY[4], ColW[2], BoxH);
    keepTags_ = new QCheckBox(QString::fromLatin1(KeepTagsText), this);
    // The width is 208 + 256 - 24 = 440, so the tick spans the first two columns and ends at 464.
    keepTags_->setGeometry(ColX[0], RowY[4] + BoxH + 6, ColW[0] + ColX[1] - ColX[0], LabelH + 4);
    keepTags_->setToolTip(QStringLiteral("Title, artist, album, dates, stream languages and chapters go into the "
                                         "output, which also takes the source's file time"));
    keepTags_->setChecked(true);
    loudness_ = new QCheckBox(QString::fromLatin1(LoudnessText), this);
    loudness_->setGeometry(ColX[2], RowY[4] + BoxH + 6, ColW[2] + 40, LabelH + 4);
    loudness_->setToolTip(QStringLiteral("Each output is measured first, then brought to one loudness (-16 LUFS, "
                                         "peaks under -1.5 dBTP)"));

    for (const char* s : AspectItems)
        aspect_->addItem(QString::fromLatin1(s));
    for (const char* s : VolumeItems)
        volume_->addItem(QString::fromLatin1(s));
    for (const char* s : NormItems)
        norm_->addItem(QString::fromLatin1(s));
    for (const char* s : VbrItems)
        vbrValue_->addItem(QString::fromLatin1(s));
    // "Medium" is also what BuildChoices falls back to when the text gives no level.
    vbrValue_->setCurrentIndex(1);
    subtitle_->addItems({QStringLiteral("Keep original"), QStringLiteral("Disable")});
    // Language and deinterlace stay off until Load or LoadTitleStreams finds something for them to
    // act on.
    language_->setEnabled(false);
    deinterlace_->setEnabled(false);
    // This has to run after the last box is created, because findChildren sees just the boxes that
    // exist by now.
    for (QComboBox* box : findChildren<QComboBox*>())
        box->setView(new QListView(box)); // the item style sheet reaches plain list views only

    // When the blank button picture is missing, quiet draws the whole strip itself instead of
    // putting the label on the picture.
    const QPixmap blank = skin::pictureOr(QStringLiteral("btn_blank.png"), QSize(82 * 4, 25), {});
    auto quiet = [&](const QString& label) {
        return blank.isNull() ? skin::buttonStrip(QSize(82, 25), label, false)
                              : skin::labelledStrip(blank, label, skin::panelText());
    };
    default_ = new TVelButton(this);
    default_->setAccessibleName(QStringLiteral("Default"));
    default_->SetPicture(quiet(QStringLiteral("Default")));
    default_->move(20, 406);
    default_->setToolTip(QStringLiteral("Restore the values of the profile"));
    save_ = new TVelButton(this);
    save_->setAccessibleName(QStringLiteral("Save as..."));
    save_->SetPicture(quiet(QStringLiteral("Save as...")));
    save_->move(112, 406);
    save_->setToolTip(QStringLiteral("Save these values as a custom profile"));
    export_ = new TVelButton(this);
    export_->setAccessibleName(QStringLiteral("Export..."));
    export_->SetPicture(quiet(QStringLiteral("Export...")));
    export_->move(204, 406);
    export_->setToolTip(QStringLiteral("Write custom profiles to a file, to take them to another computer"));
    import_ = new TVelButton(this);
    import_->setAccessibleName(QStringLiteral("Import..."));
    import_->SetPicture(quiet(QStringLiteral("Import...")));
    import_->move(296, 406);
    import_->setToolTip(QStringLiteral("Add the custom profiles of a profile file"));
    ok_ = new TVelButton(this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->SetPicture(
        skin::pictureOr(QStringLiteral("btn_ok.png"), QSize(82 * 4, 25), skin::primaryButton(QStringLiteral("OK"))));
    ok_->move(452, 406);
    cancel_ = new TVelButton(this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->SetPicture(
        skin::pictureOr(QStringLiteral("btn_cancel.png"), QSize(82 * 4, 25), quiet(QStringLiteral("Cancel"))));
    cancel_->move(548, 406);
    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr(QStringLiteral("btn_close.png"), QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);

    // These boxes share one handler that reads them together; it tells the size box from the
    // others by sender().
    for (QComboBox* box : {videoSize_, videoEncoder_, videoQuality_, frameRate_, aspect_, channels_, audioEncoder_,
                           audioQuality_, sampleRate_, volume_, norm_})
        connect(box, &QComboBox::currentIndexChanged, this, &TForm_Set::outputChanged);
    // The clicked signal comes from the user's clicks and not from setChecked, so code that sets
    // this tick must show or hide the level box itself, as DefaultClicked and restore do.
    connect(vbrCheck_, &QCheckBox::clicked, this, &TForm_Set::vbrClicked);
    // The level is not stored in a task, so a change just marks the dialog as changed;
    // FillRunSettings picks the level up at build time.
    connect(vbrValue_, &QComboBox::currentIndexChanged, this, &TForm_Set::setChanged);
    connect(language_, &QComboBox::currentIndexChanged, this, [this] { streamChanged(language_); });
    connect(subtitle_, &QComboBox::currentIndexChanged, this, [this] { streamChanged(subtitle_); });
    connect(deinterlace_, &QCheckBox::toggled, this, &TForm_Set::deinterlaceChanged);
    // The tick goes straight to the settings store. The comparison avoids a write when
    // AttachSettings shows the stored value, and the filling_ test keeps such a showing from
    // counting as a user's change.
    connect(keepTags_, &QCheckBox::toggled, this, [this](bool on) {
        if (settings_ && settings_->keepSourceTags() != on)
            settings_->setKeepSourceTags(on);
        if (!filling_)
            setChanged();
    });

    connect(loudness_, &QCheckBox::toggled, this, [this](bool on) {
        if (settings_ && settings_->normalizeLoudness() != on)
            settings_->setNormalizeLoudness(on);
        if (!filling_)
            setChanged();
    });

    // accept ends in done, which drops the snapshot; the tasks already hold the new values.
    connect(ok_, &TVelButton::OnClick, this, [this] { accept(); });
    connect(cancel_, &TVelButton::OnClick, this, &TForm_Set::CancelClicked);
    connect(close_, &TVelButton::OnClick, this, &TForm_Set::CancelClicked);
    connect(default_, &TVelButton::OnClick, this, &TForm_Set::DefaultClicked);
    connect(save_, &TVelButton::OnClick, this, &TForm_Set::SaveClicked);
    connect(export_, &TVelButton::OnClick, this, &TForm_Set::ExportClicked);
    connect(import_, &TVelButton::OnClick, this, &TForm_Set::ImportClicked);
}

QComboBox* TForm_Set::addBox(const QString& label, int column, int row)
{
    auto* l = new QLabel(label, this);
    // The label ends 2 pixels above its box: in row 0 it runs from 62 - 18 = 44 to 60.
    l->setGeometry(ColX[column], RowY[row] - LabelH - 2, ColW[column], LabelH);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* box = new QComboBox(this);
    box->setGeometry(ColX[column], RowY[row], ColW[column], BoxH);
    box->setMaxVisibleItems(14);
    l->setBuddy(box); // which names the box for screen readers
    return box;
}

void TForm_Set::AttachSettings(Settings* settings)
{
    // Passing null detaches the store; the ticks then keep their state and their changes are no
    // longer stored.
    settings_ = settings;
    if (!settings_)
        return;
    // Setting the ticks fires their toggled handlers, and the flag stops those from marking the
    // dialog as changed.
    filling_ = true;
    keepTags_->setChecked(settings_->keepSourceTags());
    loudness_->setChecked(settings_->normalizeLoudness());
    filling_ = false;
}

void TForm_Set::Attach(TaskList* tasks, ProfileList* profiles)
{
    tasks_ = tasks;
    profiles_ = profiles;
}

bool TForm_Set::dvdMode() const { return tasks_ && tasks_->dvdMode(); }

// Replaces the items and selects one, with the index held inside the list: of three items, 7
// selects the last and -1 the first, and an empty list selects none. Clearing and adding change
// the current index and so emit signals, which is why callers set filling_ first.
void TForm_Set::fillBox(QComboBox* box, const std::vector<std::string>& items, int selected)
{
    box->clear();
    for (const std::string& s : items)
        box->addItem(QString::fromStdString(s));
    box->setCurrentIndex(items.empty() ? -1 : qBound(0, selected, static_cast<int>(items.size()) - 1));
}

void TForm_Set::fillOutputBoxes(const SettingsDialogLoad& s)
{
    fillBox(videoSize_, s.Video_size1.items, s.Video_size1.selected);
    fillBox(videoQuality_, s.video_quality1.items, s.video_quality1.selected);
    fillBox(frameRate_, s.Video_FrameRate.items, s.Video_FrameRate.selected);
    fillBox(videoEncoder_, s.Video_Encoder.items, s.Video_Encoder.selected);
    fillBox(audioQuality_, s.audio_quality1.items, s.audio_quality1.selected);
    fillBox(sampleRate_, s.Audio_SampleRate.items, s.Audio_SampleRate.selected);
    fillBox(channels_, s.Channels.items, s.Channels.selected);
    fillBox(audioEncoder_, s.Audio_Encoder.items, s.Audio_Encoder.selected);
    // A negative norm means there is none to show, and the box keeps its selection.
    if (s.Norm >= 0)
        norm_->setCurrentIndex(s.Norm);
}

void TForm_Set::FillBoxes(int p, TDVDItem& t)
{
    // The empty encoders are replaced in the task itself, and before settingsDialogLoad reads it,
    // so the boxes and the task agree.
    if (t.OutVideoCodec.empty())
        t.OutVideoCodec = "-1";
    if (t.OutAudioCodec.empty())
        t.OutAudioCodec = "-1";
    const TFormat* profile = profiles_ ? profiles_->find(p) : nullptr;
    const SettingsDialogLoad s = settingsDialogLoad(profile, t);
    // The former value is put back at the end instead of false, because DefaultClicked calls this
    // while it is filling and still has boxes to set afterwards.
    const bool wasFilling = filling_;
    filling_ = true;
    fillOutputBoxes(s);
    filling_ = wasFilling;
}

void TForm_Set::Load(const SettingsDialogLoad& s)
{
    const bool wasFilling = filling_;
    filling_ = true;
    fillOutputBoxes(s);
    SetOutputControlsEnabled(s.outputControlsEnabled);
    fillBox(subtitle_, s.Subtitle_item.items, s.Subtitle_item.selected);
    subtitle_->setEnabled(true);
    // A load without a language choice empties the box, so that no entries of an earlier source
    // stay visible in it.
    if (s.audiochannels_itemEnabled)
        fillBox(language_, s.audiochannels_item.items, s.audiochannels_item.selected);
    else
        language_->clear();
    language_->setEnabled(s.audiochannels_itemEnabled);
    deinterlace_->setEnabled(s.Deinterlace_checkEnabled);
    filling_ = wasFilling;
}

void TForm_Set::LoadTitleStreams(const TitleStreamChoices& c)
{
    const bool wasFilling = filling_;
    filling_ = true;
    fillBox(language_, c.audiochannels_item.items, c.audiochannels_item.selected);
    language_->setEnabled(true);
    fillBox(subtitle_, c.Subtitle_item.items, c.Subtitle_item.selected);
    subtitle_->setEnabled(true);
    {
        // The tick is the title's own: showing it writes nothing back.
        const QSignalBlocker quiet(deinterlace_);
        // filling_ would not be enough here, since deinterlaceChanged does not look at it; without
        // the blocker the tick would be written into the current task.
        deinterlace_->setChecked(c.Deinterlace);
    }
    deinterlace_->setEnabled(true);
    filling_ = wasFilling;
}

void TForm_Set::SetOutputControlsEnabled(bool on)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{videoSize_, videoEncoder_, videoQuality_, frameRate_, aspect_, audioQuality_,
                                         sampleRate_, channels_, audioEncoder_, volume_, vbrCheck_, vbrValue_, norm_})
        w->setEnabled(on);
}

SettingsBoxTexts TForm_Set::BoxTexts() const
{
    auto text = [](const QComboBox* b) { return b->currentText().toStdString(); };
    SettingsBoxTexts b;
    b.resolution = text(videoSize_);
    b.videoBitrate = text(videoQuality_);
    b.audioBitrate = text(audioQuality_);
    b.videoEncoder = text(videoEncoder_);
    b.frameRate = text(frameRate_);
    b.aspect = text(aspect_);
    b.norm = text(norm_);
    b.audioEncoder = text(audioEncoder_);
    b.sampleRate = text(sampleRate_);
    b.channels = text(channels_);
    b.volume = text(volume_);
    return b;
}

conversion::SettingsBoxChoices TForm_Set::BuildChoices() const
{
    conversion::SettingsBoxChoices c;
    c.vbr = vbrCheck_->isChecked();
    // A text that names no level counts as Medium, so the build gets a usable level in any case.
    c.vbrLevel =
        conversion::vbrLevelFromText(vbrValue_->currentText().toStdString()).value_or(conversion::VbrLevel::Medium);
    // A norm box without a selection has index -1, which is passed on as 0, "Auto". The audio
    // encoder index goes out unchanged and is -1 while that box is empty.
    c.normIndex = qMax(0, norm_->currentIndex());
    c.audioEncoderIndex = audioEncoder_->currentIndex();
    return c;
}

void TForm_Set::FillRunSettings(conversion::RunSettings& rs) const
{
    // The settings are built apart from the caller's, and just the fields that come from these
    // boxes are copied over; the rest of rs, such as the core count and output folder, stays the
    // caller's.
    const conversion::SettingsBoxChoices c = BuildChoices();
    const conversion::RunSettings built = conversion::buildSettingsFrom(c, rs.coreCount, rs.outputDir);
    rs.vbr = built.vbr;
    rs.vbrLevel = built.vbrLevel;
    rs.normIndex = built.normIndex;
    rs.normText = built.normText;
    rs.audioEncoderIndex = built.audioEncoderIndex;
}

void TForm_Set::setChanged() { changed_ = true; }

void TForm_Set::repaintTasks()
{
    if (hooks_.repaintTasks)
        hooks_.repaintTasks();
}

// Applies the output boxes to the whole list. The changed mark and the run button hook come before
// the filling_ test, so they also happen when code fills the boxes; remember clears the mark again
// when the dialog is shown.
void TForm_Set::outputChanged()
{
    setChanged();
    if (hooks_.enableRunButton)
        hooks_.enableRunButton();
    if (filling_ || !tasks_)
        return;
    SettingsBoxTexts boxes = BoxTexts();
    // The size box may show an item that is not the task's size (a portrait source under a
    // profile that keeps the source's size); only a change of that box changes the size.
    if (sender() != Video_size1())
        boxes.resolution.clear();
    const bool dvd = dvdMode();
    std::string tooSmall;
    for (const TaskPtr& t : tasks_->tasks()) {
        applySettingsBoxes(boxes, *t, dvd);
        // One choice can be too small for several tasks at once. The first reason is kept and told
        // after the loop, so the user gets one message and the remaining tasks still take the
        // values.
        if (const auto why = conversion::targetSizeProblem(*t); why && tooSmall.empty())
            tooSmall = *why;
    }
    repaintTasks();
    // Said now, when the choice is made, rather than when the run refuses the task.
    if (!tooSmall.empty())
        tips_->ShowMessage(QString::fromStdString(tooSmall), 0);
}

void TForm_Set::vbrClicked()
{
    if (vbrCheck_->isChecked()) {
        // The bit-rate box stays visible underneath, so the level box has to be raised to cover it
        // and take the mouse.
        vbrValue_->move(VbrLeft, VbrTop);
        vbrValue_->show();
        vbrValue_->raise();
    } else {
        vbrValue_->hide();
    }
    // The call is made within the tick's own signal, so sender() is the tick and not the size box,
    // and the tasks keep their sizes.
    outputChanged();
}

void TForm_Set::streamChanged(QComboBox* box)
{
    setChanged();
    if (filling_ || !tasks_ || tasks_->empty())
        return;
    // Streams belong to one source, so the choice goes to the current task and not to the whole
    // list.
    TDVDItem* t = tasks_->current();
    if (!t)
        return;
    if (box == language_)
        t->AudioIndex = audioIndexOfLanguageItem(box->currentIndex());
    else if (tasks_->dvdMode())
        t->SubtitleIndex = box->currentIndex();
    else // a file's "Keep original" and "Disable"
        t->SubtitleIndex = box->currentIndex() == 1 ? NoSubtitles : 0;
}

// filling_ is not asked here, so a setChecked from code also reaches the current task unless the
// signal is blocked.
void TForm_Set::deinterlaceChanged()
{
    setChanged();
    if (!tasks_ || tasks_->empty())
        return;
    if (TDVDItem* t = tasks_->current())
        t->Deinterlace = deinterlace_->isChecked();
}

void TForm_Set::DefaultClicked()
{
    if (!tasks_ || !profiles_ || tasks_->empty())
        return;
    const TDVDItem* current = tasks_->current();
    // The current task's profile is applied to the whole list, even to tasks that were given
    // another one; the profile list's own choice serves when no task is current.
    const int p = current ? current->ProfileIndex : profiles_->current();
    const bool dvd = dvdMode();
    for (const TaskPtr& t : tasks_->tasks())
        ApplyProfile(*profiles_, p, *t, dvd);
    filling_ = true;
    // The boxes show the last task of the list. The index is valid because an empty list has
    // returned above.
    FillBoxes(p, tasks_->at(tasks_->count() - 1));
    vbrCheck_->setChecked(false);
    vbrValue_->hide();
    aspect_->setCurrentIndex(0);
    volume_->setCurrentIndex(0);
    // The profile's norm is used as an index, so it is checked against the box's items; a value
    // outside them leaves the selection alone.
    if (const TFormat* f = profiles_->find(p); f && f->Norm >= 0 && f->Norm < norm_->count())
        norm_->setCurrentIndex(f->Norm);
    deinterlace_->setChecked(false);
    if (subtitle_->count() > 0)
        subtitle_->setCurrentIndex(0);
    // With two items or fewer the language selection is left as it is, and the same test below
    // then leaves the task's audio index alone too.
    if (language_->count() > 2)
        language_->setCurrentIndex(1);
    filling_ = false;
    // The boxes were filled without applying, and the profile has no aspect, volume or stream
    // choice: the tasks take what those boxes now show, or the choices made before Default would
    // stay in the next build.
    const std::string aspect = aspect_->currentText().toStdString();
    for (const TaskPtr& t : tasks_->tasks()) {
        t->AspectChoice = aspect;
        t->Volume = -1;
    }
    if (TDVDItem* c = tasks_->current()) {
        if (subtitle_->count() > 0)
            c->SubtitleIndex = subtitle_->currentIndex();
        if (language_->count() > 2)
            c->AudioIndex = audioIndexOfLanguageItem(language_->currentIndex());
        // Unticking the box emits toggled just when it was ticked, so the task's flag is cleared
        // here in either case.
        c->Deinterlace = false;
    }
    repaintTasks();
}

void TForm_Set::SaveClicked()
{
    // The profile is made from the current task's values, not from the box texts, which works
    // because changes are applied to the tasks as they are made.
    if (!tasks_ || !profiles_ || !prompt_)
        return;
    TDVDItem* t = tasks_->current();
    if (!t)
        return;
    const TFormat* base = profiles_->find(t->ProfileIndex);
    // The name offered is that of the task's profile, or the name stored in the task when the list
    // no longer finds that profile.
    const QString proposed = QString::fromStdString(base ? base->Name : t->ProfileName);
    if (!prompt_->AskName(proposed, this))
        return;
    const QString name = prompt_->Edit()->text().trimmed();
    if (name.isEmpty())
        return;
    // The Custom page is rebuilt just when saving succeeded.
    if (profiles_->saveCustom(*t, name.toStdString()) && hooks_.customSaved)
        hooks_.customSaved();
}

void TForm_Set::CancelClicked()
{
    // The changes are in the tasks already, so a confirmed question means leaving them there, and
    // anything else takes them back. restore has to come before done, which drops the snapshot.
    if (changed_ && tips_) {
        if (!tips_->ShowMessage(QString::fromLatin1(SaveChangesQuestion), 1).confirmed)
            restore();
    }
    done(QDialog::Rejected);
}

// QDialog calls this for Escape and for closing the window, so these ask the same question as the
// button. CancelClicked ends with done and not reject, which would lead back here.
void TForm_Set::reject() { CancelClicked(); }

void TForm_Set::remember()
{
    Remembered r;
    for (QComboBox* box : {videoSize_, videoEncoder_, videoQuality_, frameRate_, aspect_, channels_, audioEncoder_,
                           audioQuality_, sampleRate_, volume_, norm_, vbrValue_, language_, subtitle_})
        r.boxes.emplace_back(box, box->currentIndex());
    r.vbr = vbrCheck_->isChecked();
    r.deinterlace = deinterlace_->isChecked();
    r.keepTags = keepTags_->isChecked();
    r.loudness = loudness_->isChecked();
    if (tasks_) {
        for (const TaskPtr& t : tasks_->tasks()) {
            // The values are matched by position, so they must follow the field order of
            // TaskValues. A new task value needs a place in that struct, here and in restore, or
            // Cancel will not bring it back.
            r.tasks.emplace_back(t,
                                 TaskValues{t->OutWidth, t->OutHeight, t->OutVideoBitrate, t->OutTargetSize,
                                            t->OutQualityLevel, t->OutAudioBitrate, t->OutSampleRate, t->OutFps,
                                            t->OutChannels, t->Norm, t->Volume, t->AudioIndex, t->SubtitleIndex,
                                            t->Deinterlace, t->OutVideoCodec, t->OutAudioCodec, t->AspectChoice,
                                            t->OutputSizeText, t->StateText});
        }
    }
    remembered_ = std::move(r);
    // Filling the boxes before the dialog opened may have set the mark; from here on it stands for
    // changes made since the snapshot.
    changed_ = false;
}

void TForm_Set::restore()
{
    if (!remembered_)
        return;
    // The boxes go back without applying themselves: re-reading their texts would turn a
    // task's own values ("Smart Fit" kept as -1, a value no item matched) into the items'.
    filling_ = true;
    for (const auto& [box, index] : remembered_->boxes)
        box->setCurrentIndex(index);
    // setChecked does not emit clicked, so vbrClicked does not run and the level box's visibility
    // is set by hand.
    vbrCheck_->setChecked(remembered_->vbr);
    vbrValue_->setVisible(remembered_->vbr);
    deinterlace_->setChecked(remembered_->deinterlace);
    // The toggled handlers still run while filling_ is set, and through them the two ticks put
    // their old values back into the settings store.
    keepTags_->setChecked(remembered_->keepTags);
    loudness_->setChecked(remembered_->loudness);
    filling_ = false;
    // The tasks come after the boxes, because restoring the deinterlace tick can write into the
    // current task; the saved values then have the last word.
    for (const auto& [ref, v] : remembered_->tasks) {
        // The snapshot does not keep tasks alive, so one that is gone by now is skipped.
        const TaskPtr t = ref.lock();
        if (!t)
            continue;
        t->OutWidth = v.OutWidth;
        t->OutHeight = v.OutHeight;
        t->OutVideoBitrate = v.OutVideoBitrate;
        t->OutTargetSize = v.OutTargetSize;
        t->OutQualityLevel = v.OutQualityLevel;
        t->OutAudioBitrate = v.OutAudioBitrate;
        t->OutSampleRate = v.OutSampleRate;
        t->OutFps = v.OutFps;
        t->OutChannels = v.OutChannels;
        t->Norm = v.Norm;
        t->Volume = v.Volume;
        t->AudioIndex = v.AudioIndex;
        t->SubtitleIndex = v.SubtitleIndex;
        t->Deinterlace = v.Deinterlace;
        t->OutVideoCodec = v.OutVideoCodec;
        t->OutAudioCodec = v.OutAudioCodec;
        t->AspectChoice = v.AspectChoice;
        t->OutputSizeText = v.OutputSizeText;
        t->StateText = v.StateText;
    }
    repaintTasks();
}

void TForm_Set::showEvent(QShowEvent* event)
{
    TSkinWindow::showEvent(event);
    // A snapshot already held is kept, so that a second show event during one showing does not
    // replace the values Cancel goes back to.
    if (!remembered_)
        remember();
}

void TForm_Set::changeEvent(QEvent* event)
{
    // Takes the snapshot when the window becomes active without one; regaining focus later, for
    // instance from a message, leaves the existing one alone.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !remembered_)
        remember();
    TSkinWindow::changeEvent(event);
}

void TForm_Set::done(int result)
{
    // OK and Cancel both end here, so the next showing starts from the values of that moment.
    remembered_.reset();
    TSkinWindow::done(result);
}

void TForm_Set::paintEvent(QPaintEvent* event)
{
    TSkinWindow::paintEvent(event);
    QPainter p(this);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    const struct {
        const char* title;
        int y;
    } sections[] = {{"Video", 24}, {"Audio", 144}, {"Streams", 266}};
    for (const auto& s : sections) {
        const QString title = QString::fromLatin1(s.title);
        p.fillRect(QRect(24, s.y + 4, 3, 11), skin::accent());
        p.setPen(skin::panelText());
        p.drawText(QRect(33, s.y, 200, 19), Qt::AlignLeft | Qt::AlignVCenter, title);
        // The rule starts 10 pixels after the title and ends 26 pixels before the window's edge:
        // for a title 40 pixels wide it starts at 33 + 40 + 10 = 83 and is 650 - 26 - 83 = 541
        // long.
        const int lineX = 33 + p.fontMetrics().horizontalAdvance(title) + 10;
        p.fillRect(QRect(lineX, s.y + 10, width() - 26 - lineX, 1), QColor(46, 49, 57));
    }
    f.setBold(false);
    f.setPixelSize(11);
    // The painter holds its own copy of the font, so changes to f take effect when it is set
    // again.
    p.setFont(f);
    p.setPen(skin::mutedText());
    p.drawText(QRect(24, 356, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Changes apply to every file in the list; Default restores the profile's own values."));
    p.fillRect(QRect(0, 392, width(), 1), QColor(46, 49, 57));
}

} // namespace brindle
