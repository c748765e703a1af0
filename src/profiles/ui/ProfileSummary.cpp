/*
 * Shows the chosen profile in the main window: large picture, three text lines and a bar with icon
 * and name. Each Show() copies what it needs from the profile, and painting later works from those
 * copies, so Show() must be called again when the profile or the first task's codecs change. Both
 * ProfileSummary and ProfileBar keep a reference to one ProfilePictures, which has to outlive
 * them.
 */
#include "ProfileSummary.h"

#include <QMouseEvent>
#include <QPainter>

#include "ProfilePictures.h"
#include "TVelLabel.h"
#include "TaskList.h"

namespace brindle {

namespace {

QString codecText(const std::string& codec)
{
    return codec == "-1" ? QStringLiteral("Smart Fit") : QString::fromStdString(codec);
}

TVelLabel* summaryLabel(QWidget* parent, int line)
{
    auto* l = new TVelLabel(parent);
    l->setObjectName(QStringLiteral("Summary%1").arg(line + 1));
    l->setGeometry(712, 385 + 18 * line, 226, 16);
    l->SetFontColor(QColor(222, 224, 230));
    l->SetTransparent(true);
    QFont f;
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    f.setPixelSize(12);
    l->setFont(f);
    // Lets a press on the text reach the main window beneath, whose surface the picker watches in
    // order to close.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

SummaryTexts summaryTexts(const TFormat& profile, const TaskList& tasks)
{
    const QString ext = QString::fromStdString(profile.Ext).toUpper();
    SummaryTexts s;
    // Drops the first character, taken to be the dot: ".mkv" gives "MKV", and an empty extension
    // stays empty.
    s.format = QStringLiteral("Format: ") + ext.mid(1);
    if (!tasks.empty()) {
        // Only the first task counts, and its codec names appear in the case they are stored in,
        // unlike the profile's encoders below.
        s.video = QStringLiteral("Video Codec: ") + codecText(tasks.at(0).OutVideoCodec);
        s.audio = QStringLiteral("Audio Codec: ") + codecText(tasks.at(0).OutAudioCodec);
    } else {
        // Capitalising leaves "-1" as it is, so codecText still recognises it.
        s.video = QStringLiteral("Video Codec: ") +
            codecText(QString::fromStdString(profile.VideoEncoder).toUpper().toStdString());
        s.audio = QStringLiteral("Audio Codec: ") +
            codecText(QString::fromStdString(profile.AudioEncoder).toUpper().toStdString());
    }
    return s;
}

ProfilePreview::ProfilePreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox2"));
    setGeometry(Left, Top, ProfilePictures::LargeWidth, ProfilePictures::LargeHeight);
    setCursor(Qt::PointingHandCursor);
}

void ProfilePreview::SetPicture(const QPixmap& picture)
{
    picture_ = picture;
    update();
}

// Painting nothing for a null picture lets the window background show through.
void ProfilePreview::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter p(this);
    // Smaller pictures sit in the middle of the box.
    p.drawPixmap((width() - picture_.width()) / 2, (height() - picture_.height()) / 2, picture_);
}

void ProfilePreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit Pressed();
}

// The preview and labels belong to the main window, not to this object, which holds plain pointers
// to them and is itself a child of that window.
ProfileSummary::ProfileSummary(QWidget* mainWindow, ProfilePictures& pictures)
    : QObject(mainWindow), pictures_(pictures)
{
    preview_ = new ProfilePreview(mainWindow);
    format_ = summaryLabel(mainWindow, 0);
    video_ = summaryLabel(mainWindow, 1);
    audio_ = summaryLabel(mainWindow, 2);
}

void ProfileSummary::Show(const TFormat& profile, const TaskList& tasks)
{
    const SummaryTexts s = summaryTexts(profile, tasks);
    format_->SetCaption(s.format);
    video_->SetCaption(s.video);
    audio_->SetCaption(s.audio);
    preview_->SetPicture(
        pictures_.large(QString::fromStdString(profile.Picture), QString::fromStdString(profile.Name)));
}

// The font is set on the widget so that ShownName() measures with the same font the painter starts
// with; setting it in paintEvent alone would cut the name at the wrong place.
ProfileBar::ProfileBar(QWidget* parent, ProfilePictures& pictures) : QWidget(parent), pictures_(pictures)
{
    setGeometry(Left, Top, Width, Height);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
}

void ProfileBar::Show(const TFormat& profile)
{
    name_ = QString::fromStdString(profile.Name);
    category_ = profile.CategoryId;
    update();
}

// The limit is 349 - 25 - 20 = 304 pixels, the same width as the text rectangle in paintEvent.
QString ProfileBar::ShownName() const { return fontMetrics().elidedText(name_, Qt::ElideRight, Width - 25 - 20); }

void ProfileBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background is wider and taller than the bar; the widget's edges clip it to 349 x 19.
    p.drawPixmap(0, 0, pictures_.barBackground(hovered_));
    const QPixmap icon = pictures_.categoryIcon(category_);
    // Without an icon the name keeps its place at x 25.
    if (!icon.isNull())
        p.drawPixmap(5, 2, icon);
    p.setPen(QColor(222, 224, 230));
    p.drawText(QRect(25, 3, Width - 25 - 20, Height - 3), Qt::AlignLeft | Qt::AlignTop, ShownName());
}

void ProfileBar::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void ProfileBar::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

} // namespace brindle
