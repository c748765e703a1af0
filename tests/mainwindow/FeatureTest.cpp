// The main window's features as a user meets them: adding files, drops, the empty list's cards.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QToolTip>
#include <QMimeData>
#include <QUrl>

#include "AddFilesFeature.h"
#include "Desktop.h"
#include "OutputFolderBox.h"
#include "TForm_help.h"
#include "TForm_option.h"
#include "ProfileSummary.h"
#include "TVelButton.h"
#include "Runner.h"
#include "TForm_Tips.h"
#include "MainWindowTest.h"
#include "TBrindle.h"

using namespace brindle;
using namespace mwtest;

namespace {

// A created main window in its own program folder, the desktop's programs replaced by a log.
struct Rig : AppUser {
    ProgramFolderScope folder;
    std::unique_ptr<TBrindle> window;
    std::vector<std::string> opened;

    Rig()
    {
        window = std::make_unique<TBrindle>();
        TBrindle::Desktop d;
        d.openUrl = [this](const std::string& u) { opened.push_back("url " + u); };
        d.openMail = [this](const std::string& a) { opened.push_back("mail " + a); };
        d.openFolder = [this](const std::string& f) { opened.push_back("folder " + f); };
        d.revealFile = [this](const std::string& f) { opened.push_back("reveal " + f); };
        window->setDesktop(std::move(d));
        created = window->create() == StartupFailure::None;
        window->createMessageDialog();
        window->show();
        window->settings().setOutputDir(folder.path().string());
    }
    TBrindle& w() { return *window; }
    bool created = false;
};

// Watches the message dialogs that come up modally: notes each text; `answer` says whether to
// leave it open (nullopt) or press OK (true) or Cancel (false).
struct MessageWatch {
    std::vector<std::string> texts;
    std::function<std::optional<bool>(const std::string&)> answer;
    QTimer timer;
    MessageWatch()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* tips = qobject_cast<TForm_Tips*>(QApplication::activeModalWidget());
            if (!tips || !tips->isVisible())
                return;
            const std::string text = tips->Text().toStdString();
            if (texts.empty() || texts.back() != text || tips != last)
                texts.push_back(text);
            last = tips;
            if (const std::optional<bool> a = answer(text))
                QTest::mouseClick(*a ? tips->OkButton() : tips->CancelButton(), Qt::LeftButton, {}, QPoint(5, 5));
        });
        timer.start();
    }
    const TForm_Tips* last = nullptr;
};

TEST(AddFilesDialog, OpensOnAllSupportedFiles)
{
    AppUser user;
    const std::vector<FileFilter>& filters = addFileFilters();
    ASSERT_EQ(filters.at(DefaultFileFilter).caption.rfind("All Supported Files  ", 0), 0u);
    // Every opening starts there again, whatever the previous one was left on.
    for (int opening = 0; opening < 2; ++opening) {
        std::unique_ptr<QFileDialog> dialog = AddFilesFeature::makeFileDialog(nullptr, filters, DefaultFileFilter);
        EXPECT_TRUE(dialog->selectedNameFilter().startsWith(QStringLiteral("All Supported Files ... (")))
            << dialog->selectedNameFilter().left(40).toStdString();
        dialog->selectNameFilter(dialog->nameFilters().first());
    }
    // The files people add first are listed under it.
    const QString all = AddFilesFeature::nameFilters(filters).at(DefaultFileFilter);
    for (const char* pattern : {"*.mp4", "*.MKV", "*.mov", "*.mp3", "*.avi"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(pattern))) << pattern;
}

// A file manager may offer a drop as a move; taking it so would have the originals removed.
TEST(MainWindowDrop, FilesAreTakenAsACopyNeverAsAMove)
{
    AppUser user;
    ProgramFolderScope folder;
    const std::string file = folder.file("dropped.mp4");
    std::ofstream(file) << "x";
    TBrindle w;
    w.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    struct Case {
        Qt::DropActions offered;
        Qt::KeyboardModifiers keys; // shift makes a move the proposed action
        bool accepted;
        Qt::DropAction taken;
    };
    const Case cases[] = {
        {Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, true, Qt::CopyAction},
        {Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, true, Qt::CopyAction},
        {Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, true, Qt::LinkAction},
        {Qt::MoveAction, Qt::NoModifier, false, Qt::IgnoreAction},
    };
    const QPointF inList(300, 250);
    for (const Case& c : cases) {
        QDragEnterEvent enter(inList.toPoint(), c.offered, &mime, Qt::LeftButton, c.keys);
        enter.setDropAction(enter.proposedAction());
        enter.ignore();
        QCoreApplication::sendEvent(&w, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << int(c.offered);
        if (c.accepted) {
            EXPECT_EQ(enter.dropAction(), c.taken) << int(c.offered);
        }

        QDropEvent drop(inList, c.offered, &mime, Qt::LeftButton, c.keys);
        drop.setDropAction(drop.proposedAction());
        drop.ignore();
        QCoreApplication::sendEvent(&w, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted) << int(c.offered);
        if (c.accepted) {
            EXPECT_EQ(drop.dropAction(), c.taken) << int(c.offered);
        }
    }
}

// A missing output folder is made; one that cannot be made is named once, and nothing runs.
TEST(MainWindowRun, MissingOutputFolderIsMadeOrNamedOnce)
{
    Rig rig;
    ASSERT_TRUE(rig.created);
    TBrindle& w = rig.w();
    const std::string clip = testsupport::makeClip("mw_outdir.mp4");
    ASSERT_FALSE(clip.empty());
    const std::string blocker = rig.folder.file("a_file");
    std::ofstream(blocker) << "x";
    struct Case {
        std::string folder;
        bool made;
    };
    const Case cases[] = {
        {rig.folder.file("not/yet/there"), true},
        {blocker + "/under_a_file", false},
    };
    for (const Case& c : cases) {
        w.clearAll();
        w.adder()->addFiles({clip});
        ASSERT_EQ(w.tasks().count(), 1);
        w.settings().setOutputDir(c.folder);
        MessageWatch watch;
        watch.answer = [](const std::string&) -> std::optional<bool> { return false; };
        QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(20, 20));
        WAIT_UNTIL(!w.converting(), 60000);
        EXPECT_EQ(std::filesystem::is_directory(c.folder), c.made) << c.folder;
        EXPECT_EQ(w.tasks().at(0).Converted, c.made) << c.folder;
        ASSERT_EQ(watch.texts.size(), 1u) << c.folder;
        if (c.made) {
            EXPECT_EQ(watch.texts[0].rfind("1 task has been finished.", 0), 0u);
        } else {
            EXPECT_NE(watch.texts[0].find(c.folder), std::string::npos) << watch.texts[0];
        }
    }
}

// Without a browser or file manager (the offscreen desktop has neither), each button that opens a
// page, mail or a folder says what it could not open.
TEST(MainWindowDesktop, WhatCannotBeOpenedIsNamed)
{
    AppUser user;
    ProgramFolderScope folder;
    TBrindle w; // the desktop's own programs
    ASSERT_EQ(w.create(), StartupFailure::None);
    w.createMessageDialog();
    w.createHelpCenter();
    w.show();
    w.settings().setOutputDir(folder.file("OutputVideo"));
    struct Case {
        std::function<void()> press;
        std::string expected;
    };
    const Case cases[] = {
        {[&] { QTest::mouseClick(w.topButton(TBrindle::Facebook), Qt::LeftButton, {}, QPoint(5, 5)); },
         cannotOpenPageText(w.vendor().facebook)},
        {[&] { w.mainMenuTriggered(TBrindle::SupportViaEmail); }, cannotOpenMailText(w.vendor().mail)},
        {[&] { QTest::mouseClick(w.outputFolder()->openButton(), Qt::LeftButton, {}, QPoint(5, 5)); },
         cannotOpenFolderText(folder.file("OutputVideo"))},
        {[&] { QTest::mouseClick(w.helpCenter()->Tiles().at(0), Qt::LeftButton, {}, QPoint(5, 5)); },
         cannotOpenPageText(w.helpCenter()->TopicAddress(0).toStdString())},
    };
    for (const Case& c : cases) {
        MessageWatch watch;
        watch.answer = [](const std::string&) -> std::optional<bool> { return true; };
        c.press();
        WAIT_UNTIL(!watch.texts.empty(), 5000);
        EXPECT_EQ(watch.texts, std::vector<std::string>{c.expected});
    }
}

// The empty list's cards are buttons: they light up under the mouse and do what the source row's
// buttons do, through the same signal those buttons' handlers listen to.
TEST(MainWindowEmptyList, CardsAreTheSourceRowsButtons)
{
    Rig rig;
    ASSERT_TRUE(rig.created);
    TBrindle& w = rig.w();
    int chooserCalls = 0;
    w.setFileChooser([&] {
        ++chooserCalls;
        return std::optional<std::vector<std::string>>();
    });
    TVelButton* const sources[] = {w.addVideoButton(), w.downloadVideoButton(), w.addDvdButton()};
    // The download card opens the link window; it is closed as soon as it shows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    for (int i = 0; i < TBrindle::EmptyListCards; ++i) {
        TVelButton* card = w.emptyListCard(i);
        ASSERT_TRUE(card->isVisible()) << i;
        int clicks = 0;
        const QMetaObject::Connection c = QObject::connect(sources[i], &TVelButton::OnClick, [&] { ++clicks; });
        QEnterEvent enter(QPointF(20, 20), card->mapTo(&w, QPointF(20, 20)), card->mapToGlobal(QPointF(20, 20)));
        QCoreApplication::sendEvent(card, &enter);
        for (int tick = 0; tick < 40 && card->shownFrame() != 1; ++tick)
            card->fadeTick();
        EXPECT_EQ(card->shownFrame(), 1) << i;
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(clicks, 1) << i;
        QObject::disconnect(c);
        // A disabled source button keeps its card from acting.
        sources[i]->setEnabled(false);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
        sources[i]->setEnabled(true);
    }
    EXPECT_EQ(chooserCalls, 1); // the add card opened the file dialog, once
}

// The window's smaller parts in its own dark colours: the profile bar, the tool tips, the gap
// before the open button, the sound-file dialog outside the options dialog's style.
TEST(MainWindowLook, PartsMatchTheDarkWindow)
{
    Rig rig;
    ASSERT_TRUE(rig.created);
    TBrindle& w = rig.w();
    auto dark = [](QColor c) { return c.lightness() < 80; };
    const QImage bar = w.profileBar()->grab().toImage();
    EXPECT_TRUE(dark(bar.pixelColor(bar.width() / 2, bar.height() / 2)))
        << bar.pixelColor(bar.width() / 2, bar.height() / 2).name().toStdString();
    EXPECT_TRUE(dark(QToolTip::palette().color(QPalette::ToolTipBase)));
    EXPECT_FALSE(dark(QToolTip::palette().color(QPalette::ToolTipText)));

    // The output-folder field drawn on the window ends before the open button starts.
    const QImage window = w.grab().toImage();
    const int openLeft = w.outputFolder()->openButton()->x();
    const QColor background = window.pixelColor(99, 577), gap = window.pixelColor(openLeft - 2, 577);
    EXPECT_NE(window.pixelColor(300, 577), background);
    EXPECT_EQ(gap, background) << "the field runs into the open button";

    w.createOptionsDialog();
    std::unique_ptr<QFileDialog> sound = w.optionsDialog()->MakeSoundFileDialog();
    for (QWidget* up = sound.get(); up; up = up->parentWidget())
        EXPECT_TRUE(up->styleSheet().isEmpty()) << up->metaObject()->className();
}

// The exit question asks about a conversion; when the batch ends under it, it goes and the end is
// reported as always.
TEST(MainWindowExit, QuestionIsWithdrawnWhenTheBatchEndsUnderIt)
{
    Rig rig;
    ASSERT_TRUE(rig.created);
    TBrindle& w = rig.w();
    const std::string clip = testsupport::makeClip("mw_exit_stale.mp4", "-c:v mpeg4 -c:a aac", 3.0);
    ASSERT_FALSE(clip.empty());
    w.adder()->addFiles({clip});
    ASSERT_EQ(w.tasks().count(), 1);
    QTest::mouseClick(w.runButton(), Qt::LeftButton, {}, QPoint(20, 20));
    WAIT_UNTIL(w.runner()->phase() == conversion::Runner::Phase::Running, 10000);

    MessageWatch watch;
    // The exit question is left open; the completion question is declined.
    watch.answer = [](const std::string& text) -> std::optional<bool> {
        if (text == TBrindle::ExitQuestion)
            return std::nullopt;
        return false;
    };
    w.exitClicked();
    ASSERT_FALSE(watch.texts.empty());
    EXPECT_EQ(watch.texts.front(), TBrindle::ExitQuestion);
    ASSERT_EQ(watch.texts.size(), 2u);
    EXPECT_EQ(watch.texts[1], "1 task has been finished.\rDo you want to open output folder?");
    EXPECT_FALSE(w.converting());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.messageDialog()->isVisible());
    EXPECT_TRUE(w.tasks().at(0).Converted);
}

} // namespace
