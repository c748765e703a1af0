#include "TForm_Tips.h"

#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>

#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

namespace {
constexpr int kButtonY = 160;
}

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
    SetBackground(skin::pictureOr("dlg_message.png", size(), {}));

    text_ = new QPlainTextEdit(this);
    text_->setGeometry(40, 56, 329, 65);
    text_->setReadOnly(true);
    text_->setFrameStyle(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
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
    ok_->SetPicture(skin::pictureOr("btn_ok.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "OK", true)));
    ok_->move(270, kButtonY);
    cancel_ = new TVelButton(this);
    cancel_->SetPicture(
        skin::pictureOr("btn_cancel.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "Cancel", false)));
    cancel_->move(306, kButtonY);
    cancel_->hide();
    close_ = new TVelButton(this);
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
    ShowModalCentred();
    return {result_ == Result::Confirmed, DeleteSourceChecked()};
}

bool TForm_Tips::DeleteSourceChecked() const { return check_->isChecked(); }

void TForm_Tips::SetDeleteSourceChecked(bool on) { check_->setChecked(on); }

QStringList TForm_Tips::ShownLines() const { return text_->toPlainText().split(QChar('\n')); }

void TForm_Tips::applyMode()
{
    result_ = Result::None;
    const std::optional<Layout> layout = LayoutForMode(mode_);
    if (!layout)
        return;
    ok_->setVisible(layout->okVisible);
    ok_->move(layout->okX, kButtonY);
    cancel_->setVisible(layout->cancelVisible);
    cancel_->move(layout->cancelX, kButtonY);
    check_->setVisible(layout->checkVisible);
}

void TForm_Tips::fillText()
{
    text_->clear();
    for (const QString& line : SplitLines(Text()))
        text_->appendPlainText(line);
    text_->moveCursor(QTextCursor::Start);
}

void TForm_Tips::showEvent(QShowEvent* event)
{
    // The layout is also set here because a dialog that never gains activation (no window
    // manager) must still show the buttons of its mode.
    applyMode();
    fillText();
    TSkinWindow::showEvent(event);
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
    result_ = result;
    done(result == Result::Confirmed ? QDialog::Accepted : QDialog::Rejected);
}

void TForm_Tips::reject() { finish(Result::Declined); }

} // namespace brindle
