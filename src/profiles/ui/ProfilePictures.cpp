/*
 * Supplies the pixmaps for the profile tiles, the preview and the profile bar, from PNG files
 * under the program folder with text painted on top. Finished tiles and previews are cached under
 * a key made of every string that went into them, so a changed name or badge yields a new picture.
 * The icon and bar strips are read once, at first use, and cut up on each request. A tile or bar
 * whose file can't be used is drawn instead, while a preview or icon comes back null and its
 * painter must allow for that.
 */
#include "ProfilePictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include "ProgramFolder.h"

namespace brindle {

namespace {

QString folderFile(const QString& relative)
{
    return QString::fromStdString(programFolder().string()) + "/" + relative;
}

// A file of another size counts as missing, because callers crop and write at fixed pixel
// positions that hold for the expected size alone.
QPixmap loadSized(const QString& file, QSize expected)
{
    QPixmap p;
    if (!p.load(file) || p.size() != expected)
        return {};
    return p;
}

} // namespace

// Profile pictures become part of a file path, so no slash is among the allowed characters and the
// first one can't be a dot. "mp4_hd.v2" passes, while "../x" and "a..b" fail.
bool ProfilePictures::plainName(const QString& picture)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]{0,63}$"));
    return plain.match(picture).hasMatch() && !picture.contains(QStringLiteral(".."));
}

QImage plainProfileTile(const QString& name)
{
    QImage img(ProfilePictures::TileWidth, ProfilePictures::TileHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the one-pixel outline on pixel centres: at a width of 82 it runs
    // from 0.5 to 81.5 and stays sharp.
    card.addRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 9, 9);
    p.fillPath(card, QColor(250, 251, 252));
    p.setPen(QColor(200, 204, 212));
    p.drawPath(card);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(40, 42, 48));
    if (!name.isEmpty())
        p.drawText(QRect(6, 8, img.width() - 12, img.height() - 16), Qt::AlignCenter | Qt::TextWordWrap, name);
    return img;
}

QFont ProfilePictures::captionFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Fills lines greedily from the front of the text. Whitespace is collapsed first, so single spaces
// are the only break points; blank text or a line count of zero gives an empty list.
QStringList ProfilePictures::captionLines(const QString& text, const QFont& font, int width, int lines)
{
    const QFontMetrics fm(font);
    QStringList out;
    QString rest = text.simplified();
    while (!rest.isEmpty() && out.size() < lines) {
        // The last permitted line takes all the remaining text and lets elidedText shorten it, so
        // nothing is dropped without an ellipsis.
        if (out.size() == lines - 1 || fm.horizontalAdvance(rest) <= width) {
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The longest run of whole words that fits; a single long word is cut where it must be.
        int cut = -1;
        for (int i = rest.indexOf(' '); i > 0; i = rest.indexOf(' ', i + 1)) {
            if (fm.horizontalAdvance(rest.left(i)) > width)
                break;
            cut = i;
        }
        if (cut < 0) {
            // Starting at one character guarantees progress even when the width is too small for a
            // single letter; otherwise the loop would never end.
            cut = 1;
            while (cut < rest.size() && fm.horizontalAdvance(rest.left(cut + 1)) <= width)
                ++cut;
            out << rest.left(cut);
            rest = rest.mid(cut);
        } else {
            out << rest.left(cut);
            // Skips the space at the break as well, so the next line starts with a word.
            rest = rest.mid(cut + 1);
        }
    }
    return out;
}

// A known size wins: ".mp4" at 1280 x 720 gives "MP4 720p". Without one, an empty or "-1" video
// encoder gives way to the audio encoder, and a codec equal to the container is left out, so
// ".mp3" with "mp3" gives just "MP3".
QString ProfilePictures::tileBadge(const TFormat& f)
{
    QString ext = QString::fromStdString(f.Ext).toUpper();
    if (ext.startsWith('.'))
        ext.remove(0, 1);
    if (f.Width > 0 && f.Height > 0)
        return ext + " " + QString::number(f.Height) + "p";
    const std::string& codec = !f.VideoEncoder.empty() && f.VideoEncoder != "-1" ? f.VideoEncoder : f.AudioEncoder;
    if (!codec.empty() && codec != "-1" && QString::fromStdString(codec).toUpper() != ext)
        return ext + " " + QString::fromStdString(codec).toUpper();
    return ext;
}

QPixmap ProfilePictures::tile(const QString& picture, const QString& name, const QString& badge)
{
    // The null characters keep the parts apart; without them "ab" + "c" and "a" + "bc" would share
    // one cache entry.
    const QString key = picture + QChar(0) + name + QChar(0) + badge;
    auto it = tiles_.find(key);
    if (it != tiles_.end())
        return *it;
    QPixmap p;
    if (plainName(picture))
        p = loadSized(folderFile("Skin/Tiles/" + picture + ".png"), QSize(TileWidth, TileHeight));
    // The card is drawn without a name because the caption is painted below in either case and
    // would otherwise appear twice.
    if (p.isNull())
        p = QPixmap::fromImage(plainProfileTile(QString()));
    QPainter painter(&p);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!badge.isEmpty()) {
        const QFont f = captionFont(11, true);
        painter.setFont(f);
        painter.setPen(QColor(40, 42, 48));
        painter.drawText(QRect(2, 68, TileWidth - 4, 16), Qt::AlignHCenter | Qt::AlignVCenter,
                         QFontMetrics(f).elidedText(badge, Qt::ElideRight, TileWidth - 4));
    }
    const QFont f = captionFont(10, false);
    painter.setFont(f);
    painter.setPen(QColor(90, 96, 106));
    const QStringList lines = captionLines(name, f, TileWidth - 8, 2);
    const int lineH = QFontMetrics(f).height();
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(4, 85 + i * lineH, TileWidth - 8, lineH), Qt::AlignHCenter | Qt::AlignTop, lines[i]);
    // Painting has to end before the pixmap is copied into the cache, since copies share their
    // pixel data.
    painter.end();
    tiles_.insert(key, p);
    return p;
}

// A null result is cached too, so a file that was absent at the first request is not looked for
// again until clear().
QPixmap ProfilePictures::large(const QString& picture, const QString& caption)
{
    const QString key = picture + QChar(0) + caption;
    auto it = large_.find(key);
    if (it != large_.end())
        return *it;
    QPixmap p;
    if (plainName(picture) && p.load(folderFile("Format/" + picture + ".png"))) {
        // A picture of another size still fits the preview.
        if (p.width() > LargeWidth || p.height() > LargeHeight)
            p = p.scaled(LargeWidth, LargeHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // The caption position assumes the full 200 x 230 picture. One of 400 x 460 scales to
        // exactly that and gets its caption; one of 400 x 400 becomes 200 x 200 and stays bare.
        if (!caption.isEmpty() && p.size() == QSize(LargeWidth, LargeHeight)) {
            QPainter painter(&p);
            painter.setRenderHint(QPainter::TextAntialiasing);
            const QFont f = captionFont(14, true);
            painter.setFont(f);
            painter.setPen(QColor(222, 224, 230));
            const QStringList lines = captionLines(caption, f, LargeWidth - 8, 2);
            const int lineH = QFontMetrics(f).height();
            for (int i = 0; i < lines.size(); ++i)
                painter.drawText(QRect(4, 184 + i * lineH, LargeWidth - 8, lineH), Qt::AlignHCenter | Qt::AlignTop,
                                 lines[i]);
        }
    }
    large_.insert(key, p);
    return p;
}

QPixmap ProfilePictures::categoryIcon(int category)
{
    if (!iconsLoaded_) {
        // Set before loading, so a failed load is not repeated at every repaint; clear() doesn't
        // reset it.
        iconsLoaded_ = true;
        icons_.load(folderFile("Skin/category_icons.png"));
    }
    // Category 3 covers x 48 to 63 and so needs a strip at least 64 pixels wide; a category beyond
    // the strip gives a null pixmap.
    const int x = category * 16;
    if (category < 0 || icons_.isNull() || x + 16 > icons_.width())
        return {};
    return icons_.copy(x, 0, 16, qMin(16, icons_.height()));
}

QPixmap ProfilePictures::barBackground(bool hovered)
{
    if (!barLoaded_) {
        barLoaded_ = true;
        bar_ = loadSized(folderFile("Skin/profile_bak.png"), QSize(1244, 21));
    }
    if (!bar_.isNull())
        return bar_.copy(hovered ? 622 : 0, 0, 622, 21);
    QImage img(622, 21, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    // With its outline inset by half a pixel, the pill fills the 349 x 19 area that ProfileBar
    // shows; the rest of the 622 x 21 picture stays transparent.
    pill.addRoundedRect(QRectF(0.5, 0.5, 348, 18), 9, 9);
    p.fillPath(pill, hovered ? QColor(255, 248, 235) : QColor(226, 229, 234));
    return QPixmap::fromImage(img);
}

} // namespace brindle
