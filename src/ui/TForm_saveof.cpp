/*
 * Asks for a name in a modal dialog and tells the caller whether it was confirmed. AskName() fills
 * the edit box, centres the window and blocks in exec(); showing the window runs activated(),
 * which clears the previous answer and selects the text. The OK, Cancel and Close handlers store
 * the answer in result_ and close the dialog, and AskName() reads result_ once exec() returns. The
 * dialog object is reused, so each run depends on that reset.
 */
#include "TForm_saveof.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

TForm_saveof::TForm_saveof(QWidget* parent) : TSkinWindow(parent, QSize(400, 180), true)
{
    SetPanelTitle("Save Profile");
    SetBackground(skin::pictureOr("dlg_name.png", size(), {}));

    auto* label = new QLabel("Name of the custom profile:", this);
    label->setGeometry(40, 48, 320, 20);
    label->setStyleSheet(QString("color: %1; font-size: 12px;").arg(skin::mutedText().name()));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);

    edit_ = new QLineEdit(this);
    label->setBuddy(edit_);
    edit_->setGeometry(40, 72, 320, 28);
    edit_->setMaxLength(100);
    edit_->setStyleSheet(QString("QLineEdit { background: rgb(22,23,26); color: %1; border: 1px solid rgb(70,75,86);"
                                 " border-radius: 3px; padding: 0 6px; font-size: 13px;"
                                 " selection-background-color: %2; }"
                                 "QLineEdit:focus { border-color: %2; }")
                             .arg(skin::panelText().name(), skin::accent().name()));

    ok_ = new TVelButton(this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->SetPicture(skin::pictureOr("btn_ok.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "OK", true)));
    ok_->move(206, 138);
    cancel_ = new TVelButton(this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    cancel_->SetPicture(
        skin::pictureOr("btn_cancel.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "Cancel", false)));
    cancel_->move(306, 138);
    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    // Measured from the right edge: at the window's width of 400 this gives x = 362.
    close_->move(width() - 38, 2);

    connect(ok_, &TVelButton::OnClick, this, [this] {
        // Set before accept(), so the answer is in place when exec() returns.
        result_ = Result::OK;
        accept();
    });
    auto cancel = [this] {
        result_ = Result::Cancel;
        reject();
    };
    connect(cancel_, &TVelButton::OnClick, this, cancel);
    connect(close_, &TVelButton::OnClick, this, cancel);
    // Enter emits the OK button's own click signal, so both ways of confirming run the same
    // handler.
    connect(edit_, &QLineEdit::returnPressed, ok_, &TVelButton::OnClick);
}

bool TForm_saveof::AskName(const QString& name, const QWidget* owner)
{
    // The edit box's limit applies here too: a proposed name of more than 100 characters is cut to
    // 100.
    edit_->setText(name);
    CentreOn(owner);
    exec();
    // A dialog closed without any of its buttons leaves Result::None, which counts as a refusal.
    return result_ == Result::OK;
}

void TForm_saveof::activated()
{
    result_ = Result::None;
    edit_->setFocus();
    edit_->selectAll();
}

void TForm_saveof::showEvent(QShowEvent* event)
{
    TSkinWindow::showEvent(event);
    activated();
    raise();
    activateWindow();
}

void TForm_saveof::changeEvent(QEvent* event)
{
    // An activation that arrives after the dialog was answered and hidden must not undo the answer.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        activated();
    TSkinWindow::changeEvent(event);
}

} // namespace brindle
