/*
 * Builds the two windows of a DVD load: a modal question about which titles to take, and a
 * modeless progress window that can be cancelled. The question starts from the stored mode, and OK
 * writes the answers to the settings before Ask returns true. The progress window shows either a
 * bar or an animated strip in the same place, and ShowFor puts it back to the bar. Its buttons
 * only set a flag, emit a signal and close the window, so the loading code has to watch one of
 * these to end its work.
 */
#include "TForm_loaddvd.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>

#include "ProgramFolder.h"
#include "Settings.h"
#include "SkinPainter.h"
#include "TVelButton.h"

namespace brindle {

namespace {

// The artwork's dark indicators: the style's own draw dark on the dark panel, unseen.
QString choiceStyle()
{
    QString style =
        QString("QRadioButton, QCheckBox { color: %1; font-size: 12px; spacing: 7px; background: transparent; }")
            .arg(skin::panelText().name());
    const QString folder = QString::fromStdString((programFolder() / "Skin").string());
    const QString on = folder + "/radio_dark_on.png", off = folder + "/radio_dark_off.png";
    // Both pictures must exist before the indicator rules are added; with one missing, the style's
    // own indicators stay in use.
    if (QFileInfo(on).isFile() && QFileInfo(off).isFile())
        style += QString("QRadioButton::indicator { width: 16px; height: 16px; }"
                         "QRadioButton::indicator:checked { image: url(%1); }"
                         "QRadioButton::indicator:unchecked { image: url(%2); }")
                     .arg(on, off);
    return style + skin::darkCheckStyle();
}

// A check box whose caption toggles it too (the box's own caption does; this keeps a click on
// the text beside a painted box working the same).
class CaptionCheck : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace

TForm_loaddvd::TForm_loaddvd(Settings& settings, QWidget* parent)
    : TSkinWindow(parent, QSize(352, 151), false), settings_(settings)
{
    setObjectName("TForm_loaddvd");
    SetPanelTitle("Load DVD");
    SetBackground(skin::pictureOr("dlg_loaddvd.png", size(), {}));
    // The two radio buttons share this parent, so Qt makes them exclusive and checking one below
    // clears the other.
    mainMovie_ = new QRadioButton("Main Movie (Recommend)", this);
    mainMovie_->setGeometry(40, 40, 280, 22);
    allMovies_ = new QRadioButton("All Movies", this);
    allMovies_->setGeometry(40, 66, 280, 22);
    dontShow_ = new CaptionCheck("Don't Show it Again", this);
    dontShow_->setGeometry(40, 114, 160, 22);
    for (QWidget* w :
         {static_cast<QWidget*>(mainMovie_), static_cast<QWidget*>(allMovies_), static_cast<QWidget*>(dontShow_)})
        w->setStyleSheet(choiceStyle());
    (settings_.loadDvdMode() ? allMovies_ : mainMovie_)->setChecked(true);

    ok_ = new TVelButton(this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    ok_->SetPicture(skin::pictureOr("btn_ok.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "OK", true)));
    ok_->move(256, 113);
    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);

    // The settings are written before the signal, so a slot that reads them finds the new value.
    // The tip is the opposite of the box: ticked stores false.
    connect(ok_, &TVelButton::OnClick, this, [this] {
        settings_.setLoadDvdMode(allMovies_->isChecked());
        settings_.setLoadDvdTip(!dontShow_->isChecked());
        emit LoadDvdTipChanged(!dontShow_->isChecked());
        accepted_ = true;
        accept();
    });
    connect(close_, &TVelButton::OnClick, this, [this] {
        accepted_ = false;
        reject();
    });
}

bool TForm_loaddvd::Ask(const QWidget* owner)
{
    // Cleared first because the dialog is reused: an earlier OK must not count when this run ends
    // another way.
    accepted_ = false;
    CentreOn(owner);
    exec();
    return accepted_;
}

// Moves the box only. The setting changes and LoadDvdTipChanged goes out when OK is pressed, so
// the options dialog can call this without a signal coming back.
void TForm_loaddvd::SetDontShowAgain(bool on) { dontShow_->setChecked(on); }

TForm_loaddvdprogress::TForm_loaddvdprogress(QWidget* parent) : TSkinWindow(parent, QSize(352, 151), true)
{
    setObjectName("TForm_loaddvdprogress");
    setModal(false);
    SetPanelTitle("Loading DVD");
    SetBackground(skin::pictureOr("dlg_dvdprogress.png", size(), {}));
    label_ = new QLabel("Add:", this);
    label_->setGeometry(11, 40, 331, 22);
    label_->setStyleSheet(
        QString("color: %1; font-size: 12px; background: transparent;").arg(skin::panelText().name()));
    bar_ = new QProgressBar(this);
    // Three pixels more than the strip above and below: y 77 and height 16 against 80 and 10. The
    // bar covers the strip, so ShowStrip has to hide it.
    bar_->setGeometry(StripRect().adjusted(0, -3, 0, 3));
    bar_->setTextVisible(false);
    bar_->setStyleSheet(QString("QProgressBar { background: rgb(22,23,26); border: 1px solid rgb(70,75,86); }"
                                "QProgressBar::chunk { background: %1; }")
                            .arg(skin::accent().name()));

    stop_ = new TVelButton(this);
    stop_->setAccessibleName(QStringLiteral("Cancel"));
    stop_->SetPicture(
        skin::pictureOr("btn_cancel.png", QSize(82 * 4, 25), skin::buttonStrip(QSize(82, 25), "Cancel", false)));
    stop_->move(135, 113);
    close_ = new TVelButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->SetPicture(skin::pictureOr("btn_close.png", QSize(38 * 4, 17), skin::closeStrip()));
    close_->move(width() - 38, 2);
    connect(stop_, &TVelButton::OnClick, this, &TForm_loaddvdprogress::stop);
    connect(close_, &TVelButton::OnClick, this, &TForm_loaddvdprogress::stop);

    const QString path = QString::fromStdString(programFile("LoadDVD.gif"));
    if (QFileInfo(path).isFile()) {
        movie_ = new QMovie(path, QByteArray(), this);
        movie_->setCacheMode(QMovie::CacheAll);
        if (!movie_->isValid()) {
            delete movie_;
            movie_ = nullptr;
        }
    }
    // The movie is never started; this timer steps it, ten frames a second, whatever delays the
    // file holds.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (movie_)
            movie_->jumpToNextFrame();
        update(StripRect());
    });
}

void TForm_loaddvdprogress::ShowFor(const QWidget* owner)
{
    cancelled_ = false;
    label_->setText("Add:");
    ShowStrip(false);
    CentreOn(owner);
    show();
    raise();
}

void TForm_loaddvdprogress::SetText(const QString& text) { label_->setText(text); }

void TForm_loaddvdprogress::SetBar(int maximum, int value)
{
    // The range goes first, since QProgressBar ignores a value outside it: with a maximum of 10, a
    // value of 15 out of 20 would be lost.
    bar_->setMaximum(maximum);
    bar_->setValue(value);
}

void TForm_loaddvdprogress::ShowStrip(bool on)
{
    stripShown_ = on;
    bar_->setVisible(!on);
    if (on)
        timer_.start();
    else
        timer_.stop();
    update(StripRect());
}

void TForm_loaddvdprogress::stop()
{
    // Set before the signal, so a slot asking Cancelled() already sees true; it stays set until
    // the next ShowFor.
    cancelled_ = true;
    ShowStrip(false);
    emit CancelPressed();
    close();
}

void TForm_loaddvdprogress::paintEvent(QPaintEvent* event)
{
    TSkinWindow::paintEvent(event);
    if (!stripShown_)
        return;
    QPainter painter(this);
    // The base class has painted the background, so the strip goes on top. The frame is null when
    // the animation is absent or unreadable, which gives a plain band; a real one is stretched to
    // 331 by 10 pixels.
    const QImage frame = movie_ ? movie_->currentImage() : QImage();
    if (frame.isNull())
        painter.fillRect(StripRect(), QColor(44, 47, 55));
    else
        painter.drawImage(StripRect(), frame);
}

} // namespace brindle
