#pragma once
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "TFormat.h"

namespace brindle {

// The profile pictures of the program folder: the 82 x 107 tile "Skin/Tiles/<Picture>.png",
// the large picture "Format/<Picture>.png", the category icons "Skin/category_icons.png"
// (16 x 16 each, index = category) and the profile bar strip "Skin/profile_bak.png".
// Missing or misnamed files give drawn stand-ins, so a broken install still shows every
// profile by name. User-interface thread only; the cache lives as long as the object.
class ProfilePictures {
public:
    static constexpr int TileWidth = 82;
    static constexpr int TileHeight = 107;
    static constexpr int LargeWidth = 200;
    static constexpr int LargeHeight = 230;

    // A picture name may only name a file in its folder.
    static bool plainName(const QString& picture);

    // The tile as the picker shows it: the picture with `badge` under its mark and `name` as
    // its caption, drawn here rather than taken from the picture, which a custom profile shares
    // with the profile it was built on.
    QPixmap tile(const QString& picture, const QString& name, const QString& badge = {});
    // Null when there is no such file: the preview then shows only the window background. A
    // caption is drawn under the mark, as on the tile.
    QPixmap large(const QString& picture, const QString& caption = {});

    // A caption in at most `lines` lines of `width` pixels, broken between words (a word longer
    // than a line is broken where it must), the last line cut with "…" when the text goes on.
    static QStringList captionLines(const QString& text, const QFont& font, int width, int lines);
    // What tells tiles of the same name apart: the container and the picture height ("MP4 720p"),
    // or the container and its encoder when the profile keeps the source's size.
    static QString tileBadge(const TFormat& profile);
    static QFont captionFont(int pixelSize, bool bold);
    QPixmap categoryIcon(int category);
    // The bar background, 622 x 21: the part from x 0 (normal) or from x 622 (under the mouse).
    QPixmap barBackground(bool hovered);

    void clear()
    {
        tiles_.clear();
        large_.clear();
    }

private:
    QHash<QString, QPixmap> tiles_;
    QHash<QString, QPixmap> large_;
    QPixmap icons_;
    QPixmap bar_;
    bool iconsLoaded_ = false;
    bool barLoaded_ = false;
};

// The stand-in tile: a light card with the name (none: the bare card).
QImage plainProfileTile(const QString& name);

} // namespace brindle
