// Renders the main window with tasks made from the given files to a PNG, under the offscreen
// platform, for looking at the window without a desktop.
//   brindle-screenshot out.png [--demo] [--scroll N] [--hover X,Y] [--menu menu.png]
//                      [--picker] [--settings] [--options [PAGE]] [--program-folder DIR] [files...]
// --demo gives the tasks the looks of a running batch: progress, a finished task, an edited
// one and a download in progress. --picker opens the profile picker panel; --settings and
// --options draw the settings or options dialog (on page PAGE, 1-5) over the window instead.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <QPainter>

#include "ProfilePicker.h"
#include "ProgramFolder.h"
#include "TBrindle.h"
#include "TForm_Set.h"
#include "TForm_option.h"
#include "TVelScrollBar.h"
#include "TaskListView.h"

using namespace brindle;

namespace {

// main() never enters the event loop, so posted events are delivered only when something pumps
// them. Several rounds are run because handling one event, such as a show, can post more.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Writes straight into the task fields, so the caller has to repaint the list afterwards. The
// count tests see only the tasks made from files, because the download is appended last.
void demo(TaskList& tasks)
{
    if (tasks.empty())
        return;
    TDVDItem& first = tasks.at(0);
    first.Progress = 46;
    first.StatusText = "Remaining time: 00:01:12";
    if (tasks.count() > 1) {
        tasks.at(1).Converted = true;
        tasks.at(1).Progress = 100;
    }
    if (tasks.count() > 2) {
        tasks.at(2).TrimStart = 500000;
        tasks.at(2).StatusText = "Waiting";
    }
    TaskPtr d = TaskList::newTask();
    d->Downloading = true;
    d->OutputBase = "Sailing lesson";
    d->SrcFormat = "mp4";
    d->PageUrl = "https://video.example/watch?v=sailing";
    // The download row borrows the first task's thumbnail, which is one reason an empty list
    // leaves early.
    d->Thumbnail = tasks.at(0).Thumbnail;
    d->setDownloadProgress(62, "Downloading...", "3.1 MB/s");
    tasks.append(d);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform while QApplication is constructed, so the default must be in the
    // environment before that. A value the caller has already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr,
                     "usage: brindle-screenshot out.png [--demo] [--scroll N] [--hover X,Y] [--menu menu.png] "
                     "[--program-folder DIR] [files...]\n");
        return 2;
    }
    const QString out = args.takeFirst();
    QString folder = QStringLiteral(BRINDLE_PROGRAM_DIR), menuOut;
    bool demoLook = false, picker = false, settingsDialog = false;
    int optionsPage = 0;
    int scroll = 0;
    QPoint hover(-1, -1);
    std::vector<std::string> files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--demo")
            demoLook = true;
        else if (args[i] == "--scroll" && i + 1 < args.size())
            scroll = args[++i].toInt();
        else if (args[i] == "--hover" && i + 1 < args.size()) {
            // Anything but exactly two parts leaves hover at (-1,-1), which the x() >= 0 test
            // further down reads as no hover.
            const QStringList xy = args[++i].split(',');
            if (xy.size() == 2)
                hover = QPoint(xy[0].toInt(), xy[1].toInt());
        } else if (args[i] == "--menu" && i + 1 < args.size())
            menuOut = args[++i];
        else if (args[i] == "--picker")
            picker = true;
        else if (args[i] == "--settings")
            settingsDialog = true;
        else if (args[i] == "--options") {
            // The page number is optional: "--options 3 a.mp4" opens page 3 and keeps a.mp4 as a
            // file, while "--options a.mp4" converts to 0, stays on page 1 and leaves the name for
            // the next round.
            optionsPage = 1;
            if (i + 1 < args.size() && args[i + 1].toInt() > 0)
                optionsPage = args[++i].toInt();
        } else if (args[i] == "--program-folder" && i + 1 < args.size())
            folder = args[++i];
        else
            files.push_back(std::filesystem::absolute(args[i].toStdString()).string());
    }
    // Set before the window exists, so whatever is looked up in the program folder during creation
    // comes from the chosen one.
    setProgramFolder(folder.toStdString());

    TBrindle window;
    if (StartupFailure f = window.create(); f != StartupFailure::None) {
        std::fprintf(stderr, "brindle-screenshot: %s\n", startupMessage(f));
        return 1;
    }
    // The dialogs are created one by one here; the settings and options dialogs must exist before
    // the code below asks the window for them.
    window.createWaitWindow();
    window.createSettingsDialog();
    window.createNamePrompt();
    window.createOptionsDialog();
    window.show();
    settle();
    if (!files.empty())
        window.adder()->addFiles(files);
    // Runs after the files are added, since it only dresses up tasks that are already in the list.
    if (demoLook)
        demo(window.tasks());
    window.repaintTasks();
    window.scrollBar()->SetPosition(scroll);
    if (hover.x() >= 0) {
        // The highlight is advanced by direct calls instead of waiting for a timer, as settle()
        // gives timers hardly any time to fire.
        window.listView()->handleMove(hover);
        for (int i = 0; i < 12; ++i)
            window.listView()->highlightTick();
    }
    settle();
    if (picker) {
        window.picker()->Open();
        // The opening animation is brought to its end in the same way, by calling its steps
        // directly, so the shot shows the open panel.
        window.picker()->FinishGrowing();
        for (int i = 0; i < 80; ++i)
            window.picker()->AniTick();
        settle();
    }
    QImage shot = window.grab().toImage();
    // A dialog is drawn where it would stand, centred on the window.
    QWidget* dialog = nullptr;
    // With both switches given, the settings dialog wins. Pages count from 1 on the command line
    // and from 0 in ShowPage(), so "--options 2" passes 1.
    if (settingsDialog)
        dialog = window.settingsDialog();
    else if (optionsPage > 0) {
        window.optionsDialog()->ShowPage(optionsPage - 1);
        dialog = window.optionsDialog();
    }
    if (dialog) {
        // show() returns at once, where a modal call would block here. The dialog is grabbed into
        // its own image and hidden before it is composed onto the shot.
        dialog->show();
        settle();
        const QImage d = dialog->grab().toImage();
        dialog->hide();
        QPainter p(&shot);
        // Dims the whole window picture with black at 90 of 255, about 35 percent. This must come
        // before the clip is set, or only the dialog's own area would darken.
        p.fillRect(shot.rect(), QColor(0, 0, 0, 90));
        const QPoint at((shot.width() - d.width()) / 2, (shot.height() - d.height()) / 2);
        // grab() delivers the full rectangle, so a shaped dialog is clipped to its mask, moved to
        // where the dialog is drawn. An empty mask means an unshaped dialog, and the whole
        // rectangle is used.
        QRegion outline = dialog->mask().isEmpty() ? QRegion(d.rect()) : dialog->mask();
        p.setClipRegion(outline.translated(at));
        p.drawImage(at, d);
    }
    // No format is passed, so Qt chooses it from the suffix of the output name.
    if (!shot.save(out)) {
        std::fprintf(stderr, "brindle-screenshot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    // The last task is made current before the menu is prepared; with --demo on a list that had
    // files, that is the download. The menu gets a picture of its own because a popup is not part
    // of the window's grab.
    if (!menuOut.isEmpty() && !window.tasks().empty()) {
        window.tasks().setCurrentIndex(window.tasks().count() - 1);
        window.listView()->prepareContextMenu();
        QMenu* menu = window.listView()->contextMenu();
        // popup() returns immediately, unlike exec(), which leaves the menu open to be grabbed.
        menu->popup(QPoint(100, 100));
        settle();
        menu->grab().save(menuOut);
        menu->hide();
    }
    window.close();
    return 0;
}
