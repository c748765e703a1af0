/*
 * Holds the picker's tabs and tiles as plain rectangles and flags, and works out hover, selection
 * and the opening animation without painting. setTiles() lays a page out at rest; startOpening()
 * collapses its tiles, and repeated tick() calls widen them until animating() turns false. Hover,
 * ticks and drawing concern only the selected page. The bool results tell the caller whether a
 * repaint is due.
 */
#include "PickerPages.h"

namespace brindle {

PickerPages::PickerPages()
{
    for (int n = 0; n < CategoryCount; ++n) {
        CategoryPage& p = pages_[static_cast<size_t>(n)];
        p.tab = tabRect(n);
        p.name = QString::fromLatin1(CategoryNames[n]);
        p.selected = n == selected_;
    }
}

// Tile 8 is at x = 16 + 8 * 95 = 776. One more step gives 871, past 855, so tile 9 starts the next
// row at (18, 160).
QPoint PickerPages::tilePosition(int n)
{
    int x = 16, y = 40;
    for (int i = 0; i < n; ++i) {
        x += 95;
        if (x > 855) {
            x = 18;
            y += 120;
        }
    }
    return {x, y};
}

void PickerPages::setTiles(int page, const std::vector<Entry>& entries)
{
    CategoryPage& p = pages_.at(static_cast<size_t>(page));
    p.tiles.clear();
    p.tiles.reserve(entries.size());
    int n = 0;
    for (const Entry& e : entries) {
        PickerTile t;
        t.profile = e.profile;
        t.picture = e.picture;
        t.name = e.name;
        t.badge = e.badge;
        t.home = QRect(tilePosition(n++), QSize(TileWidth, TileHeight));
        t.draw = t.home;
        p.tiles.push_back(std::move(t));
    }
}

bool PickerPages::select(int page)
{
    if (page < 0 || page >= CategoryCount || page == selected_)
        return false;
    for (int n = 0; n < CategoryCount; ++n)
        pages_[static_cast<size_t>(n)].selected = n == page;
    selected_ = page;
    return true;
}

void PickerPages::startOpening(int page)
{
    int n = 0;
    for (PickerTile& t : pages_.at(static_cast<size_t>(page)).tiles) {
        const int centre = t.home.left() + t.home.width() / 2;
        t.draw = QRect(centre, t.home.top(), 0, t.home.height());
        t.opening = true;
        // Tile 0 starts at once, tile 3 waits 6 ticks, so the page opens as a wave.
        t.delay = -DelayPerTile * n++;
    }
}

void PickerPages::settle(PickerTile& t) const
{
    const int g = t.hovered ? HoverGrowth : 0;
    t.draw = t.home.adjusted(-g, -g, g, g);
}

bool PickerPages::tick()
{
    bool changed = false;
    for (PickerTile& t : pages_[static_cast<size_t>(selected_)].tiles) {
        const QRect before = t.draw;
        if (t.delay < 0) {
            ++t.delay;
            continue;
        }
        if (t.opening) {
            // Grows 4 pixels a tick: a width of 82 is passed at 84 on the 21st step, and settle()
            // then puts the tile exactly on its resting or hovered rectangle.
            t.draw.adjust(-OpeningStep, 0, OpeningStep, 0);
            if (t.draw.width() >= t.home.width()) {
                t.opening = false;
                settle(t);
            }
        } else {
            settle(t);
        }
        changed |= t.draw != before;
    }
    return changed;
}

bool PickerPages::animating() const
{
    for (const PickerTile& t : selectedPage().tiles)
        if (t.opening || t.delay < 0)
            return true;
    return false;
}

int PickerPages::tabAt(QPoint p)
{
    if (p.y() < 0 || p.y() >= TabHeight || p.x() < 0)
        return -1;
    const int n = p.x() / TabWidth;
    return n < CategoryCount ? n : -1;
}

bool PickerPages::hover(QPoint p)
{
    bool changed = false;
    const int tab = tabAt(p);
    for (int n = 0; n < CategoryCount; ++n) {
        CategoryPage& page = pages_[static_cast<size_t>(n)];
        const bool on = n == tab;
        changed |= page.hovered != on;
        page.hovered = on;
    }
    for (PickerTile& t : pages_[static_cast<size_t>(selected_)].tiles) {
        // Tests the resting rectangle, not the drawn one, so the growth on hover cannot alter what
        // the pointer hits.
        const bool on = tab < 0 && t.home.contains(p);
        if (t.hovered != on) {
            t.hovered = on;
            changed = true;
            // A tile still waiting or widening keeps its animated rectangle; tick() applies the
            // hover size when it has finished.
            if (!t.opening && t.delay >= 0)
                settle(t);
        }
    }
    return changed;
}

bool PickerPages::clearHover() { return hover(QPoint(-1, -1)); }

const PickerTile* PickerPages::hoveredTile() const
{
    for (const PickerTile& t : selectedPage().tiles)
        if (t.hovered)
            return &t;
    return nullptr;
}

bool PickerPages::overTab() const
{
    for (const CategoryPage& p : pages_)
        if (p.hovered)
            return true;
    return false;
}

} // namespace brindle
