/*
 * Turns mouse and button input into calls on the controller and paints what the controller hands
 * back through the view methods. The previews and the clip bar keep only the last picture, box or
 * state given to them and redraw from that. A showing starts in `Edit`, which lends the task; the
 * first show event queues the controller's `open`, and `done` tells the controller that the window
 * has closed. Closing is asked of the controller, which answers through `closeWindow`. The same
 * window serves one showing after another, so the per-showing flags are reset each time.
 */
#include "TForm_edit.h"

#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "SkinPainter.h"
#include "TForm_Tips.h"
#include "TVelButton.h"

namespace brindle::editing {

namespace {

QImage imageOf(const Bitmap& b)
{
    // An empty bitmap, or one that is not 24-bit, gives a null image, which `paintFitted` leaves
    // as plain black.
    if (b.empty() || b.depth != 24)
        return {};
    // This QImage constructor only points at the bitmap's bytes, so `copy()` is what lets the
    // picture outlive `b`. The stride is passed because rows may be padded beyond three bytes a
    // pixel.
    return QImage(b.data.data(), b.width, b.height, b.stride(), QImage::Format_BGR888).copy();
}

// `paintFitted` turns null images away before it comes here, so the picture's sides are not zero.
QRect fitted(const QImage& image, const QSize& area)
{
    const PreviewRect r = fitPicture(image.width(), image.height(), area.width(), area.height());
    return QRect(r.left, r.top, r.width(), r.height());
}

// The picture scaled to fit, nearest pixel, centred on black.
void paintFitted(QPainter& p, const QImage& image, const QSize& area)
{
    p.fillRect(QRect(QPoint(0, 0), area), Qt::black);
    if (image.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(fitted(image, area), image);
}

void paintSeeking(QPainter& p, const QSize& area)
{
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.setPen(QColor(0, 255, 0));
    p.drawText(QRect(QPoint(0, 0), area), Qt::AlignCenter, QString::fromLatin1(SeekingText));
}

// Serves as both the drawn side and the reach of a hit. A square extends 3.5 pixels from its
// centre, while `hitTest` accepts 7 either way, so a handle can be caught from slightly outside
// its square.
constexpr int HandleSize = 7;

} // namespace

// ---- the left preview ----

CropPreview::CropPreview(QWidget* parent) : QWidget(parent)
{
    setFixedSize(LeftPreviewWidth, LeftPreviewHeight);
    // Without tracking, Qt sends moves only while a button is down, and the cursor could not
    // change as the mouse passes over the handles.
    setMouseTracking(true);
}

// A new picture also ends the seeking notice, so nobody has to switch it off separately.
void CropPreview::setPicture(const Bitmap& frame)
{
    image_ = imageOf(frame);
    seeking_ = false;
    update();
}

void CropPreview::setBox(const CropBox& box, bool visible)
{
    box_ = box;
    visible_ = visible;
    update();
}

void CropPreview::setSeeking(bool on)
{
    seeking_ = on;
    // `repaint()` draws before it returns, so the notice is seen even if the caller then keeps the
    // thread busy; `update()` would wait for the event loop.
    repaint();
}

void CropPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFitted(p, image_, size());
    if (visible_) {
        const QRectF r(QPointF(box_.left, box_.top), QPointF(box_.right, box_.bottom));
        // What the crop leaves out is dimmed.
        QRegion outside(rect());
        // Removing the box from the whole area leaves a frame-shaped region. Clipping to it lets a
        // single fill dim everything but the box, and `restore()` lifts the clip so that the
        // outline and handles are drawn whole.
        outside -= r.toRect();
        p.save();
        p.setClipRegion(outside);
        p.fillRect(rect(), QColor(0, 0, 0, 110));
        p.restore();
        p.setPen(QPen(QColor(245, 165, 36), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
        // reduced to keep the line within the box.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(QColor(20, 20, 20));
        p.setBrush(QColor(245, 165, 36));
        const double xs[3] = {r.left(), r.center().x(), r.right()};
        const double ys[3] = {r.top(), r.center().y(), r.bottom()};
        // The three x and three y positions make nine points; leaving out the middle one gives the
        // eight handles.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != 1 || j != 1)
                    p.drawRect(QRectF(xs[i] - HandleSize / 2.0, ys[j] - HandleSize / 2.0, HandleSize, HandleSize));
    }
    if (seeking_)
        paintSeeking(p, size());
}

// Works in the preview's own pixels, the same as `box_`. The numbers returned index the cursor
// table and choose the edges in `mouseMoveEvent`, so the three must change together.
int CropPreview::hitTest(const QPoint& pos) const
{
    if (!visible_)
        return -1;
    const double xs[3] = {box_.left, (box_.left + box_.right) / 2, box_.right};
    const double ys[3] = {box_.top, (box_.top + box_.bottom) / 2, box_.bottom};
    // Handles clockwise from the top-left corner.
    static const int at[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    // Handles are tried before the inside because their reach extends into the box. Where they
    // overlap, the lowest number wins: with a box from 100 to 108 both ways, a press at (104, 104)
    // is within 7 of the top-left corner and returns 0.
    for (int k = 0; k < 8; ++k)
        if (std::abs(pos.x() - xs[at[k][0]]) <= HandleSize && std::abs(pos.y() - ys[at[k][1]]) <= HandleSize)
            return k;
    if (pos.x() > box_.left && pos.x() < box_.right && pos.y() > box_.top && pos.y() < box_.bottom)
        return 8;
    return -1;
}

void CropPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    grip_ = hitTest(event->position().toPoint());
    pressPos_ = event->position().toPoint();
    // The box and the pointer are kept as they were at the press, and each move is worked out from
    // them. A pointer that runs past the border and comes back therefore finds the box again where
    // it left it, with no drift from clamping.
    pressBox_ = box_;
}

void CropPreview::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // No drag is under way, so the move only picks the cursor for whatever lies under the pointer.
    if (grip_ < 0) {
        static const Qt::CursorShape shapes[9] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor,
                                                  Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                  Qt::SizeBDiagCursor, Qt::SizeHorCursor,   Qt::SizeAllCursor};
        const int hit = hitTest(pos);
        setCursor(hit < 0 ? Qt::ArrowCursor : shapes[hit]);
        return;
    }
    const double dx = pos.x() - pressPos_.x(), dy = pos.y() - pressPos_.y();
    const double W = width(), H = height(), minSide = 8;
    CropBox b = pressBox_;
    // Moving keeps the size: the left and top are clamped and the other two edges follow. With W =
    // 400, a box from 100 to 200 dragged by 350 has its left clamped to 300 and its right set to
    // 400.
    if (grip_ == 8) {
        const double w = b.right - b.left, h = b.bottom - b.top;
        b.left = std::clamp(b.left + dx, 0.0, W - w);
        b.top = std::clamp(b.top + dy, 0.0, H - h);
        b.right = b.left + w;
        b.bottom = b.top + h;
    } else {
        // Handles run clockwise from the top-left, so 0, 6 and 7 touch the left edge and 2 to 4
        // the right. A corner sets two flags and moves two edges; a middle handle such as 1 moves
        // just the top.
        const bool left = grip_ == 0 || grip_ == 6 || grip_ == 7, right = grip_ >= 2 && grip_ <= 4;
        const bool top = grip_ <= 2, bottom = grip_ >= 4 && grip_ <= 6;
        // Each edge stops 8 pixels short of its opposite, so the box cannot turn inside out. With
        // edges at 100 and 200, dragging the left by 150 asks for 250 and gets 192.
        if (left)
            b.left = std::clamp(b.left + dx, 0.0, b.right - minSide);
        if (right)
            b.right = std::clamp(b.right + dx, b.left + minSide, W);
        if (top)
            b.top = std::clamp(b.top + dy, 0.0, b.bottom - minSide);
        if (bottom)
            b.bottom = std::clamp(b.bottom + dy, b.top + minSide, H);
    }
    // A drag held against the border gives the same box again; stopping here spares the controller
    // repeated signals.
    if (b == box_)
        return;
    box_ = b;
    update();
    emit boxChanged(box_);
}

// Going back to -1 ends the drag and returns later moves to choosing the cursor.
void CropPreview::mouseReleaseEvent(QMouseEvent*) { grip_ = -1; }

// ---- the right preview ----

ResultPreview::ResultPreview(QWidget* parent) : QWidget(parent) { setFixedSize(RightPreviewWidth, RightPreviewHeight); }

void ResultPreview::setPicture(const Bitmap& frame)
{
    image_ = imageOf(frame);
    seeking_ = false;
    update();
}

void ResultPreview::setSeeking(bool on)
{
    seeking_ = on;
    repaint();
}

void ResultPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFitted(p, image_, size());
    if (seeking_)
        paintSeeking(p, size());
}

// ---- the clip bar ----

ClipBarWidget::ClipBarWidget(EditorController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    // As wide as the window and placed at its left edge, so x positions in the bar equal those in
    // the window.
    setFixedSize(TForm_edit::Width, 48);
}

void ClipBarWidget::setState(const ClipBarState& state)
{
    state_ = state;
    update();
}

void ClipBarWidget::setHandlesEnabled(bool on)
{
    handlesEnabled_ = on;
    update();
}

void ClipBarWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int trackY = 10, trackH = 8;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(48, 51, 58));
    p.drawRoundedRect(QRect(54, trackY, ClipBar::Track, trackH), 3, 3);
    p.setBrush(QColor(110, 84, 38));
    // The positions and widths in the state are already pixels of this widget; a negative width is
    // drawn as nothing.
    p.drawRect(QRect(state_.selectedX, trackY, std::max(0, state_.selectedWidth), trackH));
    if (state_.playedVisible) {
        p.setBrush(QColor(245, 165, 36));
        // Inset by 2 above and below, which leaves 4 of the track's 8 pixels, so the selected part
        // stays visible around the played one.
        p.drawRect(QRect(state_.playedX, trackY + 2, std::max(0, state_.playedWidth), trackH - 4));
    }
    const QColor handle = handlesEnabled_ ? QColor(230, 232, 236) : QColor(90, 94, 102);
    p.setBrush(handle);
    p.drawRoundedRect(QRect(state_.startX, 3, 10, 22), 2, 2);
    p.drawRoundedRect(QRect(state_.endX, 3, 10, 22), 2, 2);
    p.setPen(QColor(200, 200, 200));
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.drawText(QRect(54, 28, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Duration: ") + QString::fromStdString(state_.durationText));
    // The box ends at 54 + `ClipBar::Track`, which lines the text up with the right end of the
    // track.
    p.drawText(QRect(54 + ClipBar::Track - 300, 28, 300, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromStdString(state_.startText) + QStringLiteral(" \u2013 ") +
                   QString::fromStdString(state_.endText) + QStringLiteral("    Selected: ") +
                   QString::fromStdString(state_.lengthText));
}

void ClipBarWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !handlesEnabled_ || !isEnabled())
        return;
    const int x = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    // Lower down is the row of time labels, which does not start a drag.
    if (y < 0 || y > 28)
        return;
    using H = EditorController::Handle;
    // A handle covers ten pixels from its x, as drawn: at 100 it takes 100 to 109. The start is
    // tried first, so it wins where the two overlap. Press and move both pass the global x, so the
    // controller gets them from one origin.
    if (x >= state_.startX && x < state_.startX + 10)
        controller_.pressHandle(H::Start, event->globalPosition().toPoint().x());
    else if (x >= state_.endX && x < state_.endX + 10)
        controller_.pressHandle(H::End, event->globalPosition().toPoint().x());
    else
        return;
    // Set only after `pressHandle`, so the controller receives moves and a release only for a
    // handle that was really pressed.
    dragging_ = true;
}

void ClipBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        controller_.moveHandle(event->globalPosition().toPoint().x());
}

void ClipBarWidget::mouseReleaseEvent(QMouseEvent*)
{
    if (!dragging_)
        return;
    dragging_ = false;
    controller_.releaseHandle();
}

// ---- the window ----

TForm_edit::TForm_edit(QWidget* parent) : TSkinWindow(parent, QSize(Width, Height), true)
{
    setWindowTitle(QStringLiteral("Edit"));
    SetPanelTitle(QStringLiteral("Edit"));
    SetBackground(skinPicture(QStringLiteral("dlg_editor.png")));
    // Must come before the clip bar, which keeps a reference to the controller, and before the
    // button handlers that call it.
    controller_ = std::make_unique<EditorController>(*this);

    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    // The picture is four 38-pixel frames side by side, while the button's position allows for
    // one: 840 - 38 - 4 puts it at x = 798.
    close_->SetPicture(skin::pictureOr(QStringLiteral("btn_close.png"), QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(Width - 38 - 4, 2);
    connect(close_, &TVelButton::OnClick, this, [this] { controller_->cancel(); });

    left_ = new CropPreview(this);
    left_->move(14, 28);
    connect(left_, &CropPreview::boxChanged, this, [this](const CropBox& b) { controller_->cropBoxChanged(b); });
    right_ = new ResultPreview(this);
    right_->move(430, 28);

    bar_ = new ClipBarWidget(*controller_, this);
    bar_->move(0, 334);

    EditorController& c = *controller_;
    play_ = toolButton("play", 14, 388, "Play");
    connect(play_, &TVelButton::OnClick, this, [&c] { c.play(); });
    // Shares its place with the play button; `setPlayShown` keeps one of the two visible.
    pause_ = toolButton("pause", 14, 388, "Pause");
    pause_->hide();
    connect(pause_, &TVelButton::OnClick, this, [&c] { c.pause(); });
    stop_ = toolButton("stop", 54, 388, "Stop");
    stop_->setEnabled(false);
    connect(stop_, &TVelButton::OnClick, this, [&c] { c.stop(); });
    prev_ = toolButton("prev_frame", 94, 388, "Previous frame");
    connect(prev_, &TVelButton::OnClick, this, [&c] { c.previousFrame(); });
    next_ = toolButton("next_frame", 134, 388, "Next frame");
    connect(next_, &TVelButton::OnClick, this, [&c] { c.nextFrame(); });
    flipH_ = toolButton("flip_h", 214, 388, "Flip horizontal");
    connect(flipH_, &TVelButton::OnClick, this, [&c] { c.flipHorizontal(); });
    flipV_ = toolButton("flip_v", 254, 388, "Flip vertical");
    connect(flipV_, &TVelButton::OnClick, this, [&c] { c.flipVertical(); });
    rotL_ = toolButton("rotate_left", 294, 388, "Rotate -90");
    connect(rotL_, &TVelButton::OnClick, this, [&c] { c.rotate(-90); });
    rotR_ = toolButton("rotate_right", 334, 388, "Rotate +90");
    connect(rotR_, &TVelButton::OnClick, this, [&c] { c.rotate(90); });
    snap_ = toolButton("snapshot", 414, 388, "Snapshot");
    connect(snap_, &TVelButton::OnClick, this, [&c] { c.snapshot(); });
    reset_ = toolButton("reset", 454, 388, "Reset");
    reset_->setEnabled(false);
    connect(reset_, &TVelButton::OnClick, this, [&c] { c.reset(); });

    // The order matters: a toggle's index is what `toggleEffect` receives and what `setToggles`
    // expects, with "None" at 0 and the effects after it in table order.
    std::vector<const char*> captions{NoEffectCaption};
    for (const EffectRow& row : effectRows())
        captions.push_back(row.caption);
    // One row across the window: 64 pixels each, narrower once more would not fit.
    const int count = static_cast<int>(captions.size());
    // The 4 added back is the gap that the last toggle does not need. 816 pixels hold twelve
    // toggles at the full 68; thirteen give a pitch of 62 and buttons 58 wide.
    const int pitch = std::min(68, (Width - 2 * 14 + 4) / count);
    for (int i = 0; i < count; ++i) {
        auto* t = new TVelButton_trun(this);
        const QString caption = QString::fromLatin1(captions[static_cast<size_t>(i)]);
        t->setAccessibleName(caption);
        t->SetPicture(skin::buttonStrip(QSize(pitch - 4, 26), caption, false));
        t->move(14 + pitch * i, 440);
        toggles_.push_back(t);
        // The toggle has flipped itself by the time it reports the click.
        connect(t, &TVelButton::OnClick, this, [this, i, t] { controller_->toggleEffect(i, t->Down()); });
    }

    ok_ = new TVelButton(this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->SetPicture(skin::primaryButton(QStringLiteral("OK")));
    ok_->move(Width - 2 * 88 - 8, Height - 25 - 14);
    connect(ok_, &TVelButton::OnClick, this, [&c] { c.ok(); });
    cancel_ = new TVelButton(this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->SetPicture(skin::pictureOr(QStringLiteral("btn_cancel.png"), QSize(82 * 4, 25),
                                        skin::buttonStrip(QSize(82, 25), "Cancel", false)));
    // Starts at 744 and is 82 wide, so it ends at 826, leaving the same 14 pixels at the right as
    // below.
    cancel_->move(Width - 88 - 8, Height - 25 - 14);
    connect(cancel_, &TVelButton::OnClick, this, [&c] { c.cancel(); });
}

TForm_edit::~TForm_edit() = default;

// The button is a child of the window, which deletes it. The hint is also the accessible name, and
// its first two letters label the substitute strip, "Pl" for "Play".
TVelButton* TForm_edit::toolButton(const char* picture, int x, int y, const char* hint)
{
    auto* b = new TVelButton(this);
    b->setAccessibleName(QString::fromLatin1(hint));
    const QString name = QStringLiteral("btn_tool_%1.png").arg(QString::fromLatin1(picture));
    b->SetPicture(skin::pictureOr(name, QSize(36 * 4, 36),
                                  skin::buttonStrip(QSize(36, 36), QString::fromLatin1(hint).left(2), false)));
    b->move(x, y);
    b->setToolTip(QString::fromLatin1(hint));
    return b;
}

void TForm_edit::Edit(TDVDItem& task, int taskIndex, bool dvdMode)
{
    task_ = &task;
    taskIndex_ = taskIndex;
    dvd_ = dvdMode;
    opened_ = false;
    closing_ = false;
    ShowModalCentred();
    // The task belongs to the caller and may be gone after this returns; the null also stops
    // `showEvent` from opening anything outside a call to `Edit`.
    task_ = nullptr;
}

void TForm_edit::showEvent(QShowEvent* event)
{
    TSkinWindow::showEvent(event);
    // A window can receive more than one show event in a showing; `opened_` lets only the first
    // open the task.
    if (opened_ || !task_)
        return;
    opened_ = true;
    // Once the window is on screen, so that the notices and the wait have a window to stand on.
    QTimer::singleShot(0, this, [this] {
        // Checked again because the window may have been closed between queuing and running.
        if (task_ && isVisible())
            controller_->open(*task_, taskIndex_, dvd_);
    });
}

// `accept()` from `closeWindow` ends up here. The controller hears of it before the dialog
// finishes, and the wait cursor is removed so that the next showing starts with a normal one.
void TForm_edit::done(int result)
{
    controller_->closed();
    opened_ = false;
    setBusy(false);
    TSkinWindow::done(result);
}

// The dialog's own `reject` is not called, so Escape closes nothing by itself; the controller
// decides and comes back through `closeWindow`.
void TForm_edit::reject()
{
    // Escape is the close button.
    if (!closing_)
        controller_->cancel();
}

void TForm_edit::showSource(const Bitmap& frame) { left_->setPicture(frame); }

void TForm_edit::showResult(const Bitmap& frame) { right_->setPicture(frame); }

// Each side drops its notice when its own next picture arrives.
void TForm_edit::showSeeking()
{
    left_->setSeeking(true);
    right_->setSeeking(true);
}

void TForm_edit::setPlayShown(bool play)
{
    play_->setVisible(play);
    pause_->setVisible(!play);
}

void TForm_edit::setStopEnabled(bool on) { stop_->setEnabled(on); }

void TForm_edit::setResetEnabled(bool on) { reset_->setEnabled(on); }

void TForm_edit::setToggles(const std::vector<bool>& down)
{
    // Stops at the shorter list, so toggles without a value keep their state.
    for (size_t i = 0; i < toggles_.size() && i < down.size(); ++i)
        toggles_[i]->SetDown(down[i]);
}

void TForm_edit::setClipBar(const ClipBarState& bar) { bar_->setState(bar); }

// The frame steps are switched together with the trim handles.
void TForm_edit::setTrimEnabled(bool on)
{
    bar_->setHandlesEnabled(on);
    prev_->setEnabled(on);
    next_->setEnabled(on);
}

void TForm_edit::setCropBox(const CropBox& box, bool visible) { left_->setBox(box, visible); }

void TForm_edit::setCropFields(const CropFields&) {}

void TForm_edit::setBusy(bool on)
{
    // Calls are not counted: a single off undoes any number of ons.
    if (on == busy_)
        return;
    busy_ = on;
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// Remembers each control's own state, so that a Stop button disabled before the wait is still
// disabled after it. Direct children are enough, since Qt disables whatever they contain. Calls
// must alternate, as a second on would record the disabled states, and a change made to a control
// during the wait is overwritten when it ends.
void TForm_edit::setWaiting(bool on)
{
    if (on) {
        held_.clear();
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            held_.emplace_back(w, w->isEnabled());
            w->setEnabled(false);
        }
    } else {
        for (auto& [w, enabled] : held_)
            w->setEnabled(enabled);
        held_.clear();
    }
}

// A message function, when set, takes the place of the window's own dialog here and in `ask`.
void TForm_edit::notice(const std::string& text)
{
    if (message_) {
        message_(text, 0);
        return;
    }
    TForm_Tips tips(this);
    tips.ShowMessage(QString::fromStdString(text), 0);
}

bool TForm_edit::ask(const std::string& text)
{
    if (message_)
        return message_(text, 1);
    TForm_Tips tips(this);
    return tips.ShowMessage(QString::fromStdString(text), 1).confirmed;
}

std::optional<SnapshotChoice> TForm_edit::chooseSnapshotFile(const std::string& folder, const std::string& name,
                                                             int filterIndex)
{
    if (chooser_)
        return chooser_(folder, name, filterIndex);
    const QString jpeg = QStringLiteral("JPEG Image File (*.jpg)"), bmp = QStringLiteral("Bitmaps (*.bmp)");
    // Goes in as the preselected type and comes back as the one the user chose. Index 1 is JPEG;
    // any other value means bitmap.
    QString selected = filterIndex == 1 ? jpeg : bmp;
    // Offered with its extension: the dialog takes whatever follows a name's last dot for one and
    // would put the type's in place of the time's seconds.
    const QString offered = QString::fromStdString(name) + (filterIndex == 1 ? ".jpg" : ".bmp");
    const QString path =
        QFileDialog::getSaveFileName(this, QString(), QString::fromStdString(folder) + QLatin1Char('/') + offered,
                                     jpeg + QStringLiteral(";;") + bmp, &selected);
    if (path.isEmpty())
        return std::nullopt;
    // The type is reported from the chosen filter, not from the extension in the path.
    return SnapshotChoice{path.toStdString(), selected == jpeg ? 1 : 2};
}

void TForm_edit::closeWindow()
{
    // Set before `accept()` so that a `reject` arriving while the window closes does not cancel a
    // second time; `Edit` clears it for the next showing.
    closing_ = true;
    accept();
}

} // namespace brindle::editing
