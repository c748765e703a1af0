/*
 * Shows the profile picker as a panel that grows out to the left and then lets its tiles unfold.
 * The canvas paints the state kept in PickerPages and passes mouse events on as signals; the panel
 * changes that state and asks for repaints. Two timers run one after the other: grow_ widens the
 * panel, and its last step starts ani_, which drives the tiles until none is moving. A click on a
 * tile ends in the Picked signal, and hiding the panel is left to the receiver.
 */
#include "ProfilePicker.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ProfileList.h"
#include "Settings.h"

namespace brindle {

namespace {

const QColor Background(237, 238, 242);
const QColor Border(173, 174, 179);
// Must equal Background, or the selected tab would no longer merge with the sheet below it.
const QColor TabSelected(237, 238, 242);
const QColor TabHovered(222, 223, 230);
const QColor TabNormal(204, 206, 216);
constexpr int NameStripHeight = 20;

QFont tabFont()
{
    QFont f(QStringLiteral("Tahoma"));
    // Tahoma 9 where it exists; the condensed face keeps "Blackberry" inside its tab elsewhere.
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    // 9 points at 96 dots per inch are 12 pixels; a size in pixels keeps the text fitting the
    // fixed tab rectangles on other screen densities.
    f.setPixelSize(12);
    return f;
}

QFont nameFont()
{
    QFont f = tabFont();
    f.setBold(true);
    return f;
}

// Passing an invalid colour as `pen` leaves out the outline.
void roundedRect(QPainter& p, const QRectF& r, const QColor& fill, const QColor& pen)
{
    QPainterPath path;
    path.addRoundedRect(r, 5, 5);
    p.fillPath(path, fill);
    if (pen.isValid()) {
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

} // namespace

MenuCanvas::MenuCanvas(PickerPages& pages, ProfilePictures& pictures, QWidget* parent)
    : QWidget(parent), pages_(pages), pictures_(pictures)
{
    setFixedSize(Width, Height);
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // not work.
    setMouseTracking(true);
    // paintEvent() covers the whole canvas with the composed image, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage MenuCanvas::compose() const
{
    QImage img(Width, Height, QImage::Format_RGB32);
    img.fill(Background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // One pixel above the end of the tab strip, so the sheet's top edge runs beneath the tabs. The
    // halves in the rectangles centre a one-pixel line on a pixel row and keep it sharp.
    const int bodyTop = PickerPages::TabHeight - 1;
    roundedRect(p, QRectF(0.5, bodyTop + 0.5, Width - 1, Height - NameStripHeight - bodyTop - 1), Background, Border);

    p.setFont(tabFont());
    for (int n = 0; n < CategoryCount; ++n) {
        const CategoryPage& page = pages_.page(n);
        const QColor fill = page.selected ? TabSelected : page.hovered ? TabHovered : TabNormal;
        // The selected tab reaches over the body's edge so the two read as one sheet.
        const QRectF r = page.selected ? QRectF(page.tab.x() + 0.5, 0.5, page.tab.width() - 1, page.tab.height() + 4)
                                       : QRectF(page.tab.x() + 1.5, 2.5, page.tab.width() - 3, page.tab.height() - 3);
        roundedRect(p, r, fill, Border);
        // The tab's own fill hides the sheet's top edge; this strip, from y 30 to 35, hides the
        // tab's lower edge at 34.5. Together they leave the tab open to the sheet.
        if (page.selected)
            p.fillRect(QRectF(page.tab.x() + 1, bodyTop + 1, page.tab.width() - 2, 5), Background);
        p.setPen(page.selected ? QColor(20, 20, 24) : QColor(70, 72, 80));
        p.drawText(QRect(page.tab.x(), page.tab.y() + 8, page.tab.width(), page.tab.height() - 8),
                   Qt::AlignHCenter | Qt::AlignTop, page.name);
    }

    // Tiles stay inside the sheet; a page with more than two rows cannot push over the name.
    p.save();
    p.setClipRect(QRect(1, PickerPages::TabHeight, Width - 2, Height - NameStripHeight - PickerPages::TabHeight - 1));
    for (const PickerTile& t : pages_.selectedPage().tiles) {
        if (t.draw.width() <= 0 || t.draw.height() <= 0)
            continue;
        // The pixmap is scaled into the drawing rectangle, so a tile that is opening looks
        // squeezed and one under the pointer slightly enlarged.
        p.drawPixmap(t.draw, pictures_.tile(t.picture, t.name, t.badge));
    }
    p.restore();

    if (pages_.selectedPage().tiles.empty()) {
        const int page = pages_.selected();
        const QString hint = page == 0 ? QStringLiteral("Profiles you save from the settings dialog appear here.")
            : page == 1                ? QStringLiteral("The profiles you choose appear here.")
                                       : QStringLiteral("No profiles in this category.");
        QFont f = tabFont();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(QColor(120, 122, 130));
        p.drawText(QRect(0, PickerPages::TabHeight, Width, Height - NameStripHeight - PickerPages::TabHeight),
                   Qt::AlignCenter, hint);
    }

    if (const PickerTile* hot = pages_.hoveredTile()) {
        p.setFont(nameFont());
        p.setPen(QColor(40, 42, 48));
        p.drawText(QRect(5, 280, Width - 10, NameStripHeight - 4), Qt::AlignLeft | Qt::AlignTop, hot->name);
    }
    return img;
}

void MenuCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, compose());
}

void MenuCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit Pressed(event->position().toPoint());
}

void MenuCanvas::mouseMoveEvent(QMouseEvent* event) { emit Moved(event->position().toPoint()); }

void MenuCanvas::leaveEvent(QEvent*) { emit Left(); }

ProfilePicker::ProfilePicker(QWidget* mainWindow, const ProfileList& profiles, const Settings& settings)
    : QWidget(mainWindow), profiles_(profiles), settings_(settings)
{
    setObjectName(QStringLiteral("PRO_MENU"));
    setGeometry(Left, Top, Width, Height);
    canvas_ = new MenuCanvas(pages_, pictures_, this);
    canvas_->setObjectName(QStringLiteral("Menu_Canvas"));
    canvas_->move(8, 8);
    hide();

    ani_.setInterval(AniIntervalMs);
    connect(&ani_, &QTimer::timeout, this, &ProfilePicker::AniTick);
    grow_.setInterval(GrowIntervalMs);
    connect(&grow_, &QTimer::timeout, this, &ProfilePicker::growStep);
    connect(canvas_, &MenuCanvas::Pressed, this, &ProfilePicker::canvasPressed);
    connect(canvas_, &MenuCanvas::Moved, this, &ProfilePicker::canvasMoved);
    connect(canvas_, &MenuCanvas::Left, this, [this] {
        if (pages_.clearHover())
            canvas_->update();
        updateCursor();
    });
    // Lets eventFilter() see presses on the main window, which do not reach this child widget by
    // themselves.
    if (mainWindow)
        mainWindow->installEventFilter(this);
    BuildPages();
}

void ProfilePicker::BuildPages()
{
    for (int n = 0; n < CategoryCount; ++n)
        RebuildPage(n);
}

// Reads the choices from the settings at each call, so a new pick must be stored before the
// "Recent" page is rebuilt. The new tiles are at rest and not hovered; no opening animation
// starts.
void ProfilePicker::RebuildPage(int page)
{
    std::vector<PickerPages::Entry> entries;
    for (int index : profiles_.page(page, settings_.profileChoices())) {
        const TFormat& f = profiles_[index];
        entries.push_back(
            {index, QString::fromStdString(f.Picture), QString::fromStdString(f.Name), ProfilePictures::tileBadge(f)});
    }
    pages_.setTiles(page, entries);
    if (page == pages_.selected() && isVisible())
        canvas_->update();
}

void ProfilePicker::Open()
{
    if (openGuard_ && !openGuard_())
        return;
    grow_.stop();
    // The tiles are collapsed before the panel is shown, so none appears at full size first.
    pages_.startOpening(pages_.selected());
    grownWidth_ = 0;
    raise();
    // Sets the first narrow width before show(), which keeps the panel from flashing up at its
    // full size.
    growStep();
    show();
    grow_.start();
}

void ProfilePicker::growStep()
{
    grownWidth_ = qMin(Width, grownWidth_ + GrowStep);
    // The right edge stays where the full panel ends.
    setGeometry(Left + Width - grownWidth_, Top, grownWidth_, Height);
    // The canvas keeps its place in the panel and is cut off at the right until the panel has its
    // full width.
    canvas_->move(8, 8);
    if (grownWidth_ < Width)
        return;
    grow_.stop();
    canvas_->update();
    // The tiles wait for this point; started earlier, part of their animation would run while the
    // canvas is still cut off.
    ani_.start();
}

// Runs the remaining steps at once. The loop ends because the step that reaches the full width
// stops grow_.
void ProfilePicker::FinishGrowing()
{
    while (grow_.isActive())
        growStep();
}

void ProfilePicker::HidePanel()
{
    grow_.stop();
    ani_.stop();
    pages_.clearHover();
    hide();
    // Undoes a partly grown width while the panel is hidden. Tiles caught half open need no reset,
    // as Open() collapses them again.
    setGeometry(Left, Top, Width, Height);
    updateCursor();
}

void ProfilePicker::AniTick()
{
    // While tiles are only waiting, tick() returns false and nothing is repainted, yet animating()
    // keeps the timer running.
    if (pages_.tick())
        canvas_->update();
    // An idle panel wakes nothing; a page that opens starts the timer again.
    if (!pages_.animating())
        ani_.stop();
}

void ProfilePicker::canvasMoved(QPoint pos)
{
    if (pages_.hover(pos))
        canvas_->update();
    updateCursor();
}

void ProfilePicker::canvasPressed(QPoint pos)
{
    // Brings the hover state up to date for a press that no move preceded. On a tab it also clears
    // the tiles of the page about to be left, which later hover calls no longer reach.
    pages_.hover(pos);
    const int tab = PickerPages::tabAt(pos);
    if (tab >= 0) {
        // A press on the tab already selected returns false here, so its tiles do not unfold
        // again.
        if (pages_.select(tab)) {
            pages_.startOpening(tab);
            pages_.hover(pos);
            if (!ani_.isActive())
                ani_.start();
        }
        canvas_->update();
        updateCursor();
        return;
    }
    const PickerTile* hot = pages_.hoveredTile();
    if (!hot) {
        canvas_->update();
        return;
    }
    // Both values are copied before the signal, because a receiver may rebuild the page and so
    // destroy the tile `hot` points to.
    const int profile = hot->profile;
    const QString pageName = pages_.selectedPage().name;
    emit Picked(profile, pageName);
}

void ProfilePicker::updateCursor()
{
    if (pages_.overTab() || pages_.hoveredTile())
        canvas_->setCursor(Qt::PointingHandCursor);
    else
        canvas_->unsetCursor();
}

bool ProfilePicker::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the window's own surface, outside its controls, closes the panel.
    if (watched == parent() && event->type() == QEvent::MouseButtonPress && isVisible()) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            HidePanel();
    }
    // The press is not consumed, so the main window still handles it after the panel has closed.
    return QWidget::eventFilter(watched, event);
}

void ProfilePicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // Uses the current width, not the final one, so the frame is closed on both sides at each step
    // of the growth.
    frame.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 7, 7);
    p.fillPath(frame, QColor(214, 216, 223));
    p.setPen(QColor(245, 165, 36));
    p.drawPath(frame);
}

} // namespace brindle
