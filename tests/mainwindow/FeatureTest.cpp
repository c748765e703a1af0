// The main window's features as a user meets them: adding files, drops, the empty list's cards.
#include <gtest/gtest.h>

#include <fstream>

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include "AddFilesFeature.h"
#include "MainWindowTest.h"
#include "TBrindle.h"

using namespace brindle;
using namespace mwtest;

namespace {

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

} // namespace
