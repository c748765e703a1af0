/*
 * Checks the caption label and the clickable image as real widgets: text is cut to the width, an
 * opaque label is painted and read back, and mouse events are counted through signal spies.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ControlsTest.h"
#include "TVelLabel.h"

using namespace brindle;

TEST(TVelLabel, CutsALongCaptionWithAnEllipsisAndKeepsAShortOne)
{
    // Qt needs the application object before the first widget is constructed.
    controlstest::app();
    TVelLabel label;
    label.resize(80, 16);
    label.SetCaption(QStringLiteral("Short"));
    EXPECT_EQ(label.shownText(), QStringLiteral("Short"));
    label.SetCaption(QStringLiteral("A very long profile name that cannot fit"));
    const QString shown = label.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Measured with the label's own font, because the cut point depends on the fonts of the
    // machine.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), 80);

    // Opaque labels fill their rectangle with their colour.
    label.SetCaption(QString());
    label.SetTransparent(false);
    label.SetColor(QColor(22, 23, 26));
    EXPECT_EQ(controlstest::paintedAt(label, QPoint(40, 8)), QColor(22, 23, 26));
}

TEST(TVelImage, ReportsEnterLeaveAndClicks)
{
    controlstest::app();
    TVelImage image;
    QSignalSpy entered(&image, &TVelImage::OnMouseEnter);
    QSignalSpy left(&image, &TVelImage::OnMouseLeave);
    QSignalSpy clicks(&image, &TVelImage::OnClick);
    controlstest::sendEnter(image);
    controlstest::sendLeave(image);
    // One click is a press and a release, yet OnClick must fire once.
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(entered.count(), 1);
    EXPECT_EQ(left.count(), 1);
    EXPECT_EQ(clicks.count(), 1);
}
