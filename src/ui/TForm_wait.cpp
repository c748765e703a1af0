/*
 * Plays an animation in a non-modal window. Showing the window starts the movie and a repaint
 * timer, hiding it halts both, and each paint draws whatever frame the movie has reached. Movie
 * and timer both depend on the event loop, so the picture moves only while events are processed.
 */
#include "TForm_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMovie>
#include <QPainter>

#include "ProgramFolder.h"
#include "SkinPainter.h"

namespace brindle {

TForm_wait::TForm_wait(QWidget* parent) : TSkinWindow(parent, QSize(352, 92), true)
{
    setWindowOpacity(230.0 / 255.0);
    setModal(false);
    SetPanelTitle("Please wait");
    SetBackground(skin::pictureOr("dlg_wait.png", size(), {}));

    const QString path = QString::fromStdString(programFile("Load.gif"));
    movie_ = new QMovie(this);
    movie_->setFileName(path);
    movie_->setCacheMode(QMovie::CacheAll);
    if (!QFileInfo(path).isFile() || !movie_->isValid()) {
        reportApplicationError(
            QString("Cannot open file \"%1\". %2")
                .arg(QDir::toNativeSeparators(path),
                     QFileInfo(path).isFile() ? "The file is not a picture." : "The file does not exist."));
        // A null movie_ tells the other methods that there is no animation, so the unusable object
        // is deleted here and not kept.
        delete movie_;
        movie_ = nullptr;
    } else {
        // Decodes the first frame so that currentImage() has a picture before start() is called.
        movie_->jumpToFrame(0);
    }

    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { update(AnimationRect()); });
}

TForm_wait::~TForm_wait() = default;

bool TForm_wait::AnimationLoaded() const { return movie_ != nullptr; }

void TForm_wait::ShowWait()
{
    QCoreApplication::processEvents();
    if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr; main && main->isVisible())
        CentreOn(main);
    show();
    raise();
}

void TForm_wait::showEvent(QShowEvent* event)
{
    TSkinWindow::showEvent(event);
    // start() resumes a movie that hideEvent paused, so a second showing goes on from the frame
    // where the first stopped.
    if (movie_)
        movie_->start();
    timer_.start();
}

void TForm_wait::hideEvent(QHideEvent* event)
{
    timer_.stop();
    if (movie_)
        movie_->setPaused(true);
    TSkinWindow::hideEvent(event);
}

void TForm_wait::paintEvent(QPaintEvent* event)
{
    TSkinWindow::paintEvent(event);
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(skin::mutedText());
    painter.drawText(QRect(11, 26, 331, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     "Working on it, this may take a moment...");
    if (!movie_)
        painter.fillRect(AnimationRect(), QColor(44, 47, 55));
    if (movie_) {
        const QImage frame = movie_->currentImage();
        if (!frame.isNull())
            painter.drawImage(AnimationRect(), frame);
    }
}

} // namespace brindle
