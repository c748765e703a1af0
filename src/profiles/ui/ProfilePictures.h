#pragma once
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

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

    QPixmap tile(const QString& picture, const QString& name);
    // Null when there is no such file: the preview then shows only the window background.
    QPixmap large(const QString& picture);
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

// The stand-in tile: a light card with the name.
QImage plainProfileTile(const QString& name);

} // namespace brindle
