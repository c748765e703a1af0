#pragma once
#include <initializer_list>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "QtTestSupport.h"

namespace controlstest {

inline QApplication& app() { return testsupport::qtApp(); }

// A member to put first in a fixture whose other members are widgets.
struct AppUser {
    AppUser() { app(); }
};

// The four frame colours of the test strips: normal, hover, pressed, disabled.
inline const std::vector<QColor>& frameColors()
{
    static const std::vector<QColor> colors{QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200),
                                            QColor(90, 90, 90)};
    return colors;
}

// A strip of four solid frames of w x h.
inline QPixmap solidStrip(int w, int h)
{
    QImage img(w * 4, h, QImage::Format_RGB32);
    for (int k = 0; k < 4; ++k) {
        QPainter p(&img);
        p.fillRect(k * w, 0, w, h, frameColors()[static_cast<size_t>(k)]);
    }
    return QPixmap::fromImage(img);
}

inline void sendEnter(QWidget& w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&w, &e);
}

inline void sendLeave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

// The colour the widget paints at a point, read back from a real paint.
inline QColor paintedAt(QWidget& w, QPoint at) { return w.grab().toImage().pixelColor(at); }

} // namespace controlstest
