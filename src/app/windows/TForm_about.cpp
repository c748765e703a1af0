/*
 * Builds the about window from labels placed at fixed points over a background and makes one label
 * act as a link. QLabel has no plain click signal, so an event filter watches the label: a left
 * release inside it emits LinkOpened and then passes the address to openUrl_, or to Shell::openUrl
 * when none is set. The label's text is the one place the address is kept.
 */
#include "TForm_about.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "Shell.h"
#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

TForm_about::TForm_about(QWidget* parent, const QString& productPage) : TSkinWindow(parent, QSize(500, 350), true)
{
    setWindowTitle("About");
    SetPanelTitle("About");
    SetBackground(skin::pictureOr("dlg_about.png", size(), {}));

    version_ = new QLabel(QString::fromUtf8(VersionText), this);
    QFont font = version_->font();
    font.setPixelSize(20);
    font.setBold(true);
    version_->setFont(font);
    version_->setStyleSheet("color: white; background: transparent;");
    // Measured after the font and style are set, since the label's size depends on them.
    version_->adjustSize();
    version_->move(424, 59);
    // The label ignores the mouse, so a press on it reaches the window beneath.
    version_->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* caption = new QLabel("Product page", this);
    QFont captionFont = caption->font();
    captionFont.setPixelSize(11);
    caption->setFont(captionFont);
    caption->setStyleSheet(QString("color: %1; background: transparent;").arg(skin::mutedText().name()));
    caption->adjustSize();
    caption->move(40, 282);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);

    link_ = new QLabel(this);
    QFont linkFont = link_->font();
    linkFont.setPixelSize(12);
    linkFont.setUnderline(true);
    link_->setFont(linkFont);
    link_->setStyleSheet("color: silver; background: transparent;");
    link_->setCursor(Qt::PointingHandCursor);
    // Plain text keeps the address from being read as markup, so what is shown is exactly what
    // gets opened.
    link_->setTextFormat(Qt::PlainText);
    link_->installEventFilter(this);
    // Comes after the font set-up because it sizes the label to its text.
    SetProductPage(productPage);

    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);
    connect(close_, &TVelButton::OnClick, this, &QDialog::reject);
}

// The label is resized with each new address because its rectangle is also the clickable area; an
// old size would cut off a longer address.
void TForm_about::SetProductPage(const QString& address)
{
    link_->setText(address);
    link_->adjustSize();
    link_->move(40, 300);
}

bool TForm_about::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the link is the link's, not the start of a window move.
    if (watched == link_ && event->type() == QEvent::MouseButtonPress)
        return true;
    // Dragging off the link before letting go cancels the click, as does a button other than the
    // left one; such releases go on to the base class.
    if (watched == link_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        link_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        // A copy is taken, so a slot that calls SetProductPage() during the signal does not change
        // the address opened here.
        const QString address = link_->text();
        emit LinkOpened(address);
        if (openUrl_)
            openUrl_(address);
        else
            Shell::openUrl(address);
        return true;
    }
    return TSkinWindow::eventFilter(watched, event);
}

void TForm_about::paintPlainBackground(QPainter& painter)
{
    // The base paints first, or it would cover the two lines of text.
    TSkinWindow::paintPlainBackground(painter);
    // The caller's painter gets its own font and pen back at restore().
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(40, 52, 360, 30), Qt::AlignLeft | Qt::AlignVCenter, "Quillmoor Brindle");
    font.setPixelSize(13);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(skin::mutedText());
    painter.drawText(QRect(40, 86, 360, 20), Qt::AlignLeft | Qt::AlignVCenter, "Video, audio and DVD converter");
    painter.restore();
}

} // namespace brindle
