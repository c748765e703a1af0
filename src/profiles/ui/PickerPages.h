#pragma once
#include <array>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QString>

#include "TFormat.h"

namespace brindle {

// One profile tile of a category page.
struct PickerTile {
    int profile = -1; // index in the profile list
    QString picture; // the profile's Picture
    QString name; // the profile's Name
    QString badge; // what tells it from tiles of the same name
    QRect home; // where the tile rests, 82 x 107
    QRect draw; // where it is drawn now
    bool hovered = false;
    bool opening = false;
    int delay = 0; // ticks still to wait before widening (negative counts up to 0)
};

// One category tab with its tiles.
struct CategoryPage {
    QRect tab;
    QString name;
    bool selected = false;
    bool hovered = false;
    std::vector<PickerTile> tiles;
};

// The 14 category pages of the picker, their layout and the tile animation, without a window.
// Owned by the picker panel; user-interface thread only.
class PickerPages {
public:
    static constexpr int TabWidth = 65;
    static constexpr int TabHeight = 30;
    static constexpr int TileWidth = 82;
    static constexpr int TileHeight = 107;
    static constexpr int HoverGrowth = 5;
    static constexpr int OpeningStep = 2; // pixels a tile widens to each side per tick
    static constexpr int DelayPerTile = 2; // ticks between the starts of neighbouring tiles
    static constexpr int StartPage = 2; // "Video"

    PickerPages();

    // Home position of the n-th tile of a page (0-based): from (16, 40), 95 apart; a row
    // holds 9, the next row starts at x 18, 120 lower.
    static QPoint tilePosition(int n);
    static QRect tabRect(int page) { return QRect(TabWidth * page, 0, TabWidth, TabHeight); }

    // Replaces the tiles of a page; they rest at their home rectangles until the page opens.
    struct Entry {
        int profile;
        QString picture;
        QString name;
        QString badge = {};
    };
    void setTiles(int page, const std::vector<Entry>& entries);

    const CategoryPage& page(int n) const { return pages_.at(static_cast<size_t>(n)); }
    int selected() const { return selected_; }
    const CategoryPage& selectedPage() const { return page(selected_); }
    // Selects a page; false when it already was the selected one (nothing restarts then).
    bool select(int page);

    // Every tile of the page shrinks to zero width at its centre and waits its turn.
    void startOpening(int page);
    // One tick of the animation timer; true when any drawing rectangle changed.
    bool tick();
    // True while some tile of the selected page still waits or widens.
    bool animating() const;

    // The pointer moved to `p` (surface coordinates): tab hover in the tab strip, else tile
    // hover on the selected page. True when anything shown changed.
    bool hover(QPoint p);
    // The pointer left the surface.
    bool clearHover();
    // The tab under `p`, or -1.
    static int tabAt(QPoint p);
    // The first hovered tile of the selected page, or nullptr.
    const PickerTile* hoveredTile() const;
    bool overTab() const;

private:
    void settle(PickerTile& t) const;

    std::array<CategoryPage, CategoryCount> pages_;
    int selected_ = StartPage;
};

} // namespace brindle
