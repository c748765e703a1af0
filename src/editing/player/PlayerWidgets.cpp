/*
 * Paints the player window's pictures, video surfaces and seek bar, and turns mouse input on them
 * into signals. A frame or subtitle handed to a video surface is stored and a repaint requested;
 * the paint event then draws the frame first and the subtitle over it, both placed by the same
 * fit. The paint box shares the panel's storage and drawing but fits into an area set from outside
 * instead of its own size. The seek bar converts between cursor position, value and drawn width,
 * and reports a drag as a press, value changes and a release.
 */
#include "PlayerWidgets.h"

#include "SkinPainter.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brindle::editing {

namespace {

// Paints `picture` fitted and centred into `area` (from the top-left) on black.
void paintFitted(QPainter& p, const QRect& whole, const QImage& picture, const QSize& area)
{
    // Covers the whole widget even when there is no picture to fit; the video surfaces are marked
    // opaque, so Qt does not erase what was there before.
    p.fillRect(whole, Qt::black);
    const FramePlace f = framePlace(picture.width(), picture.height(), area.width(), area.height());
    if (f.width <= 0 || f.height <= 0)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(f.x, f.y, f.width, f.height), picture);
}

} // namespace

QPixmap playerArt(const char* name, QSize size, const QColor& fallback)
{
    QPixmap fill(size);
    fill.fill(fallback);
    return skin::pictureOr(QString::fromLatin1(name), size, fill);
}

// --- PlayerPicture --------------------------------------------------------------------------

PlayerPicture::PlayerPicture(QWidget* parent, const QString& name, const QPixmap& pic, bool stretch)
    : QWidget(parent), picture_(pic), stretch_(stretch)
{
    setObjectName(name);
    resize(pic.size());
}

void PlayerPicture::setPicture(const QPixmap& pic)
{
    picture_ = pic;
    update();
}

void PlayerPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (stretch_)
        p.drawPixmap(rect(), picture_);
    else
        p.drawPixmap(0, 0, picture_);
}

void PlayerPicture::mousePressEvent(QMouseEvent* e) { emit pressed(e->button(), e->globalPosition().toPoint()); }

void PlayerPicture::mouseMoveEvent(QMouseEvent* e) { emit moved(e->globalPosition().toPoint()); }

void PlayerPicture::mouseReleaseEvent(QMouseEvent* e)
{
    emit released(e->button(), e->globalPosition().toPoint());
    // Qt keeps sending the mouse to the widget that took the press, so a release can land outside
    // it; that still counts as released but not as clicked.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// --- VideoPanel and the paint box -----------------------------------------------------------

VideoPanel::VideoPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is down, and plain hovering could
    // not be reported through mouseMovedTo.
    setMouseTracking(true);
}

void VideoPanel::setPicture(const QImage& pic)
{
    picture_ = pic;
    update();
}

void VideoPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFitted(p, rect(), picture_, size());
    paintSubtitle(p, size());
}

void VideoPanel::setSubtitle(const SubtitleOverlay& overlay)
{
    subtitle_ = overlay;
    // Each image is a deep copy, because a QImage built on piece.rgba merely points at those
    // bytes. The order follows the subtitle's pieces, so paintSubtitle can pair the two lists by
    // index.
    pieces_.clear();
    if (overlay.subtitle)
        for (const auto& piece : overlay.subtitle->pieces)
            pieces_.push_back(
                QImage(piece.rgba.data(), piece.width, piece.height, piece.width * 4, QImage::Format_RGBA8888).copy());
    update();
}

void VideoPanel::paintSubtitle(QPainter& p, const QSize& area)
{
    const engine::PlayerSubtitle* sub = subtitle_.subtitle.get();
    if (!sub || picture_.isNull())
        return;
    // The video's place on screen: the shown frame fitted into the area, the video inside it.
    const FramePlace f = framePlace(picture_.width(), picture_.height(), area.width(), area.height());
    const FramePlace& v = subtitle_.picture;
    if (f.width <= 0 || v.width <= 0 || v.height <= 0)
        return;
    // Scales from frame pixels to screen pixels: a frame 1920 wide shown 960 wide gives sx 0.5, so
    // a video that starts 100 pixels into the frame begins 50 pixels right of f.x.
    const double sx = double(f.width) / picture_.width(), sy = double(f.height) / picture_.height();
    const QRectF video(f.x + v.x * sx, f.y + v.y * sy, v.width * sx, v.height * sy);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (sub->canvasWidth > 0 && sub->canvasHeight > 0) {
        // Pieces are placed on the subtitle's own canvas, whose size may differ from the video's:
        // on a canvas 1920 wide over a video drawn 960 wide, a piece at x 200 lands 100 pixels
        // from the video's left edge.
        const double cx = video.width() / sub->canvasWidth, cy = video.height() / sub->canvasHeight;
        for (size_t i = 0; i < pieces_.size() && i < sub->pieces.size(); ++i) {
            const auto& piece = sub->pieces[i];
            p.drawImage(QRectF(video.x() + piece.x * cx, video.y() + piece.y * cy, piece.width * cx, piece.height * cy),
                        pieces_[i]);
        }
    }
    if (sub->lines.empty())
        return;
    // White letters with a dark edge, a line's height a sixteenth of the picture's.
    QFont font = p.font();
    font.setPixelSize(std::max(12, int(video.height() / 16)));
    font.setBold(true);
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.lineSpacing();
    // The baseline of the first line, counted back from the last one, so extra lines grow upwards.
    // For a video 540 high the last line's descent ends 27 pixels above the bottom edge.
    double y = video.bottom() - video.height() / 20 - lineHeight * double(sub->lines.size() - 1) - metrics.descent();
    QPainterPath path;
    for (const std::string& line : sub->lines) {
        const QString text = QString::fromStdString(line);
        const double w = metrics.horizontalAdvance(text);
        path.addText(video.center().x() - w / 2, y, font, text);
        y += lineHeight;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so half its width falls inside the letters; filling
    // afterwards covers that half and leaves the edge outside.
    p.strokePath(
        path,
        QPen(QColor(0, 0, 0, 220), std::max(2.0, font.pixelSize() / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, Qt::white);
}

void VideoPanel::mouseReleaseEvent(QMouseEvent* e)
{
    // The release that ends a double click is not a click of its own.
    if (afterDouble_) {
        // Qt delivers press, release, double click, release: clicked has already gone out once
        // before doubleClicked, and this flag swallows the second release.
        afterDouble_ = false;
        return;
    }
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

void VideoPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    afterDouble_ = true;
    emit doubleClicked();
}

void VideoPanel::mouseMoveEvent(QMouseEvent* e) { emit mouseMovedTo(e->position().toPoint().y()); }

void FramePaintBox::setArea(const QSize& area)
{
    area_ = area;
    update();
}

FramePlace FramePaintBox::place() const
{
    return framePlace(picture().width(), picture().height(), area_.width(), area_.height());
}

void FramePaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFitted(p, rect(), picture(), area_);
    paintSubtitle(p, area_);
}

// --- SeekBar --------------------------------------------------------------------------------

SeekBar::SeekBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("jd_bar"));
    setCursor(Qt::PointingHandCursor);
    fill_ = playerArt("player_seek_fill.png", QSize(8, 5), QColor(245, 165, 36));
}

int SeekBar::playedWidth() const
{
    // The 30 pixels are the 6 left of the track plus 24 right of it. At width 430 the travel is
    // 400, so value 500 gives 200; valueAt(206) leads back to 500.
    return static_cast<int>(std::nearbyint(value_ / double(SeekRange) * (width() - 30)));
}

int SeekBar::valueAt(int x) const
{
    // The floor of 1 avoids dividing by zero or a negative travel when the bar is 30 pixels wide
    // or less.
    const int travel = std::max(1, width() - 30);
    return std::clamp((x - 6) * SeekRange / travel, 0, SeekRange);
}

void SeekBar::setValue(int value)
{
    value = std::clamp(value, 0, SeekRange);
    // An unchanged value sends no signal, so pressing exactly on the current position gives
    // pressed without valueChanged.
    if (value == value_)
        return;
    value_ = value;
    update();
    emit valueChanged(value_);
}

void SeekBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(14, 15, 18, 225));
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(6, 9, width() - 30, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(58, 62, 71));
    p.drawRoundedRect(track, 2.5, 2.5);
    const int played = playedWidth();
    if (played > 0)
        p.drawPixmap(QRect(6, 9, played, 5), fill_); // Image1
    p.setBrush(QColor(238, 240, 243));
    p.drawEllipse(QPointF(6 + played, 11.5), 5.5, 5.5);
}

void SeekBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Set before the signal, so a slot on pressed already sees held() as true; pressed also
    // precedes the first valueChanged of the drag.
    held_ = true;
    emit pressed();
    setValue(valueAt(e->position().toPoint().x()));
}

void SeekBar::mouseMoveEvent(QMouseEvent* e)
{
    if (held_)
        setValue(valueAt(e->position().toPoint().x()));
}

void SeekBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !held_)
        return;
    held_ = false;
    emit released();
    // leaveEvent stays silent during a drag, so a drag that ends outside the bar has to report the
    // leaving here.
    if (!rect().contains(e->position().toPoint()))
        emit left();
}

void SeekBar::leaveEvent(QEvent*)
{
    if (!held_)
        emit left();
}

} // namespace brindle::editing
