/*
 * Declares the drawing functions behind the program's pictures; nearly all take a few options and
 * return a finished QImage by value, so a caller only has to store or save the result. The two
 * loading animations return their frames in playing order as a vector. Strip functions are built
 * from the single-picture functions declared here, so the two stay alike.
 */
#pragma once
#include <vector>

#include <QImage>
#include <QPainterPath>
#include <QString>

// The drawing of each picture; the table in Artwork.cpp names them with files and sizes.
namespace brindle::art::pieces {

// splash() and loadFrames() use this path as a clip, so gradients painted over a rounded shape
// stop at its corners.
QPainterPath roundedPath(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl);

// Main window
QImage mainBackground();
QImage emptyList();
// The kinds exclude one another: a row that is both current and downloading has its own value.
enum class RowKind { Normal, Current, Download, CurrentDownload };
QImage row(RowKind kind);
QImage rowMask();
QImage checkBox(bool ticked);
QImage playOverlay();
QImage playOverlayMask();
QImage removeButton();
QImage rowToolStrip(const QString& iconName);
QImage doneStrip();
QImage rowIcon(const QString& iconName);
QImage progressConvert();
QImage progressDownload();
QImage musicThumb();
QImage dvdThumb();
QImage downloadsRow(bool selected);

// Buttons and strips
QImage topBarStrip(const QString& iconName, bool danger);
QImage sourceButton(const QString& iconName, const QString& label, int w, qreal tl, qreal tr, qreal br, qreal bl);
QImage arrowButton(int w, int h);
QImage formatButton();
QImage squareIconButton(const QString& iconName, int size);
QImage bigButton(const QString& iconName, const QString& label, bool danger);
QImage browseButton();
QImage openFolderButton();
QImage dialogButton(const QString& label, bool primary);
QImage closeButton();
QImage switchStrip();
QImage darkCheck(bool ticked);
QImage scrollArrow(bool up);
QImage scrollTrack(int h);
QImage scrollThumb();
QImage pageButton(const QString& label);
QImage comboArrow(bool enabled);
QImage darkRadio(bool on);

// Profiles
QImage categoryIcon(int category);
QImage categoryIconStrip();
QImage profileBak();
// Accepts any number by clamping it to 0..13, so -1 gives the first name and 20 the last.
QString categoryIconName(int category);

// Player, editor and menus
QImage menuIcon(const QString& iconName);
QImage menuIconStrip();
// The width and height are those of one state's cell, while the disc keeps a fixed diameter of 40
// or 32.
QImage transportButton(const QString& iconName, int w, int h, bool primary);
QImage toolButton(const QString& iconName);
QImage titleButton(const QString& iconName, bool danger);
QImage playerTitle();
QImage playerPlaceholder();
QImage playerBarBackground();
QImage playerBarEnd();
QImage resizeGrip();
QImage volumeTrack();
QImage volumeFill();
QImage volumeKnob();
QImage playerIcon(const QString& iconName);

// Windows
QImage dialogBackground(int w, int h, const QString& title);
QImage aboutBackground();
QImage splash();
QImage helpTile(const QString& iconName, const QString& label);
std::vector<QImage> loadFrames();
std::vector<QImage> loadDvdFrames();

} // namespace brindle::art::pieces
