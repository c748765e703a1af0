/*
 * Shows the downloaded files as hand-painted rows in one child widget and turns mouse positions
 * back into rows and icons. The event filter routes that widget's paint, mouse and wheel events to
 * the methods here, while the file records and the selection live in files_. Opening the window
 * queues a scan that fills the records, and closing it marks them for a new scan next time.
 * Painting and hit testing share the row height, the 5 pixel top margin and the scroll position,
 * so a change to one must be made in the other. Dialogs, tasks and the preview are reached through
 * hooks_.
 */
#include "TForm_downloadfile.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "SkinPainter.h"
#include "TVelButton.h"
#include "TVelScrollBar.h"

namespace brindle::download {

namespace fs = std::filesystem;

namespace {

// The distance between row tops as well as the row picture's height. The scroll range, rowAt and
// the icon tests in press and move all build on it.
constexpr int RowHeight = 85;
constexpr int ListWidth = 656, ListHeight = 474;

// The QImage made over b.data only borrows the pixels, so copy is needed to give the result its
// own and let it outlive the bitmap. Depth 32 is read as ARGB and other depths as 24-bit BGR. An
// empty bitmap gives a null image, which paintList skips.
QImage fromBitmap(const Bitmap& b)
{
    if (b.empty())
        return {};
    const QImage::Format f = b.depth == 32 ? QImage::Format_ARGB32 : QImage::Format_BGR888;
    return QImage(b.data.data(), b.width, b.height, b.stride(), f).copy();
}

// The play symbol through its mask at `level` (80..255): a pixel shows with alpha mask + level
// - 255, so the symbol's box itself never shows over the row.
QImage maskedSymbol(const QImage& symbol, const QImage& mask, int level)
{
    // Taking the smaller width and height keeps the pixel reads inside both pictures if their
    // sizes differ.
    const int w = std::min(symbol.width(), mask.width()), h = std::min(symbol.height(), mask.height());
    QImage out(w, h, QImage::Format_ARGB32);
    // Both pictures are brought to 32 bits per pixel, as the loop reads their lines as QRgb
    // values.
    const QImage s = symbol.convertToFormat(QImage::Format_RGB32), m = mask.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto* sp = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        const auto* mp = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        auto* op = reinterpret_cast<QRgb*>(out.scanLine(y));
        // With level 80, a mask value of 255 gives alpha 80, while 100 gives -75, which is raised
        // to 0. With level 200, the same 100 gives 45, so softer parts of the mask appear only as
        // the level rises.
        for (int x = 0; x < w; ++x)
            op[x] = qRgba(qRed(sp[x]), qGreen(sp[x]), qBlue(sp[x]), std::max(0, qGray(mp[x]) + level - 255));
    }
    return out;
}

// Draws the icon inside r with plain painter calls. The painter's state is saved and restored, so
// the pen, brush and antialiasing set here do not carry over to the rest of the row.
void drawIcon(QPainter& p, const QRect& r, int kind)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 92, 100), 2));
    p.setBrush(Qt::NoBrush);
    if (kind == 0) { // delete
        p.drawLine(r.topLeft() + QPoint(4, 4), r.bottomRight() - QPoint(4, 4));
        p.drawLine(r.topRight() + QPoint(-4, 4), r.bottomLeft() + QPoint(4, -4));
    } else if (kind == 1) { // folder
        p.drawRoundedRect(r.adjusted(4, 10, -4, -6), 3, 3);
        p.drawLine(r.left() + 4, r.top() + 10, r.left() + 14, r.top() + 6);
    } else { // convert
        p.setBrush(QColor(245, 165, 36));
        p.setPen(Qt::NoPen);
        const QPointF tri[3] = {QPointF(r.left() + 10, r.top() + 6), QPointF(r.left() + 10, r.bottom() - 6),
                                QPointF(r.right() - 6, r.center().y())};
        p.drawPolygon(tri, 3);
    }
    p.restore();
}

} // namespace

TForm_downloadfile::TForm_downloadfile(QWidget* parent, fs::path folder)
    : TSkinWindow(parent, QSize(680, 499), true), files_(std::move(folder))
{
    setObjectName(QStringLiteral("TForm_downloadfile"));
    setWindowTitle(QStringLiteral("Download File"));
    SetBackground(skin::pictureOr("dlg_downloads.png", size(), QPixmap()));
    SetPanelTitle(QStringLiteral("Download File"));

    list_ = new QWidget(this);
    list_->setObjectName(QStringLiteral("PaintBox1"));
    list_->setGeometry(1, 20, ListWidth, ListHeight);
    // Without tracking, moves would arrive only while a button is held, and the hover effects
    // would not work.
    list_->setMouseTracking(true);
    list_->installEventFilter(this);

    scroll_ = new TVelScrollBar(this);
    scroll_->move(662, 20);
    scroll_->resize(17, ListHeight);
    // Equal shown and maximum heights mean there is nothing to scroll; updateScroll sets the real
    // range after a scan or removal.
    scroll_->SetShowHeight(ListHeight);
    scroll_->SetMaxHeight(ListHeight);
    scroll_->hide();
    connect(scroll_, &TVelScrollBar::OnChanged, list_, [this](TVelScrollBar*, int) { list_->update(); });

    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);
    connect(close_, &TVelButton::OnClick, this, &QDialog::reject);

    // The entries read the selected row when they are triggered, not when the menu is built. This
    // works because a right press selects the row under the mouse before the release opens the
    // menu.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("PopupMenu_list"));
    connect(menu_->addAction(QStringLiteral(" Preview")), &QAction::triggered, this, &TForm_downloadfile::Preview);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral(" Remove")), &QAction::triggered, this,
            [this] { Remove(files_.selected(), false); });
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral(" Open File Location")), &QAction::triggered, this,
            [this] { OpenFileLocation(files_.selected()); });
    connect(menu_->addAction(QStringLiteral(" Source File Information")), &QAction::triggered, this, [this] {
        const int r = files_.selected();
        if (r >= 0 && r < files_.count() && hooks_.showInformation)
            hooks_.showInformation(*files_.records()[r]);
    });
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral(" Copy URL")), &QAction::triggered, this, &TForm_downloadfile::CopyUrl);
    connect(menu_->addAction(QStringLiteral(" Go to Source Page")), &QAction::triggered, this,
            &TForm_downloadfile::GoToSourcePage);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral(" Clear")), &QAction::triggered, this, &TForm_downloadfile::Clear);

    // One timer serves both directions, with fadeIn_ choosing between them. Each 50 ms tick
    // changes the opacity by 20, so going from 80 to 255 takes nine ticks, about 450 ms: the ninth
    // reaches 260 and is cut to 255. The way back also takes nine, with 75 raised to 80. The timer
    // stops itself at either end.
    fade_.setInterval(50);
    connect(&fade_, &QTimer::timeout, this, [this] {
        if (fadeIn_) {
            opacity_ += 20;
            if (opacity_ >= 256) {
                opacity_ = 255;
                fade_.stop();
            }
        } else {
            opacity_ -= 20;
            if (opacity_ < 80) {
                opacity_ = 80;
                fade_.stop();
            }
        }
        list_->update();
    });
}

TForm_downloadfile::~TForm_downloadfile() = default;

// The zero timer lets the show event finish and the scan start from the event loop. The flag keeps
// a repeated show event from scanning again while the window stays open.
void TForm_downloadfile::showEvent(QShowEvent* event)
{
    TSkinWindow::showEvent(event);
    if (!scanned_)
        QTimer::singleShot(0, this, &TForm_downloadfile::Scan);
}

// Clearing the flag makes the next opening read the folder again, so files that came or went in
// the meantime are noticed.
void TForm_downloadfile::done(int result)
{
    scanned_ = false;
    TSkinWindow::done(result);
}

void TForm_downloadfile::Scan()
{
    // Set before events are processed below, so that a show event handled during the scan does not
    // queue a second one.
    scanned_ = true;
    if (hooks_.showWait)
        hooks_.showWait();
    // Gives the wait display a chance to be painted before the scan occupies this thread.
    QCoreApplication::processEvents();
    setCursor(Qt::WaitCursor);
    // The callback processes events from within the scan, so handlers of this window can run
    // before scan returns.
    const DownloadFiles::ScanResult r = files_.scan(decoder_, [] { QCoreApplication::processEvents(); });
    // The wait display is closed and the cursor restored before a message is shown, so neither
    // lingers behind the dialog.
    if (hooks_.closeWait)
        hooks_.closeWait();
    unsetCursor();
    if (!r.message.empty() && hooks_.message)
        hooks_.message(r.message, 0, nullptr);
    updateScroll();
    list_->update();
}

// Must follow each change in the number of rows. Five rows take 425 pixels and fit, so the bar is
// hidden; six take 510, so it appears with a maximum of 515, which includes the top margin.
void TForm_downloadfile::updateScroll()
{
    const int n = files_.count();
    if (n * RowHeight > ListHeight - 1) {
        scroll_->SetShowHeight(ListHeight);
        scroll_->SetMaxHeight(n * RowHeight + 5);
        scroll_->show();
    } else {
        scroll_->SetShowHeight(ListHeight);
        scroll_->SetMaxHeight(ListHeight);
        // Rows are drawn relative to the position, so an old offset would leave them shifted with
        // no bar to bring them back.
        scroll_->SetPosition(0);
        scroll_->hide();
    }
}

// Turns a height within the list widget into a record index, or -1 above the first or below the
// last row. At scroll position 100, y = 80 gives 175 / 85, which is row 2 if there is one.
int TForm_downloadfile::rowAt(int y) const
{
    // Integer division rounds towards zero, so a point in the top margin, such as y = 2 giving -3,
    // would count as row 0. The sign test in the return statement excludes it.
    const int row = (y + scroll_->Position() - 5) / RowHeight;
    return y + scroll_->Position() - 5 >= 0 && row < files_.count() ? row : -1;
}

// Asks first and does nothing without a message hook, as there is then no way to confirm. The
// choice to delete the file starts as true, and the dialog can change it through the pointer.
void TForm_downloadfile::Remove(int row, bool fromDeleteIcon)
{
    if (row < 0 || row >= files_.count() || !hooks_.message)
        return;
    bool deleteFile = true;
    if (!hooks_.message(RemoveQuestion, 2, &deleteFile))
        return;
    // The row menu's Remove leaves the task list alone; the delete icon and Clear take the tasks.
    files_.remove(row, deleteFile, fromDeleteIcon ? hooks_.tasks : nullptr);
    updateScroll();
    list_->update();
}

void TForm_downloadfile::Clear()
{
    if (!hooks_.message)
        return;
    bool deleteFile = true;
    if (!hooks_.message(ClearQuestion, 2, &deleteFile))
        return;
    // The task list is passed along here, unlike in the row menu's Remove, so the tasks are dealt
    // with together with the records.
    files_.clear(deleteFile, hooks_.tasks);
    updateScroll();
    list_->update();
}

// Offers the row's file to the task list and acts on the answer. A file that is already a task
// needs nothing more.
void TForm_downloadfile::HandOver(int row)
{
    if (!hooks_.tasks || row < 0 || row >= files_.count())
        return;
    const FileTaskContext context = hooks_.fileTaskContext ? hooks_.fileTaskContext() : FileTaskContext{};
    switch (files_.handOver(row, *hooks_.tasks, decoder_, context)) {
    case DownloadFiles::HandOver::Added:
        // The task just added is taken to be the last in the list, so this must run before
        // anything else is appended.
        if (hooks_.added)
            hooks_.added(hooks_.tasks->at(hooks_.tasks->count() - 1));
        break;
    case DownloadFiles::HandOver::AlreadyTask:
        break;
    case DownloadFiles::HandOver::Refused:
        if (hooks_.message && hooks_.message(MissingVideoQuestion, 1, nullptr)) {
            // Only the record goes: false leaves the file alone, and the null task list leaves the
            // tasks alone. The new scan then rebuilds the rows from the folder.
            files_.remove(row, false, nullptr);
            scanned_ = false;
            Scan();
        }
        break;
    }
}

// Passes all records along with the selected index, not just one file. Callers must set the
// selection first, as press does.
void TForm_downloadfile::Preview()
{
    const int r = files_.selected();
    if (r < 0 || r >= files_.count() || !hooks_.preview)
        return;
    hooks_.preview(files_.records(), r, files_.records()[r]->Duration);
}

void TForm_downloadfile::CopyUrl()
{
    if (hooks_.copyText)
        hooks_.copyText(files_.pageUrl(files_.selected()));
}

void TForm_downloadfile::GoToSourcePage()
{
    const std::string url = files_.pageUrl(files_.selected());
    if (!url.empty() && hooks_.openUrl)
        hooks_.openUrl(url);
}

void TForm_downloadfile::OpenFileLocation(int row)
{
    if (row < 0 || row >= files_.count())
        return;
    const std::string path = files_.records()[row]->SourcePath;
    // With an error code, exists reports a file system error as false instead of throwing, so a
    // path that cannot be checked simply does nothing.
    std::error_code ec;
    if (fs::exists(path, ec) && hooks_.revealFile)
        hooks_.revealFile(path);
}

// Handles a press in list coordinates. The icons react to whichever button is pressed, while the
// preview needs the left one. A press outside the rows changes nothing, not even the selection.
void TForm_downloadfile::press(const QPoint& pos, Qt::MouseButton button)
{
    int r = rowAt(pos.y());
    if (r < 0)
        return;
    const int s = scroll_->Position();
    const int x = pos.x(), y = pos.y();
    // Tests y against offsets from the row's top without the 5 pixel margin, so the offsets
    // include it: the delete icon is painted 5 below the row picture's top and is tested from 10
    // to 27. Both limits are excluded, so for row 1 at scroll position 0 it reacts from 96 to 111.
    auto inY = [&](int a, int b) { return r * RowHeight - s + a < y && y < r * RowHeight - s + b; };
    if (630 < x && x < 647 && inY(10, 27)) {
        // The removal can shorten the list. If the last of three rows goes, r drops from 2 to 1;
        // if the only row goes, it becomes -1 and nothing is selected.
        Remove(r, true);
        if (r >= files_.count())
            --r;
    }
    // The selection is set before the actions below because Preview works on the selected row, not
    // on r.
    files_.setSelected(r);
    if (r < 0) {
        list_->update();
        return;
    }
    if (573 < x && x < 609 && inY(30, 66))
        OpenFileLocation(r);
    if (528 < x && x < 564 && inY(30, 66))
        HandOver(r);
    list_->update();
    if (button == Qt::LeftButton && 7 < x && x < 113 && inY(5, 85))
        Preview();
}

// Resets the cursor, tooltip and overIcon_ on each move, then sets them anew for what lies under
// the mouse. The zones are the same as in press and must stay equal to them.
void TForm_downloadfile::move(const QPoint& pos)
{
    QToolTip::hideText();
    list_->setCursor(Qt::ArrowCursor);
    overIcon_ = false;
    const int r = rowAt(pos.y());
    if (r < 0)
        return;
    const int s = scroll_->Position();
    const int x = pos.x(), y = pos.y();
    auto inY = [&](int a, int b) { return r * RowHeight - s + a < y && y < r * RowHeight - s + b; };
    if (7 < x && x < 113 && inY(5, 85)) {
        list_->setCursor(Qt::PointingHandCursor);
        overIcon_ = true;
        fadeIn_ = true;
        // hovered_ keeps its value after the mouse leaves the picture, so the fade-out still plays
        // on the row it was last over.
        hovered_ = r;
        // The timer is started only if the opacity has some way to go, which spares needless
        // repaints.
        if (opacity_ < 255)
            fade_.start();
        return;
    }
    if ((630 < x && x < 647 && inY(10, 27)) || (573 < x && x < 609 && inY(30, 66))) {
        list_->setCursor(Qt::PointingHandCursor);
        overIcon_ = true;
    } else if (528 < x && x < 564 && inY(30, 66)) {
        list_->setCursor(Qt::PointingHandCursor);
        overIcon_ = true;
        QToolTip::showText(list_->mapToGlobal(pos), QStringLiteral("Convert to ..."), list_);
    }
    fadeIn_ = false;
    if (opacity_ > 80)
        fade_.start();
}

// The list is a plain QWidget without handlers of its own, so its events are dealt with here.
// Returning true ends the handling of an event; types not listed go on to the base class.
bool TForm_downloadfile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_)
        return TSkinWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter p(list_);
        paintList(p);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        press(m->position().toPoint(), m->button());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        // The menu opens on release, after the press has selected the row, and only over a row.
        if (m->button() == Qt::RightButton && rowAt(m->position().toPoint().y()) >= 0)
            menu_->popup(m->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        // Over the thumbnail or an icon the press has already acted, so a double click there must
        // not open the preview as well.
        if (!overIcon_)
            Preview();
        return true;
    case QEvent::MouseMove:
        move(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    case QEvent::Wheel: {
        // Scrolls only if the content is taller than the view. The step is 30 pixels per wheel
        // event, whatever the size of the turn.
        if (scroll_->MaxHeight() > scroll_->ShowHeight()) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            scroll_->SetPosition(scroll_->Position() + (delta > 0 ? -30 : 30));
            list_->update();
        }
        return true;
    }
    default:
        return TSkinWindow::eventFilter(watched, event);
    }
}

void TForm_downloadfile::paintList(QPainter& p)
{
    // The pictures are read at the first paint and kept. The play symbol at its resting level of
    // 80 is also prepared once, since building it pixel by pixel for each row and paint would be
    // wasteful.
    if (!picturesRead_) {
        picturesRead_ = true;
        rowPicture_ = skin::pictureOr("dl_row.png", QSize(648, 85), QPixmap());
        rowSelectedPicture_ = skin::pictureOr("dl_row_selected.png", QSize(648, 85), QPixmap());
        play_ = skin::pictureOr("play_overlay.png", QSize(), QPixmap()).toImage();
        playMask_ = skin::pictureOr("play_overlay_mask.png", QSize(), QPixmap()).toImage();
        if (!play_.isNull() && !playMask_.isNull())
            playRest_ = maskedSymbol(play_, playMask_, 80);
    }
    const QPixmap &row = rowPicture_, &rowSelected = rowSelectedPicture_;
    const QImage &play = play_, &playMask = playMask_, &playRest = playRest_;
    const QPixmap& bg = Background();
    // Copies the part of the window background that lies under the list, starting at the list's
    // own position of 1, 20, so the picture continues without a seam.
    if (!bg.isNull())
        p.drawPixmap(QPoint(0, 0), bg, QRect(1, 20, ListWidth, ListHeight));
    else
        p.fillRect(QRect(0, 0, ListWidth, ListHeight), QColor(28, 29, 34));
    const int s = scroll_->Position();
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    p.setFont(f);
    // Seven rows are enough for each offset: scrolled 84 pixels into a row, the first starts at
    // -79 and seven end at 516, past the height of 474, while six would end at 431.
    for (int k = 0, r = s / RowHeight; k < 7 && r < files_.count(); ++k, ++r) {
        const TDVDItem& t = *files_.records()[r];
        // The first row may begin above the visible area. At scroll position 100, drawing starts
        // with row 1 at 5 - 15 = -10, which matches rowAt.
        const int y = 5 - (s % RowHeight) + k * RowHeight;
        const QPixmap& pic = r == files_.selected() ? rowSelected : row;
        if (pic.isNull())
            p.fillRect(QRect(5, y, 648, 85), r == files_.selected() ? QColor(220, 230, 245) : QColor(238, 240, 243));
        else
            p.drawPixmap(5, y, pic);
        p.setPen(QColor(50, 50, 50));
        const QFontMetrics fm(f);
        const QString label = QStringLiteral("File Name :");
        p.drawText(QRect(5 + 120, y + 5, 480, 14), Qt::AlignLeft, label);
        p.drawText(5 + 120, y + 25 + fm.ascent(),
                   QStringLiteral("Format     : ") + QString::fromStdString(t.SrcFormat));
        p.drawText(5 + 120, y + 41 + fm.ascent(),
                   QStringLiteral("Duration   : ") + QString::fromStdString(t.DurationText));
        p.drawText(5 + 120, y + 57 + fm.ascent(),
                   QStringLiteral("Resolution: %1 x %2").arg(t.SrcWidth).arg(t.SrcHeight));
        const QImage thumb = fromBitmap(t.Thumbnail);
        if (!thumb.isNull())
            p.drawImage(QRect(5 + 2, y + 2, 106, 80), thumb);
        const QString name = QString::fromStdString(fs::path(t.SourcePath).filename().string());
        // The name starts after the label however wide the font draws it.
        const int nameLeft = std::max(180, 120 + fm.horizontalAdvance(label) + fm.horizontalAdvance(QLatin1Char(' ')));
        // The name is cut with an ellipsis at x = 605 wherever it starts, which keeps it clear of
        // the delete icon at 630.
        p.drawText(QRect(5 + nameLeft, y + 5, 600 - nameLeft, 25), Qt::AlignLeft,
                   fm.elidedText(name, Qt::ElideRight, 600 - nameLeft));
        drawIcon(p, QRect(630, y + 5, 17, 17), 0);
        drawIcon(p, QRect(573, y + 25, 36, 36), 1);
        drawIcon(p, QRect(528, y + 25, 36, 36), 2);
        // Only the hovered row is blended afresh, at the current opacity. At 80 the result would
        // equal the prepared picture, so that one is used.
        if (!playRest.isNull())
            p.drawImage(7, y + 2, r == hovered_ && opacity_ != 80 ? maskedSymbol(play, playMask, opacity_) : playRest);
    }
}

} // namespace brindle::download
