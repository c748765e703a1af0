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

QPixmap loadSized(const QString& file, QSize expected)
{
    QPixmap p;
    if (!p.load(file) || p.size() != expected)
        return {};
    return p;
}

} // namespace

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
    card.addRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 9, 9);
    p.fillPath(card, QColor(250, 251, 252));
    p.setPen(QColor(200, 204, 212));
    p.drawPath(card);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(40, 42, 48));
    p.drawText(QRect(6, 8, img.width() - 12, img.height() - 16), Qt::AlignCenter | Qt::TextWordWrap, name);
    return img;
}

QPixmap ProfilePictures::tile(const QString& picture, const QString& name)
{
    const QString key = picture + QChar(0) + name;
    auto it = tiles_.find(key);
    if (it != tiles_.end())
        return *it;
    QPixmap p;
    if (plainName(picture))
        p = loadSized(folderFile("Skin/Tiles/" + picture + ".png"), QSize(TileWidth, TileHeight));
    if (p.isNull())
        p = QPixmap::fromImage(plainProfileTile(name));
    tiles_.insert(key, p);
    return p;
}

QPixmap ProfilePictures::large(const QString& picture)
{
    auto it = large_.find(picture);
    if (it != large_.end())
        return *it;
    QPixmap p;
    if (plainName(picture) && p.load(folderFile("Format/" + picture + ".png"))) {
        // A picture of another size still fits the preview.
        if (p.width() > LargeWidth || p.height() > LargeHeight)
            p = p.scaled(LargeWidth, LargeHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    large_.insert(picture, p);
    return p;
}

QPixmap ProfilePictures::categoryIcon(int category)
{
    if (!iconsLoaded_) {
        iconsLoaded_ = true;
        icons_.load(folderFile("Skin/category_icons.png"));
    }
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
    pill.addRoundedRect(QRectF(0.5, 0.5, 348, 18), 9, 9);
    p.fillPath(pill, hovered ? QColor(255, 248, 235) : QColor(226, 229, 234));
    return QPixmap::fromImage(img);
}

} // namespace brindle
