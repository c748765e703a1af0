/*
 * Runs one message dialog that is shown again for each message: it measures the text, grows to
 * fit, places the buttons of the mode and turns a click into an answer. ShowMessage stores text
 * and mode, sizes the dialog and blocks in the modal loop, while showEvent sizes it again, lays
 * out the buttons and fills in the text. Buttons, Escape and Withdraw all end in finish, which
 * records the result that ShowMessage reads once the loop returns. fitToText has to run before
 * applyMode, because button positions follow the current size.
 */
#include "TForm_Tips.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>

#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

namespace {
constexpr int kButtonY = 160;
// The text area's place in the dialog of its own size; a grown dialog keeps the margins.
constexpr int kTextX = 40, kTextY = 56, kTextWidth = 329, kTextHeight = 65;
// The strip under the text that holds the check box and buttons, 200 - 56 - 65 = 79 pixels; it
// keeps this height however far the text grows.
constexpr int kBelowText = TForm_Tips::MinHeight - kTextY - kTextHeight;
// Beyond this the text wraps rather than the dialog widening further.
constexpr int kWidestText = 620;
} // namespace

// OK stands at 270 when alone and moves left to 206 beside Cancel: 82 pixels wide, it ends at 288,
// which leaves 18 before Cancel at 306.
std::optional<TForm_Tips::Layout> TForm_Tips::LayoutForMode(int mode)
{
    switch (mode) {
    case 0:
        return Layout{true, 270, false, 306, false};
    case 1:
        return Layout{true, 206, true, 306, false};
    case 2:
        return Layout{true, 206, true, 306, true};
    default:
        return std::nullopt;
    }
}

QStringList TForm_Tips::SplitLines(const QString& text) { return text.split(QChar('\r')); }

TForm_Tips::TForm_Tips(QWidget* parent) : TSkinWindow(parent, QSize(400, 200), true)
{
    SetPanelTitle("Quillmoor Brindle");
    // The base constructor has already set 400 x 200, so size() is the size the picture must have.
    // Otherwise picture_ stays null and the plain panel is painted.
    picture_ = skin::pictureOr("dlg_message.png", size(), {});
    SetBackground(picture_);

    text_ = new QPlainTextEdit(this);
    text_->setAccessibleName(QStringLiteral("Message"));
    text_->setGeometry(40, 56, 329, 65);
    text_->setReadOnly(true);
    text_->setFrameStyle(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WordWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    text_->setFocusPolicy(Qt::NoFocus);
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet(QString("QPlainTextEdit { background: transparent; color: %1; font-size: 13px; }")
                             .arg(skin::panelText().name()));

    check_ = new QCheckBox(QString::fromUtf8(DeleteSourceText), this);
    check_->setGeometry(40, 128, 329, 20);
    check_->setChecked(true);
    check_->setFocusPolicy(Qt::NoFocus);
    check_->setStyleSheet(
        QString("QCheckBox { color: %1; font-size: 12px; spacing: 7px; }").arg(skin::mutedText().name()) +
        skin::darkCheckStyle());
    check_->hide();

    ok_ = new TVelButton(this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    // The expected size is that of the whole strip: four frames of 82 make 328 x 25.
    ok_->SetPicture(skin::pictureOr("btn_ok.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "OK", true)));
    ok_->move(270, kButtonY);
    cancel_ = new TVelButton(this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->SetPicture(
        skin::pictureOr("btn_cancel.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "Cancel", false)));
    cancel_->move(306, kButtonY);
    cancel_->hide();
    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);

    connect(ok_, &TVelButton::OnClick, this, [this] { finish(Result::Confirmed); });
    connect(cancel_, &TVelButton::OnClick, this, [this] { finish(Result::Declined); });
    connect(close_, &TVelButton::OnClick, this, [this] { finish(Result::Declined); });
}

TForm_Tips::Answer TForm_Tips::ShowMessage(const QString& text, int mode)
{
    SetText(text);
    SetMode(mode);
    // Sized before it is centred.
    ensurePolished();
    fitToText();
    ShowModalCentred();
    // Anything but Confirmed counts as a no. The check box keeps its state while hidden, so that
    // state is returned in every mode.
    return {result_ == Result::Confirmed, DeleteSourceChecked()};
}

bool TForm_Tips::DeleteSourceChecked() const { return check_->isChecked(); }

void TForm_Tips::SetDeleteSourceChecked(bool on) { check_->setChecked(on); }

QStringList TForm_Tips::ShownLines() const { return text_->toPlainText().split(QChar('\n')); }

void TForm_Tips::applyMode()
{
    // Cleared before the mode is looked up, so an earlier answer is gone even when the mode has no
    // layout.
    result_ = Result::None;
    const std::optional<Layout> layout = LayoutForMode(mode_);
    if (!layout)
        return;
    // A grown dialog keeps the buttons at its bottom right.
    const int y = kButtonY + height() - MinHeight;
    ok_->setVisible(layout->okVisible);
    // In mode 1 a dialog grown to 500 x 240 has a shift of 100, which puts OK at x = 206 + 100 =
    // 306 and y = 160 + 40 = 200.
    ok_->move(layout->okX + shift(), y);
    cancel_->setVisible(layout->cancelVisible);
    cancel_->move(layout->cancelX + shift(), y);
    check_->setVisible(layout->checkVisible);
}

void TForm_Tips::fitToText()
{
    const QFontMetrics fm(text_->font());
    const QScreen* screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : this->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Both document margins plus 4 spare pixels; the same 4 are taken off again when the probe is
    // given its width.
    const int margins = 2 * static_cast<int>(text_->document()->documentMargin()) + 4;
    int natural = 0;
    for (const QString& line : SplitLines(Text()))
        natural = std::max(natural, fm.horizontalAdvance(line) + margins);
    // On a screen 640 wide this gives 640 - 71 - 20 = 549; from 711 up, kWidestText is the limit.
    // The outer max keeps the upper bound from falling below kTextWidth, which std::clamp
    // requires.
    const int widest = std::max(kTextWidth, std::min(kWidestText, avail.width() - (MinWidth - kTextWidth) - 20));
    const int textWidth = std::clamp(natural, kTextWidth, widest);

    // A separate document measures the wrapped height, because the layout of a plain text edit
    // reports its height in lines, not pixels, and the text area itself is not filled until the
    // dialog shows.
    QTextDocument probe;
    probe.setDefaultFont(text_->font());
    probe.setDocumentMargin(text_->document()->documentMargin());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WordWrap);
    probe.setDefaultTextOption(wrap);
    probe.setPlainText(SplitLines(Text()).join(QChar('\n')));
    probe.setTextWidth(textWidth - 4);
    const int tallest = std::max(kTextHeight, avail.height() - kTextY - kBelowText - 20);
    // A probe height of 120.3 becomes 121 + 4 = 125, for a dialog 56 + 125 + 79 = 260 high. Text
    // beyond the tallest height is reached with the scroll bar.
    const int textHeight = std::clamp(static_cast<int>(std::ceil(probe.size().height())) + 4, kTextHeight, tallest);

    const QSize want(textWidth + (MinWidth - kTextWidth), kTextY + textHeight + kBelowText);
    // This also shrinks the dialog back, and restores its picture, when a short message follows a
    // long one.
    if (want != size()) {
        setFixedSize(want);
        // The skin's picture is drawn for the dialog's own size; a grown one is painted plainly.
        SetBackground(want == QSize(MinWidth, MinHeight) ? picture_ : QPixmap());
    }
    text_->setGeometry(kTextX, kTextY, textWidth, textHeight);
    // At the smallest size this is 56 + 65 + 7 = 128, the place given in the constructor.
    check_->move(kTextX, kTextY + textHeight + 7);
    close_->move(width() - 38, 2);
}

void TForm_Tips::fillText()
{
    text_->clear();
    for (const QString& line : SplitLines(Text()))
        text_->appendPlainText(line);
    // Puts the view back at the top, so a message long enough to scroll is read from its first
    // line.
    text_->moveCursor(QTextCursor::Start);
}

void TForm_Tips::showEvent(QShowEvent* event)
{
    // The layout is also set here because a dialog that never gains activation (no window
    // manager) must still show the buttons of its mode.
    fitToText();
    applyMode();
    fillText();
    TSkinWindow::showEvent(event);
    // Centred on the main window, but a grown dialog stays on the screen.
    if (const QScreen* where = screen()) {
        const QRect a = where->availableGeometry();
        // right() is the last pixel inside the area, hence the + 1. The inner max keeps the bounds
        // in order when the dialog is wider than the area, and its left edge then stays visible.
        move(std::clamp(x(), a.left(), std::max(a.left(), a.right() + 1 - width())),
             std::clamp(y(), a.top(), std::max(a.top(), a.bottom() + 1 - height())));
    }
    raise();
    activateWindow();
}

void TForm_Tips::changeEvent(QEvent* event)
{
    // An activation that arrives after the dialog was answered and hidden must not undo the answer.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        applyMode();
    TSkinWindow::changeEvent(event);
}

void TForm_Tips::paintEvent(QPaintEvent* event)
{
    TSkinWindow::paintEvent(event);
    // A round mark beside the text: "!" for a message, "?" for a question.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Ends at x = 32, left of the text at 40, and both keep their place when the dialog grows.
    const QRectF mark(12, 58, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(skin::accent());
    painter.drawEllipse(mark);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(33, 22, 4));
    painter.drawText(mark, Qt::AlignCenter, mode_ == 0 ? "!" : "?");
}

void TForm_Tips::finish(Result result)
{
    // Stored before done(), which hides the dialog and emits its finished signals, so code
    // reacting to those already sees the answer.
    result_ = result;
    done(result == Result::Confirmed ? QDialog::Accepted : QDialog::Rejected);
}

void TForm_Tips::Withdraw()
{
    // A hidden dialog is left alone, so its last result is not overwritten.
    if (isVisible())
        finish(Result::Declined);
}

// The base version would close the dialog without recording a result. QDialog also sends a
// window-system close here, so that declines too.
void TForm_Tips::reject() { finish(Result::Declined); }

} // namespace brindle
