/*
 * Downloads a list of addresses from the terminal and turns the finished ones into ordinary tasks.
 * The addresses are analysed one after another, with the event loop turned by hand, and a started
 * download goes on while the next address is analysed. Two small classes take the place of the
 * windows that the analysis and the download list report to. Rows stay in a private list until the
 * download list is empty, and only the completed ones are then appended to the caller's list.
 */
#include "CliDownload.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <unistd.h>

#include <iostream>

#include "CookieJar.h"
#include "DownloadNames.h"
#include "DownloadSettings.h"
#include "ImageBitmap.h"
#include "LinkAnalysis.h"
#include "TDownloadThread.h"
#include "Settings.h"
#include "WebRelay.h"

namespace brindle::cli {

namespace {

using namespace download;

// Each line-break character becomes one space, so "\r\n" leaves two; a message of several lines
// then stays on one terminal line.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The link window's controls as terminal lines.
class TerminalAnalysis : public AnalysisView {
public:
    explicit TerminalAnalysis(int quality) : quality_(quality) {}
    // Collected as well as printed, because downloadAll() takes a message during the analysis as
    // the sign that the address failed.
    std::vector<std::string> messages;
    bool closed = false;

    void showMessage(const std::string& text) override
    {
        messages.push_back(text);
        std::cerr << "brindle-cli: " << oneLine(text) << "\n";
    }
    void setStatus(int, const std::string&) override {}
    void setStatusText(const std::string&) override {}
    void setAnalyseEnabled(bool) override {}
    void setDownloadEnabled(bool) override {}
    // The index offered by the analysis is ignored: the arrow marks the quality from the command
    // line, and no row has it when that number is past the end.
    void showQualities(const std::vector<std::string>& labels, int) override
    {
        for (size_t i = 0; i < labels.size(); ++i)
            std::cerr << "  " << i << "\t" << labels[i] << (static_cast<int>(i) == quality_ ? "  <-" : "") << "\n";
    }
    void hideQualities() override {}
    int selectedQuality() override { return quality_; }
    bool loadThumbnail(const std::string& path) override
    {
        // The old picture is replaced even when loading fails, so a task cannot get the thumbnail
        // of the previous address.
        thumb_ = QImage(QString::fromStdString(path));
        if (!thumb_.isNull())
            thumb_ = thumb_.scaled(130, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return !thumb_.isNull();
    }
    Bitmap taskThumbnail(bool loaded) override
    {
        if (loaded && !thumb_.isNull())
            return toBitmap(thumb_);
        // The plain picture has the same 130 by 100 size as a scaled thumbnail.
        QImage blank(130, 100, QImage::Format_RGB32);
        blank.fill(QColor(28, 29, 34));
        return toBitmap(blank);
    }
    void closeWindow() override { closed = true; }

private:
    int quality_;
    QImage thumb_;
};

// Finished downloads become tasks with the chosen profile; progress goes to the terminal.
class TerminalHost : public DownloadHost {
public:
    TerminalHost(const TaskList& tasks, const FileTaskContext& context)
        : tasks_(tasks), context_(context), tty_(::isatty(1))
    {}
    void repaintTasks() override { draw(false); }
    FileTaskContext fileTaskContext() override
    {
        // The count comes from the list of downloading rows, not from the caller's task list.
        FileTaskContext c = context_;
        c.tasksInList = tasks_.count();
        return c;
    }
    void draw(bool last)
    {
        for (const TaskPtr& t : tasks_.tasks()) {
            const TDVDItem::DownloadSnapshot d = t->downloadProgress();
            std::string& shown = shown_[t.get()];
            // Output that is not a terminal gets a line when the ten-percent step changes, not for
            // every update: 34 and 36 are both step 3, and 40 is step 4 and is written. A new task
            // starts from step 0.
            const int step = d.percent / 10;
            const std::string line = "[download " + std::to_string(d.percent) + "%] " + d.state + "  " + d.status +
                "  " + t->OutputBase + (t->Downloading ? "." + t->SrcFormat : "");
            if (line == shown)
                continue;
            if (tty_) {
                // The carriage return goes back to the line's start and the escape sequence clears
                // to its end, so a shorter text leaves nothing of a longer one. All rows share
                // this one line.
                std::cout << "\r\x1b[K" << line << std::flush;
            } else if (last || step != steps_[t.get()]) {
                std::cout << line << "\n" << std::flush;
            }
            steps_[t.get()] = step;
            shown = line;
        }
        if (last && tty_)
            std::cout << "\n";
    }

private:
    const TaskList& tasks_;
    FileTaskContext context_;
    bool tty_;
    std::map<const TDVDItem*, std::string> shown_;
    std::map<const TDVDItem*, int> steps_;
};

void turn(int ms)
{
    // processEvents() returns early when nothing is pending, so the short sleep keeps the waiting
    // loops from using a whole processor core.
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    QThread::msleep(2);
}

} // namespace

DownloadOutcome downloadAll(const std::vector<std::string>& addresses, int quality, TaskList& tasks, Settings& settings,
                            const FileTaskContext& context, const std::function<bool()>& stopRequested)
{
    DownloadOutcome out;
    // One jar serves both the relay and the download list. Locals are destroyed in reverse order,
    // so the jar, rows and host must be declared before the list that uses them.
    CookieJar jar;
    TaskList downloading; // rows while they download; ready ones move to `tasks`
    TerminalHost host(downloading, context);
    DownloadList list(host, &jar);
    WebRelay relay(&jar);
    TerminalAnalysis view(quality);
    LinkAnalysis analysis(relay, view, serviceHosts(settings));
    analysis.setDirectExtensions(sourceExtensions());
    relay.setDocumentComplete([&] { analysis.documentComplete(); });

    for (const std::string& address : addresses) {
        // Addresses not reached before a stop count neither as ready nor as failed.
        if (stopRequested())
            break;
        std::cerr << "Analysing " << address << "\n";
        // The view is shared by all addresses, so what the last one left must be cleared before
        // the next analysis.
        view.messages.clear();
        view.closed = false;
        analysis.analyse(address);
        while (analysis.busy() && !stopRequested())
            turn(20);
        if (analysis.qualities().empty() || !view.messages.empty()) {
            ++out.failed;
            continue;
        }
        // The index can only be checked now that the offer is known: with three qualities 0 to 2
        // are valid, and 3 counts the address as failed.
        if (quality >= static_cast<int>(analysis.qualities().size())) {
            std::cerr << "brindle-cli: " << address << " offers qualities 0 to " << analysis.qualities().size() - 1
                      << ", not " << quality << "\n";
            ++out.failed;
            continue;
        }
        // Max Tasks: wait for a free place rather than refuse.
        while (list.count() >= maxDownloads(settings) && !stopRequested())
            turn(50);
        const LinkAnalysis::DownloadContext c{&downloading, &list, maxDownloads(settings)};
        if (!analysis.download(c))
            ++out.failed;
    }
    while (list.count() > 0) {
        // A stop does not leave the loop. The list must empty first, because it works with the
        // host and jar that end with this function.
        if (stopRequested())
            list.stopAll();
        turn(50);
    }
    host.draw(true);
    for (const TaskPtr& t : downloading.tasks()) {
        // A row still marked as downloading after the list has emptied did not finish.
        if (t->Downloading) {
            std::cerr << "brindle-cli: " << t->PageUrl << ": " << (stopRequested() ? "stopped" : t->DownloadState)
                      << "\n";
            ++out.failed;
            continue;
        }
        // The count is read before the append, so each ready download is named with a count one
        // higher than the one before.
        t->OutputBase = outputBaseName(t->SourcePath, tasks.count());
        t->OutputName = t->OutputBase;
        tasks.append(t);
        ++out.ready;
    }
    return out;
}

} // namespace brindle::cli
