/*
 * Drives the small windows with simulated mouse and key input and checks their size, position and
 * answers. The two outline tests call plain geometry functions; the rest share a fixture.
 * UrlCatcher stands in for the desktop's browser, so a click on a link or tile leaves a recorded
 * address and opens nothing. Because that class has Q_OBJECT inside a .cpp file, the generated
 * .moc file must be included at the end.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include <set>

#include "SkinWindow.h"
#include "TForm_about.h"
#include "TForm_help.h"
#include "TForm_saveof.h"
#include "TForm_wait.h"
#include "TVelButton.h"
#include "WindowsTest.h"

using windowstest::ModalGuard;

namespace {

// Catches what the windows hand to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        // Qt finds the handler by its name at run time, so open must remain a slot with this
        // spelling. Both schemes go to the same list.
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("http", this, "open");
    }
    ~UrlCatcher() override
    {
        // The handlers are registered for the whole process, so they are taken back with the
        // object and do not reach into later tests.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// Each test gets a fresh folder. One test writes Load.gif into its own, and the next relies on
// finding none.
class SmallWindows : public ::testing::Test {
protected:
    void SetUp() override { windowstest::app(); }
    windowstest::ProgramFolderScope folder;
};

TEST(Outline, RoundedCornersOnTheWindowsOwnSize)
{
    // Pixels run from 0 to 399 across and 0 to 199 down. The points (5, 5) and (394, 194) mirror
    // each other and limit how deep the rounding may cut.
    const QRegion outline = brindle::roundedOutline(QSize(400, 200));
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(399, 0)));
    EXPECT_FALSE(outline.contains(QPoint(0, 199)));
    // Only the corners are cut: the edges and the far corner's neighbours stay.
    for (const QPoint p :
         {QPoint(200, 0), QPoint(0, 100), QPoint(399, 100), QPoint(200, 199), QPoint(5, 5), QPoint(394, 194)})
        EXPECT_TRUE(outline.contains(p)) << p.x() << "," << p.y();
}

TEST(Outline, CentringUsesIntegerHalves)
{
    // Each size is halved separately and cut: 950 gives 475 and 351 gives 175, so x is 10 + 475 -
    // 175 = 310. Halving the difference, 599 / 2 = 299, would give 309. The second case ends at
    // (-200, -50), so negative positions are not pulled back to the screen.
    EXPECT_EQ(brindle::centredPosition(QRect(10, 20, 950, 599), QSize(351, 91)), QPoint(10 + 475 - 175, 20 + 299 - 45));
    EXPECT_EQ(brindle::centredPosition(QRect(-50, 0, 101, 101), QSize(400, 200)), QPoint(-50 + 50 - 200, 50 - 100));
}

TEST_F(SmallWindows, DraggingTheBackgroundMovesTheWindowButNotWithTheRightButton)
{
    brindle::TSkinWindow window(nullptr, QSize(300, 150), true);
    window.move(100, 100);
    window.show();
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Mapped anew for each event, from wherever the window stands at that moment.
        const QPoint global = window.mapToGlobal(local);
        QMouseEvent e(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&window, &e);
    };
    struct Case {
        Qt::MouseButton button;
        bool moves;
    };
    for (const Case c : {Case{Qt::LeftButton, true}, Case{Qt::MiddleButton, true}, Case{Qt::RightButton, false}}) {
        // Read again in each round, because the drags before it have already moved the window.
        const QPoint start = window.pos();
        send(QEvent::MouseButtonPress, QPoint(50, 50), c.button, c.button);
        // A move event names no button of its own; the one held down is found only in the buttons
        // set. From (50, 50) to (80, 70) the window should follow by (30, 20).
        send(QEvent::MouseMove, QPoint(80, 70), Qt::NoButton, c.button);
        // The window has moved by now, so the same local point lies elsewhere on the screen. The
        // release must not be taken for another step of the drag.
        send(QEvent::MouseButtonRelease, QPoint(80, 70), c.button, Qt::NoButton);
        EXPECT_EQ(window.pos(), c.moves ? start + QPoint(30, 20) : start) << int(c.button);
    }
}

TEST_F(SmallWindows, WaitWindowAnimatesWhileShown)
{
    // Has to be written before the window is built, since AnimationLoaded() is asked before it is
    // ever shown.
    ASSERT_TRUE(windowstest::writeTinyGif(folder.file("Load.gif")));
    QWidget main;
    main.setGeometry(40, 30, 950, 599);
    main.show();
    brindle::TForm_wait wait(&main);
    EXPECT_EQ(wait.size(), QSize(352, 92));
    EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    // The tolerance leaves room for an opacity stored in steps of 1/255, about 0.004.
    EXPECT_NEAR(wait.windowOpacity(), 230.0 / 255.0, 0.005);
    EXPECT_TRUE(wait.AnimationLoaded());
    EXPECT_FALSE(wait.FrameTimer().isActive());

    wait.ShowWait();
    EXPECT_TRUE(wait.isVisible());
    EXPECT_FALSE(wait.isModal());
    // Centred on the main window with halves of 352 and 92: x is 40 + 475 - 176 = 339 and y is 30
    // + 299 - 46 = 283.
    EXPECT_EQ(wait.pos(), QPoint(40 + 475 - 176, 30 + 299 - 46));
    EXPECT_TRUE(wait.FrameTimer().isActive());
    EXPECT_EQ(wait.FrameTimer().interval(), 100);
    // The animation's frame is drawn into its strip.
    const QImage shot = wait.grab().toImage();
    // Red or blue are both accepted, so the check does not depend on which frame is showing when
    // the picture is taken.
    const QColor drawn = shot.pixelColor(brindle::TForm_wait::AnimationRect().center());
    EXPECT_TRUE(drawn == QColor(255, 0, 0) || drawn == QColor(0, 0, 255)) << drawn.name().toStdString();

    wait.close();
    EXPECT_FALSE(wait.FrameTimer().isActive());
}

TEST_F(SmallWindows, WaitWindowWithoutItsAnimationReportsAndGoesOn)
{
    QStringList reported;
    // Set before the window exists, so that a report made during its construction is caught too.
    brindle::setApplicationErrorHandler([&](const QString& text) { reported << text; });
    {
        brindle::TForm_wait wait;
        EXPECT_FALSE(wait.AnimationLoaded());
        wait.ShowWait();
        EXPECT_TRUE(wait.isVisible());
        wait.close();
    }
    // The handler refers to the local list reported, so it is removed before that list goes. The
    // window is already destroyed by then, and exactly one report is expected for its whole life.
    brindle::setApplicationErrorHandler({});
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("Load.gif")) << reported[0].toStdString();
}

TEST_F(SmallWindows, NamePromptSelectsTheProposedNameAndAnswers)
{
    QWidget owner;
    owner.setGeometry(200, 100, 600, 500);
    owner.show();
    brindle::TForm_saveof prompt(&owner);
    EXPECT_EQ(prompt.size(), QSize(400, 180));

    QString selected;
    QPoint at;
    // Prepared before AskName(), which blocks until the prompt closes. The selection is read first
    // because typing replaces it; that is also why the text ends up as just "My phone".
    ModalGuard typed([&] {
        selected = prompt.Edit()->selectedText();
        at = prompt.pos();
        QTest::keyClicks(prompt.Edit(), "My phone");
        QTest::mouseClick(prompt.OkButton(), Qt::LeftButton, {}, QPoint(4, 4));
    });
    EXPECT_TRUE(prompt.AskName("iPod Video 320x240", &owner));
    EXPECT_EQ(selected, QString("iPod Video 320x240"));
    // Half the owner's 600x500 less half the prompt's 400x180, from the owner's corner: (300,
    // 260).
    EXPECT_EQ(at, QPoint(200 + 300 - 200, 100 + 250 - 90));
    EXPECT_EQ(prompt.Edit()->text(), QString("My phone"));
    EXPECT_EQ(prompt.LastResult(), brindle::TForm_saveof::Result::OK);

    ModalGuard cancelled([&] { QTest::mouseClick(prompt.CancelButton(), Qt::LeftButton, {}, QPoint(4, 4)); });
    EXPECT_FALSE(prompt.AskName("Other", &owner));
    EXPECT_EQ(prompt.LastResult(), brindle::TForm_saveof::Result::Cancel);
}

TEST_F(SmallWindows, HelpTilesOpenTheirPages)
{
    UrlCatcher urls;
    brindle::TForm_help help(nullptr, "https://help.example.com/");
    EXPECT_EQ(help.size(), QSize(700, 450));
    EXPECT_EQ(help.windowTitle(), QString("Help Center"));
    const char* paths[] = {"/brindle/convert-video.html", "/brindle/download-video.html", "/brindle/rip-dvd.html",
                           "/brindle/play.html",          "/brindle/edit-video.html",     "/brindle/find-devices.html",
                           "/support-ticket.html"};
    ASSERT_EQ(help.Tiles().size(), 7u);
    // Collects the distinct y positions, so its size is the number of rows: seven tiles have to
    // stand in two.
    std::set<int> rows;
    for (int i = 0; i < 7; ++i) {
        brindle::TVelButton* tile = help.Tiles()[static_cast<size_t>(i)];
        EXPECT_EQ(tile->size(), QSize(101, 101));
        rows.insert(tile->y());
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(50, 50));
    }
    EXPECT_EQ(rows.size(), 2u);
    // Checked before the loop indexes the list. The tiles were clicked in order, so the addresses
    // must come in the order of paths, with a single slash between host and path.
    ASSERT_EQ(urls.opened.size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(urls.opened[i], QString("https://help.example.com") + paths[i]);
}

TEST_F(SmallWindows, AboutShowsTheVersionAndOpensItsLink)
{
    UrlCatcher urls;
    brindle::TForm_about about(nullptr, "https://www.example.com/brindle/");
    EXPECT_EQ(about.size(), QSize(500, 350));
    EXPECT_EQ(about.windowTitle(), QString("About"));
    QLabel* version = about.VersionLabel();
    EXPECT_EQ(version->text(), QString("4.71"));
    EXPECT_EQ(version->pos(), QPoint(424, 59));
    EXPECT_TRUE(version->font().bold());
    EXPECT_EQ(version->font().pixelSize(), 20);

    QLabel* link = about.LinkLabel();
    EXPECT_EQ(link->text(), QString("https://www.example.com/brindle/"));
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    about.show();
    // Taken after show(), which may itself place the window. A press on the link must open the
    // address and not start dragging the window by its background.
    const QPoint before = about.pos();
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(urls.opened, QStringList{"https://www.example.com/brindle/"});
    EXPECT_EQ(about.pos(), before);
}

} // namespace

#include "SmallWindowsTest.moc"
