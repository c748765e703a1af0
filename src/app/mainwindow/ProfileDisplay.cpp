/*
 * Turns a profile into what the main window shows of it: three summary lines, a large picture and
 * a name bar. The two setProfile methods copy what they need out of the profile and ask for a
 * repaint, so later changes to the profile show only after another call. Painting works from those
 * copies, and a picture that failed to load is replaced by plain drawing or left out.
 */
#include "ProfileDisplay.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "ProgramFolder.h"

namespace brindle {

namespace {

QString codecText(const QString& codec) { return codec == QLatin1String("-1") ? QStringLiteral("Smart Fit") : codec; }

QString skinFile(const QString& name) { return QString::fromStdString((programFolder() / "Skin").string()) + "/" + name; }

QFont barFont()
{
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    f.setPixelSize(12);
    return f;
}

} // namespace

CurrentProfileSummary currentProfileSummary(const TFormat& profile, const TaskList& tasks)
{
    CurrentProfileSummary s;
    const QString ext = QString::fromStdString(profile.Ext);
    // Drops the leading dot: ".mp4" gives "Format: MP4", and an empty extension leaves the label
    // alone.
    s.format = "Format: " + ext.mid(1).toUpper();
    QString video, audio;
    // A task's codec names are shown as stored, while the profile's own are put in capitals.
    if (!tasks.empty()) {
        video = QString::fromStdString(tasks.at(0).OutVideoCodec);
        audio = QString::fromStdString(tasks.at(0).OutAudioCodec);
    } else {
        video = QString::fromStdString(profile.VideoEncoder).toUpper();
        audio = QString::fromStdString(profile.AudioEncoder).toUpper();
    }
    s.videoCodec = "Video Codec: " + codecText(video);
    s.audioCodec = "Audio Codec: " + codecText(audio);
    return s;
}

CurrentProfilePicture::CurrentProfilePicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox2"));
    setFixedSize(200, 230);
    // Qt no longer clears the widget before painting, so paintEvent has to lay a background before
    // the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
}

void CurrentProfilePicture::setProfile(const TFormat& profile)
{
    // The picture name comes from the catalogue; only a plain file name is looked up.
    const QString name = QString::fromStdString(profile.Picture);
    // Cleared first, so that a refused name or a failed load leaves no picture from the previous
    // profile.
    picture_ = {};
    if (!name.isEmpty() && !name.contains('/') && !name.contains('\\') && !name.contains(QLatin1String("..")))
        picture_.load(QString::fromStdString((programFolder() / "Format").string()) + "/" + name + ".png");
    update();
}

void CurrentProfilePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!background_.isNull())
        p.drawImage(0, 0, background_);
    else
        p.fillRect(rect(), QColor(26, 27, 32));
    if (!picture_.isNull()) {
        // Fitted inside 200 x 230 with its proportions kept and then centred: a 400 x 230 picture
        // becomes 200 x 115 and starts at y 57.
        const QImage shown = picture_.size() == size() ? picture_ : picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown);
    }
}

void CurrentProfilePicture::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

CurrentProfileBar::CurrentProfileBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CurrentProfileBar"));
    setFixedSize(349, 19);
    strip_.load(skinFile(QStringLiteral("profile_bak.png")));
    icons_.load(skinFile(QStringLiteral("category_icons.png")));
}

void CurrentProfileBar::setProfile(const TFormat& profile)
{
    name_ = QString::fromStdString(profile.Name);
    category_ = profile.CategoryId;
    update();
}

QString CurrentProfileBar::shownName() const
{
    // Leaves 349 - 25 - 20 = 304 pixels, the same width paintEvent gives the text.
    return QFontMetrics(barFont()).elidedText(name_, Qt::ElideRight, width() - 25 - 20);
}

void CurrentProfileBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The strip holds two looks side by side, the lit one from x 622; a missing or narrower strip
    // gives the drawn bar.
    if (strip_.width() >= 1244) {
        p.drawImage(QPoint(0, 0), strip_, QRect(hovered_ ? 622 : 0, 0, width(), height()));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(hovered_ ? QColor(250, 250, 252) : QColor(232, 234, 239));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
    // A category outside the icon row, or icons that did not load, leaves the place empty.
    if (icons_.width() >= 16 * CategoryCount && category_ >= 0 && category_ < CategoryCount)
        p.drawImage(QPoint(5, 2), icons_, QRect(16 * category_, 0, 16, 16));
    p.setFont(barFont());
    p.setPen(Qt::black);
    p.drawText(QRect(25, 3, width() - 45, 14), Qt::AlignLeft | Qt::AlignVCenter, shownName());
}

void CurrentProfileBar::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void CurrentProfileBar::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

} // namespace brindle
