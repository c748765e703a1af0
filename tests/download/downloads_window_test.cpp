// The downloads window and its list over a real download folder: what a scan lists and refuses,
// remove and clear with the delete-file box, the hand-over to the task list and the page address.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "DownloadFiles.h"
#include "DownloadFixture.h"
#include "DownloadNames.h"
#include "IniFile.h"
#include "TForm_downloadfile.h"
#include "TVelScrollBar.h"

using namespace brindle;
using namespace brindle::download;
namespace fs = std::filesystem;

namespace {

struct DownloadsWindowTest : ::testing::Test {
    testsupport::ProgramFolderScope folder;
    fs::path dir = downloadFolder();
    engine::TFFDecoder decoder;

    static void SetUpTestSuite()
    {
        testsupport::qtApp();
        ASSERT_TRUE(engine::engineLoad());
    }
    void SetUp() override { fs::create_directories(dir); }
    void put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
};

} // namespace

TEST_F(DownloadsWindowTest, ScanListsFinishedFilesAndReportsTheRest)
{
    DownloadFiles files(dir);
    EXPECT_EQ(files.scan(decoder).message, ""); // an empty folder
    DownloadFiles missing(dir / "nowhere");
    EXPECT_EQ(missing.scan(decoder).added, 0);

    put("a.mp4", dltest::clipBytes());
    put("clip.ini.mp4", dltest::clipBytes());
    put(".hidden.mp4", dltest::clipBytes());
    put("b.mp4.part", dltest::clipBytes().substr(0, 5000)); // still being written
    put("Download.ini", "[Download]\r\na.mp4=http://video.example/a\r\n");
    fs::create_directories(dir / "folder.mp4");
    put("bad00.mp4", "not a video");
    auto r = files.scan(decoder);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.message, "Recognizing file: 1\r\rbad00.mp4\r");
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.records()[0]->SourcePath, (dir / "a.mp4").string());
    EXPECT_EQ(files.records()[0]->SrcFormat, "MP4");
    EXPECT_EQ(files.pageUrl(0), "http://video.example/a");
    EXPECT_EQ(files.selected(), 0);

    // Listed files are not probed again; twelve unreadable ones are counted, nine named.
    fs::remove(dir / "bad00.mp4");
    for (int i = 1; i <= 12; ++i)
        put("bad" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mp4", "not a video");
    r = files.scan(decoder);
    EXPECT_EQ(r.added, 0);
    std::string expected = "Recognizing files (12):\r\r";
    for (int i = 1; i <= 9; ++i)
        expected += "bad0" + std::to_string(i) + ".mp4\r";
    EXPECT_EQ(r.message, expected + "......");
}

TEST_F(DownloadsWindowTest, RemoveClearAndHandOver)
{
    for (const char* n : {"a.mp4", "b.mp4", "c.mp4"})
        put(n, dltest::clipBytes());
    IniFile ini(downloadRecordsFile());
    ini.writeString(DownloadIniSection, "a.mp4", "http://video.example/a");
    ini.writeString(DownloadIniSection, "b.mp4", "http://video.example/b");
    DownloadFiles files(dir);
    files.scan(decoder);
    ASSERT_EQ(files.count(), 3);

    TaskList tasks;
    FileTaskContext context;
    context.tasksInList = 0;
    EXPECT_EQ(files.handOver(0, tasks, decoder, context), DownloadFiles::HandOver::Added);
    EXPECT_EQ(files.handOver(0, tasks, decoder, context), DownloadFiles::HandOver::AlreadyTask);
    ASSERT_EQ(tasks.count(), 1);
    EXPECT_EQ(tasks.at(0).OutputBase, "a_mp4_Output_1");
    EXPECT_EQ(tasks.at(0).StateText, "Ready");

    // Without the box: the row goes, the file stays and comes back at the next scan.
    files.remove(1, false, &tasks);
    EXPECT_TRUE(fs::exists(dir / "b.mp4"));
    EXPECT_EQ(files.count(), 2);
    files.scan(decoder);
    EXPECT_EQ(files.count(), 3);
    // With the box: the file, its key and its tasks go.
    files.remove(0, true, &tasks);
    EXPECT_FALSE(fs::exists(dir / "a.mp4"));
    EXPECT_FALSE(ini.readRaw(DownloadIniSection, "a.mp4"));
    EXPECT_EQ(ini.readString(DownloadIniSection, "b.mp4", ""), "http://video.example/b");
    EXPECT_EQ(tasks.count(), 0);
    files.clear(true, &tasks);
    EXPECT_EQ(files.count(), 0);
    EXPECT_EQ(files.selected(), -1);
    EXPECT_FALSE(fs::exists(dir / "b.mp4"));

    // A file gone since the scan is refused at the hand-over.
    put("d.mp4", dltest::clipBytes());
    files.scan(decoder);
    fs::remove(dir / "d.mp4");
    EXPECT_EQ(files.handOver(0, tasks, decoder, context), DownloadFiles::HandOver::Refused);
}

TEST_F(DownloadsWindowTest, WindowScansOnOpeningAndScrollsPastFiveRows)
{
    for (int i = 0; i < 5; ++i)
        put("f" + std::to_string(i) + ".mp4", dltest::clipBytes());
    TForm_downloadfile w(nullptr, dir);
    std::vector<std::string> messages;
    TForm_downloadfile::Hooks h;
    h.message = [&](const std::string& m, int, bool*) {
        messages.push_back(m);
        return true;
    };
    w.setHooks(h);
    w.show();
    ASSERT_TRUE(dltest::waitFor([&] { return w.files().count() == 5; }, 10000));
    EXPECT_TRUE(w.scanned());
    EXPECT_FALSE(w.scrollBar()->isVisible());
    EXPECT_EQ(w.hoverOpacity(), 80);
    EXPECT_EQ(w.files().selected(), 4);
    EXPECT_EQ(w.rowAt(5), 0);
    EXPECT_EQ(w.rowAt(5 + 85 * 4 + 10), 4);
    EXPECT_EQ(w.rowAt(5 + 85 * 5 + 10), -1);

    // Closing forgets the scan; the next opening adds what appeared meanwhile.
    w.reject();
    EXPECT_FALSE(w.scanned());
    put("f5.mp4", dltest::clipBytes());
    w.show();
    ASSERT_TRUE(dltest::waitFor([&] { return w.files().count() == 6; }, 10000));
    EXPECT_TRUE(w.scrollBar()->isVisible());
    EXPECT_TRUE(messages.empty());
    w.listArea()->grab().save(QString::fromStdString(folder.file("downloads.png")));
}

// A row as drawn: the file's name clear of its label, and nothing of the play symbol's box
// around the thumbnail (the card and the gap below it keep their own colours).
TEST_F(DownloadsWindowTest, ARowShowsTheNameAfterItsLabelAndNoBoxAroundTheThumbnail)
{
    put("a_rather_long_file_name.mp4", dltest::clipBytes());
    // The rendered pictures of the build: the row and the play symbol with its mask.
    std::error_code ec;
    fs::create_directory_symlink(fs::path(BRINDLE_PROGRAM_DIR) / "Skin", folder.dir().path() / "Skin", ec);
    ASSERT_TRUE(fs::exists(folder.dir().path() / "Skin" / "dl_row.png"));
    TForm_downloadfile w(nullptr, dir);
    w.show();
    ASSERT_TRUE(dltest::waitFor([&] { return w.files().count() == 1; }, 10000));
    const QImage img = w.listArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(img.height(), 100);

    // The card right of the thumbnail, below the text; and the gap under the card.
    const QRgb card = img.pixel(620, 82), gap = img.pixel(400, 89);
    for (const QPoint at : {QPoint(116, 82), QPoint(118, 60), QPoint(116, 40)})
        EXPECT_EQ(img.pixel(at), card) << at.x() << "," << at.y();
    for (const QPoint at : {QPoint(60, 89), QPoint(130, 89), QPoint(130, 100)})
        EXPECT_EQ(img.pixel(at), img.pixel(400, at.y())) << at.x() << "," << at.y();
    EXPECT_NE(card, gap);

    // Past the label's own width a blank run before the name's first ink.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    const QFontMetrics fm(f);
    const int labelEnd = 5 + 120 + fm.horizontalAdvance(QStringLiteral("File Name :"));
    auto inked = [&](int x) {
        for (int y = 10; y < 24; ++y)
            if (img.pixel(x, y) != card)
                return true;
        return false;
    };
    for (int x = labelEnd + 1; x < labelEnd + 3; ++x)
        EXPECT_FALSE(inked(x)) << "the name runs into its label at x " << x;
    bool name = false;
    for (int x = labelEnd + 3; x < labelEnd + 40 && !name; ++x)
        name = inked(x);
    EXPECT_TRUE(name);
}

TEST_F(DownloadsWindowTest, TheMouseDrivesEveryRowCommand)
{
    for (int i = 0; i < 6; ++i)
        put("m" + std::to_string(i) + ".mp4", dltest::clipBytes());
    IniFile(downloadRecordsFile()).writeString(DownloadIniSection, "m1.mp4", "http://video.example/m1");
    TaskList tasks;
    std::vector<std::string> calls;
    TForm_downloadfile w(nullptr, dir);
    TForm_downloadfile::Hooks h;
    h.message = [&](const std::string&, int mode, bool* del) {
        calls.push_back("message " + std::to_string(mode));
        if (del)
            *del = false; // the box cleared: the file stays
        return true;
    };
    h.revealFile = [&](const std::string& f) { calls.push_back("reveal " + fs::path(f).filename().string()); };
    h.preview = [&](const std::vector<TaskPtr>& list, int row, int64_t) {
        calls.push_back("preview " + fs::path(list[row]->SourcePath).filename().string());
    };
    h.tasks = &tasks;
    h.added = [&](TDVDItem& t) { calls.push_back("added " + fs::path(t.SourcePath).filename().string()); };
    w.setHooks(h);
    w.show();
    ASSERT_TRUE(dltest::waitFor([&] { return w.files().count() == 6; }, 10000));
    QWidget* list = w.listArea();
    auto press = [&](QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), list->mapToGlobal(QPointF(at)), b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &e);
    };
    auto moveTo = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), list->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(list, &e);
    };
    auto name = [&](int row) { return fs::path(w.files().records()[row]->SourcePath).filename().string(); };
    const int rowTop = 85; // the second row's top, without scrolling

    // Each place of a row, as the icons are drawn: the thumbnail plays, the arrow hands over,
    // the folder shows the file, the cross removes the row.
    struct Case {
        QPoint at;
        Qt::MouseButton button;
        std::string expected; // with %s for the row's file
    } cases[] = {
        {{60, rowTop + 45}, Qt::LeftButton, "preview %s"}, {{60, rowTop + 45}, Qt::RightButton, ""}, // only selects
        {{545, rowTop + 48}, Qt::LeftButton, "added %s"},  {{590, rowTop + 48}, Qt::LeftButton, "reveal %s"},
        {{300, rowTop + 48}, Qt::LeftButton, ""}, // the text: only selects
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        calls.clear();
        w.files().setSelected(0);
        press(c.at, c.button);
        EXPECT_EQ(w.files().selected(), 1);
        std::string expected = c.expected;
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, name(1));
        EXPECT_EQ(calls, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    }
    EXPECT_EQ(tasks.count(), 1);

    // Over the thumbnail the play picture fades in; away from it, it fades out again.
    moveTo({60, rowTop + 45});
    EXPECT_EQ(list->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(dltest::waitFor([&] { return w.hoverOpacity() == 255; }, 3000));
    moveTo({300, rowTop + 48});
    EXPECT_EQ(list->cursor().shape(), Qt::ArrowCursor);
    ASSERT_TRUE(dltest::waitFor([&] { return w.hoverOpacity() == 80; }, 3000));

    // A double click away from the icons plays the selected row.
    calls.clear();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(300, rowTop + 48),
                    list->mapToGlobal(QPointF(300, rowTop + 48)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &dbl);
    EXPECT_EQ(calls, std::vector<std::string>{"preview " + name(1)});

    // The wheel scrolls six rows; a press then finds the row under it, scrolled.
    QWheelEvent wheel(QPointF(300, 100), list->mapToGlobal(QPointF(300, 100)), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list, &wheel);
    const int s = w.scrollBar()->Position();
    EXPECT_EQ(s, 30);
    EXPECT_EQ(w.rowAt(rowTop + 5 - s), 1);

    // The cross on the last row asks with the delete box; cleared, the row goes and its file stays.
    calls.clear();
    const std::string last = name(5);
    press({638, 5 * 85 - s + 18});
    EXPECT_EQ(calls, std::vector<std::string>{"message 2"});
    EXPECT_EQ(w.files().count(), 5);
    EXPECT_TRUE(fs::exists(dir / last));
    EXPECT_EQ(w.files().selected(), 4); // the new last row
}
