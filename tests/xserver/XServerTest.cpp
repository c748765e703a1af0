// The main window on a real X server under a window manager (tests/xserver/with-x-server.sh):
// where the server puts its menus and dialogs, and drops from another program. Positions are
// the server's own, read with xdotool, never Qt's belief about them.
#include <gtest/gtest.h>

#include <fstream>

#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QTimer>

#include "MainWindowTest.h"
#include "TBrindle.h"

using namespace brindle;
using namespace mwtest;

void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << ", " << p.y() << ")"; }
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
}

namespace {

// Runs xdotool to its end while this program's event loop goes on (a drag needs our answers).
QString xdo(const QStringList& args)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    p.start(QStringLiteral("xdotool"), args);
    if (p.waitForStarted(5000) && p.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Where the server shows a window (its client area, in root coordinates).
QRect serverGeometry(WId id)
{
    QRect r;
    for (const QString& line : xdo({"getwindowgeometry", "--shell", QString::number(id)}).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            r.moveLeft(value.toInt());
        else if (line.startsWith("Y="))
            r.moveTop(value.toInt());
        else if (line.startsWith("WIDTH="))
            r.setWidth(value.toInt());
        else if (line.startsWith("HEIGHT="))
            r.setHeight(value.toInt());
    }
    return r;
}
QRect serverGeometry(const QWidget* w) { return serverGeometry(w->winId()); }

void clickAt(QPoint p, int button = 1)
{
    xdo({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    xdo({"click", QString::number(button)});
}

struct XWindow : AppUser {
    ProgramFolderScope folder;
    TBrindle w;
    XWindow()
    {
        EXPECT_EQ(w.create(), StartupFailure::None);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        // The window manager has had its say once the server's place holds still.
        QRect last;
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(50);
            const QRect now = serverGeometry(&w);
            if (now == last)
                break;
            last = now;
        }
    }
    // A point of a child, on the server.
    QPoint at(const QWidget* child, QPoint inside) const
    {
        return serverGeometry(&w).topLeft() + child->mapTo(&w, inside);
    }
};

} // namespace

TEST(OnTheServer, MenusOpenUnderTheirArrowsAndDialogsCentreOnTheWindowFromTheFirstStart)
{
    XWindow x;
    TBrindle& w = x.w;
    const QRect main = serverGeometry(&w);
    ASSERT_FALSE(main.topLeft().isNull()) << "the window manager placed nothing";
    // What Qt believes is where the window is.
    EXPECT_EQ(w.geometry(), main);

    struct Case {
        TVelButton* button;
        QMenu* menu;
        QPoint under; // where the menu's corner belongs, in the button
    };
    TVelButton* dvdArrow = w.findChild<TVelButton*>("select_Button");
    TVelButton* downloadsArrow = w.findChild<TVelButton*>("videofile_button");
    ASSERT_TRUE(dvdArrow && downloadsArrow);
    for (const Case& c : {Case{dvdArrow, w.dvdSourceMenu(), QPoint(0, dvdArrow->height())},
                          Case{downloadsArrow, w.downloadsMenu(), QPoint(0, downloadsArrow->height())},
                          Case{w.topButton(TBrindle::Menu), w.mainMenu(), QPoint(0, 20)}}) {
        clickAt(x.at(c.button, QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.menu->isVisible(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(serverGeometry(c.menu).topLeft(), x.at(c.button, c.under)) << c.button->objectName().toStdString();
        c.menu->hide();
    }

    // The row's menu opens at the pointer.
    w.tasks().append(fileTask("row"));
    w.hideEmptyListPicture();
    w.repaintTasks();
    const QPoint row = x.at(w.listView(), QPoint(300, 40));
    clickAt(row, 3);
    QMenu* rowMenu = w.listView()->contextMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowMenu->isVisible(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(serverGeometry(rowMenu).topLeft(), row);
    rowMenu->hide();

    // A message centres on the main window.
    QRect shown;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget(); }, 5000));
        QWidget* dialog = QApplication::activeModalWidget();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(100);
        shown = serverGeometry(dialog);
        dialog->close();
    });
    w.showMessage("centred");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE((shown.center() - main.center()).manhattanLength(), 2);
}

TEST(OnTheServer, FilesAndFoldersDraggedFromAnotherProgramLand)
{
    XWindow x;
    TBrindle& w = x.w;
    testsupport::TempDir dir;
    const std::string clip = testsupport::makeClip("x_drop.mp4");
    std::filesystem::create_directory(dir.path() / "folder");
    const std::string inFolder = testsupport::makeClip("x_drop_folder.mp4");
    ASSERT_FALSE(clip.empty() || inFolder.empty());
    std::filesystem::copy_file(inFolder, dir.path() / "folder" / "inside.mp4");
    std::ofstream(dir.path() / "folder" / "notes.txt") << "not a video";

    QProcess source; // killed on the way out
    source.start(QStringLiteral(BRINDLE_DRAG_SOURCE),
                 {QString::fromStdString(clip), QString::fromStdString((dir.path() / "folder").string())});
    ASSERT_TRUE(source.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.canReadLine(); }, 10000));
    const WId sourceId = source.readLine().trimmed().toULongLong();
    QTest::qWait(300); // mapped and placed
    const QPoint from = serverGeometry(sourceId).center();
    const QPoint to = x.at(w.listView(), QPoint(300, 200));
    ASSERT_FALSE(serverGeometry(&w).contains(from)) << "the source lies under the window";

    xdo({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y())});
    xdo({"mousedown", "1"});
    // Over the top bar first, as a real drag comes in, then on to the list in steps.
    const QPoint edge = x.at(&w, QPoint(300, 10));
    for (int i = 1; i <= 10; ++i) {
        const QPoint p = from + (edge - from) * i / 10;
        xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
        QTest::qWait(30);
    }
    for (int i = 1; i <= 10; ++i) {
        const QPoint p = edge + (to - edge) * i / 10;
        xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
        QTest::qWait(30);
    }
    xdo({"mouseup", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.canReadLine(); }, 10000));
    EXPECT_EQ(source.readLine().trimmed().toStdString(), "copy");

    ASSERT_TRUE(QTest::qWaitFor([&] { return w.tasks().count() == 2; }, 20000)) << w.tasks().count();
    EXPECT_EQ(w.tasks().at(0).SourcePath, clip);
    EXPECT_EQ(w.tasks().at(1).SourcePath, (dir.path() / "folder" / "inside.mp4").string());
    source.kill();
    source.waitForFinished(5000);
}
