/*
 * Gives small borderless windows their look and movement, along with the picture loading, centring
 * and error reporting around them. A window gets its flags, size and mask in the constructor, is
 * centred just before it runs modally, and paints either its background picture or a drawn panel.
 * A press on the background is offered to the window manager first; if that is refused, the press,
 * move and release handlers drag the window by a stored offset. Error reports go through one
 * process-wide handler slot.
 */
#include "SkinWindow.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "ProgramFolder.h"
#include "SkinPainter.h"

namespace brindle {

namespace {
std::function<void(const QString&)>& errorHandler()
{
    // Built at the first call, so the slot is ready even for a caller that runs during static
    // initialisation.
    static std::function<void(const QString&)> handler;
    return handler;
}
} // namespace

QPixmap skinPicture(const QString& name)
{
    const QString path = QString::fromStdString((programFolder() / "Skin").string()) + "/" + name;
    QPixmap picture;
    if (!picture.load(path))
        return {};
    return picture;
}

void reportApplicationError(const QString& text)
{
    if (errorHandler()) {
        errorHandler()(text);
        return;
    }
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), text);
}

// Installing an empty function brings the message box back, since the slot is tested before each
// report.
void setApplicationErrorHandler(std::function<void(const QString&)> handler) { errorHandler() = std::move(handler); }

QRegion roundedOutline(const QSize& size)
{
    // A rounded rectangle of (w + 1) x (h + 1) whose right and bottom edges lie outside the
    // window, so the window keeps its full size and only the corners are cut.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width() + 1, size.height() + 1), 4.5, 4.5);
    // The curve is flattened and rounded to whole pixels, because a region cannot hold partly
    // covered ones.
    return QRegion(path.toFillPolygon().toPolygon());
}

QPoint centredPosition(const QRect& main, const QSize& own)
{
    // The result may lie outside main: with main at left 0 and 300 wide, an own width of 400 gives
    // 0 + 150 - 200 = -50.
    return {main.left() + main.width() / 2 - own.width() / 2, main.top() + main.height() / 2 - own.height() / 2};
}

namespace {
class CentreOnShow : public QObject {
public:
    // The filter is a child of the window it watches, so it is deleted with it.
    CentreOnShow(QWidget* window, const QWidget* main) : QObject(window), main_(main) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && main_ && main_->window()->isVisible()) {
            auto* window = static_cast<QWidget*>(watched);
            window->move(centredPosition(main_->window()->frameGeometry(), window->frameGeometry().size()));
        }
        return false;
    }

private:
    // Becomes null when the main window is destroyed; a later show is then simply not centred.
    QPointer<const QWidget> main_;
};
} // namespace

void centreOnShow(QWidget* window, const QWidget* main) { window->installEventFilter(new CentreOnShow(window, main)); }

TSkinWindow::TSkinWindow(QWidget* parent, const QSize& clientSize, bool stayOnTop) : QDialog(parent)
{
    Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setFixedSize(clientSize);
    setMask(roundedOutline(clientSize));
}

void TSkinWindow::SetBackground(const QPixmap& picture)
{
    background_ = picture;
    update();
}

void TSkinWindow::CentreOn(const QWidget* main)
{
    if (main && main->isVisible()) {
        move(centredPosition(main->window()->geometry(), size()));
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(centredPosition(screen->geometry(), size()));
}

int TSkinWindow::ShowModalCentred()
{
    CentreOn(parentWidget() ? parentWidget()->window() : nullptr);
    return exec();
}

void TSkinWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!background_.isNull())
        painter.drawPixmap(0, 0, background_);
    else
        paintPlainBackground(painter);
}

void TSkinWindow::paintPlainBackground(QPainter& painter) { skin::paintPanel(painter, rect(), panelTitle_); }

void TSkinWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The mask does not follow the size by itself; without this a grown window would stay cut to
    // its old outline.
    setMask(roundedOutline(size()));
}

void TSkinWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The window manager moves the window when it can; otherwise it follows the mouse here.
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        return;
    dragging_ = true;
    // A press at (350, 220) on a window at (300, 200) stores (50, 20); a move to (360, 225) then
    // puts the window at (310, 205).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TSkinWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
    else
        QDialog::mouseMoveEvent(event);
}

void TSkinWindow::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace brindle
