/*
 * Exercises the message dialog TForm_Tips, first through its static helpers for splitting text and
 * choosing a button layout, then by showing it. ShowMessage returns once the dialog has been
 * answered, so a ModalGuard is set up beforehand, and its callback inspects the open dialog and
 * then answers it. The helper answerWith wraps this sequence and hands back both what was shown
 * and the answer. Some tests send several messages through one dialog, because its layout and
 * check box state carry over from call to call.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include "Merge.h"
#include "Runner.h"

#include "TForm_Tips.h"
#include "TVelButton.h"
#include "WindowsTest.h"

using brindle::TForm_Tips;
using windowstest::ModalGuard;

namespace {

// The expected list has one entry more than the text has carriage returns, so empty text still
// gives one empty line and a trailing break adds an empty last line.
struct SplitCase {
    const char* text;
    QStringList lines;
};

TEST(TipsText, SplitsAtEveryCarriageReturn)
{
    const SplitCase cases[] = {
        {"", {""}},
        {"One line only", {"One line only"}},
        {"First\rSecond", {"First", "Second"}},
        {"Ends with a break\r", {"Ends with a break", ""}},
        {"\r\r", {"", "", ""}},
        {"a\r\rb", {"a", "", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TForm_Tips::SplitLines(QString::fromUtf8(c.text)), c.lines) << c.text;
}

// Mode 0 has OK alone at x = 270; modes 1 and 2 move it to 206, with Cancel at 306, and mode 2
// adds the check box. Modes 3 and -1 give an empty result.
TEST(TipsLayout, ButtonsByMode)
{
    struct Case {
        int mode;
        bool ok;
        int okX;
        bool cancel;
        int cancelX;
        bool check;
    };
    const Case cases[] = {
        {0, true, 270, false, 306, false}, {1, true, 206, true, 306, false}, {2, true, 206, true, 306, true}};
    for (const auto& c : cases) {
        const auto layout = TForm_Tips::LayoutForMode(c.mode);
        // An empty layout must end the test here, because the checks below dereference it.
        ASSERT_TRUE(layout) << c.mode;
        EXPECT_EQ(layout->okVisible, c.ok) << c.mode;
        EXPECT_EQ(layout->okX, c.okX) << c.mode;
        EXPECT_EQ(layout->cancelVisible, c.cancel) << c.mode;
        // The position of a hidden Cancel does not matter, so the 306 in the mode 0 row is not
        // compared.
        if (c.cancel) {
            EXPECT_EQ(layout->cancelX, c.cancelX) << c.mode;
        }
        EXPECT_EQ(layout->checkVisible, c.check) << c.mode;
    }
    EXPECT_FALSE(TForm_Tips::LayoutForMode(3));
    EXPECT_FALSE(TForm_Tips::LayoutForMode(-1));
}

class TipsDialog : public ::testing::Test {
protected:
    // Qt needs a QApplication before any widget is constructed; SetUp runs before the test body
    // creates its dialog.
    void SetUp() override { windowstest::app(); }
    windowstest::ProgramFolderScope folder;
};

// What the dialog showed while it was up, and how it was answered.
struct Seen {
    bool ok = false, cancel = false, check = false;
    // -1 matches none of the expected button positions, so a callback that never ran shows up as a
    // failure.
    int okX = -1, cancelX = -1;
    QStringList lines;
};

// Shows one message and answers it from inside the modal call. The pick function returns the
// widget to click, or null to press Escape instead. It runs while the dialog is open, so a test
// can also use it to read or change the dialog before the answer is given.
Seen answerWith(TForm_Tips& tips, const QString& text, int mode, std::function<QWidget*(TForm_Tips&)> pick,
                TForm_Tips::Answer* answer)
{
    Seen seen;
    // The guard has to exist before ShowMessage is called, since that call does not return until
    // something answers the dialog. Visibility is read in the callback because the buttons are on
    // screen only while the dialog is.
    ModalGuard guard([&] {
        seen.ok = tips.OkButton()->isVisible();
        seen.cancel = tips.CancelButton()->isVisible();
        seen.check = tips.CheckBox()->isVisible();
        seen.okX = tips.OkButton()->x();
        seen.cancelX = tips.CancelButton()->x();
        seen.lines = tips.ShownLines();
        // The state above is recorded before pick runs, so clicks made by pick itself do not show
        // up in it.
        if (QWidget* target = pick(tips))
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::keyClick(&tips, Qt::Key_Escape);
    });
    *answer = tips.ShowMessage(text, mode);
    EXPECT_FALSE(guard.fired());
    return seen;
}

TEST_F(TipsDialog, EachModeShowsItsButtonsAndAnswers)
{
    // One dialog serves all eight cases, so each mode must also undo what the previous one showed,
    // such as the Cancel button when mode 0 follows another mode.
    TForm_Tips tips;
    EXPECT_EQ(tips.size(), QSize(400, 200));
    EXPECT_TRUE(tips.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(tips.windowFlags() & Qt::FramelessWindowHint);

    auto ok = [](TForm_Tips& t) -> QWidget* { return t.OkButton(); };
    auto cancel = [](TForm_Tips& t) -> QWidget* { return t.CancelButton(); };
    auto closeButton = [](TForm_Tips& t) -> QWidget* { return t.CloseButton(); };
    // A null target makes answerWith press Escape, which must count as declined.
    auto escape = [](TForm_Tips&) -> QWidget* { return nullptr; };
    struct Case {
        int mode;
        std::function<QWidget*(TForm_Tips&)> pick;
        bool confirmed;
    };
    const Case cases[] = {
        {0, ok, true},      {0, closeButton, false}, {0, escape, false}, {1, ok, true},
        {1, cancel, false}, {1, closeButton, false}, {2, ok, true},      {2, cancel, false},
    };
    for (const auto& c : cases) {
        TForm_Tips::Answer answer;
        const Seen seen = answerWith(tips, "Question\rSecond line", c.mode, c.pick, &answer);
        EXPECT_EQ(answer.confirmed, c.confirmed) << "mode " << c.mode;
        EXPECT_EQ(tips.LastResult(), c.confirmed ? TForm_Tips::Result::Confirmed : TForm_Tips::Result::Declined);
        // The table holds modes 0 to 2 only, which all have a layout, so the result can be
        // dereferenced unchecked.
        const auto layout = *TForm_Tips::LayoutForMode(c.mode);
        EXPECT_TRUE(seen.ok);
        EXPECT_EQ(seen.okX, layout.okX) << "mode " << c.mode;
        EXPECT_EQ(seen.cancel, layout.cancelVisible) << "mode " << c.mode;
        if (layout.cancelVisible) {
            EXPECT_EQ(seen.cancelX, 306);
        }
        EXPECT_EQ(seen.check, layout.checkVisible) << "mode " << c.mode;
        EXPECT_EQ(seen.lines, (QStringList{"Question", "Second line"}));
    }
}

TEST_F(TipsDialog, UnknownModeKeepsTheLastLayout)
{
    TForm_Tips tips;
    TForm_Tips::Answer answer;
    // This first message puts the mode 2 layout in place; mode 7 has none of its own, so the
    // checks below expect to find Cancel, the check box and OK at 206 again.
    answerWith(
        tips, "x", 2, [](TForm_Tips& t) -> QWidget* { return t.OkButton(); }, &answer);
    const Seen seen = answerWith(
        tips, "y", 7, [](TForm_Tips& t) -> QWidget* { return t.CancelButton(); }, &answer);
    EXPECT_TRUE(seen.cancel);
    EXPECT_TRUE(seen.check);
    EXPECT_EQ(seen.okX, 206);
    EXPECT_FALSE(answer.confirmed);
}

TEST_F(TipsDialog, CheckBoxStartsTickedAndKeepsTheUsersChoice)
{
    TForm_Tips tips;
    EXPECT_EQ(tips.CheckBox()->text(), QString("I would like to delete source video file."));
    EXPECT_TRUE(tips.DeleteSourceChecked());

    TForm_Tips::Answer answer;
    // The user clears the box, then confirms.
    answerWith(
        tips, "Delete?", 2,
        [](TForm_Tips& t) -> QWidget* {
            // The box is cleared while the dialog is open; answerWith then clicks the returned OK
            // button, so the answer must carry the new state.
            QTest::mouseClick(t.CheckBox(), Qt::LeftButton, {}, QPoint(8, 10));
            return t.OkButton();
        },
        &answer);
    EXPECT_TRUE(answer.confirmed);
    EXPECT_FALSE(answer.deleteSource);

    // Other messages in between do not touch it; the next mode-2 question shows it cleared.
    answerWith(
        tips, "Unrelated", 0, [](TForm_Tips& t) -> QWidget* { return t.OkButton(); }, &answer);
    // Starts as true so that the check below fails if the box is never read.
    bool shownTicked = true;
    answerWith(
        tips, "Delete again?", 2,
        [&](TForm_Tips& t) -> QWidget* {
            shownTicked = t.CheckBox()->isChecked();
            return t.CancelButton();
        },
        &answer);
    EXPECT_FALSE(shownTicked);
    EXPECT_FALSE(answer.confirmed);
    EXPECT_FALSE(answer.deleteSource);
}

TEST_F(TipsDialog, CentredOnItsMainWindow)
{
    QWidget main;
    main.setGeometry(101, 77, 950, 599);
    main.show();
    TForm_Tips tips(&main);
    QPoint at;
    TForm_Tips::Answer answer;
    answerWith(
        tips, "Hello", 0,
        [&](TForm_Tips& t) -> QWidget* {
            at = t.pos();
            return t.OkButton();
        },
        &answer);
    // Half the dialog's 400 x 200 size is taken off the main window's centre. With integer
    // division this is 101 + 475 - 200 = 376 and 77 + 299 - 100 = 276.
    EXPECT_EQ(at, QPoint(101 + 950 / 2 - 200, 77 + 599 / 2 - 100));
}

// The program's longest texts fit without a scroll bar, the buttons stay below them at the bottom
// right, and a short text keeps the dialog's own size.
TEST_F(TipsDialog, GrowsToFitTheProgramsTexts)
{
    const QString outputError = QStringLiteral(
        "Cannot do convert, Error: Cannot create the output file "
        "'/home/someone/Videos/Holiday 2026/converted for the phone/clip_Output_1.mp4': No such file or directory");
    struct Case {
        QString text;
        int mode;
        bool grows;
    };
    // The short text comes last on purpose: the same dialog has grown for the three before it and
    // must return to 400 x 200.
    const Case cases[] = {
        {QString::fromLatin1(brindle::conversion::MergeTipText), 0, true},
        {QString::fromLatin1(brindle::conversion::MergeFolderErrorText), 0, true},
        {outputError, 1, true},
        {QStringLiteral("Cancel conversion?"), 1, false},
    };
    QWidget main;
    main.setGeometry(0, 0, 950, 599);
    main.show();
    TForm_Tips tips(&main);
    for (const auto& c : cases) {
        QSize size;
        // The starting values are the failing ones, so a callback that never ran cannot pass. The
        // default QSize is -1 x -1, whose area of 1 fails the growth check too.
        bool scrolls = true, buttonsBelow = false, inside = false;
        ModalGuard guard([&] {
            size = tips.size();
            // A scroll bar maximum of 0 means the whole text fits in the visible area.
            scrolls = tips.TextArea()->verticalScrollBar()->maximum() > 0;
            const QRect text = tips.TextArea()->geometry();
            const QRect ok = tips.OkButton()->geometry();
            // QRect's right() and bottom() name the last pixel inside the rectangle, so in a 400
            // wide dialog a button may reach 399 and still pass.
            buttonsBelow = ok.top() > text.bottom() && ok.right() < size.width() && ok.bottom() < size.height();
            inside = tips.screen()->availableGeometry().contains(tips.frameGeometry());
            QTest::mouseClick(tips.OkButton(), Qt::LeftButton, {}, QPoint(5, 5));
        });
        tips.ShowMessage(c.text, c.mode);
        EXPECT_FALSE(scrolls) << c.text.toStdString();
        EXPECT_TRUE(buttonsBelow) << c.text.toStdString();
        EXPECT_TRUE(inside) << c.text.toStdString();
        // Comparing areas accepts growth in width, height or both, as long as the result exceeds
        // 80000.
        if (c.grows)
            EXPECT_GT(size.height() * size.width(), 400 * 200) << c.text.toStdString();
        else
            EXPECT_EQ(size, QSize(400, 200));
    }
}

} // namespace
