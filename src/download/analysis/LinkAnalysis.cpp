/*
 * Finds the downloadable streams behind a link and starts the download of the chosen one.
 * analyse() either probes the link directly or opens a relay page; documentComplete() then
 * schedules runPage() or runYouTube(), which fill in the page's form, click and poll its links.
 * Results collect in qualities_ and streams_, which download() reads by the same selected index. A
 * run ends in finish(), in a failure that enables the analyse button again, or silently once the
 * port is closed. busy_ marks a run in progress, and steps depend on the port's waits to give the
 * page time.
 */
#include "LinkAnalysis.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DownloadNames.h"
#include "ProgramFolder.h"
#include "TDownloadThread.h"
#include "TaskList.h"

namespace brindle::download {

namespace fs = std::filesystem;

namespace {

std::string withoutLineBreaks(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

} // namespace

LinkAnalysis::LinkAnalysis(RelayPort& port, AnalysisView& view, ServiceHosts hosts, AnalysisTimings timings)
    : port_(port), view_(view), hosts_(std::move(hosts)), timings_(timings)
{}

void LinkAnalysis::progress(int p) { view_.setStatus(p, AnalyzingText); }

void LinkAnalysis::fail(int p)
{
    view_.setDownloadEnabled(false);
    view_.showMessage(NetworkErrorText);
    view_.setStatus(p, StopText);
    view_.setAnalyseEnabled(true);
    busy_ = false;
}

// Unlike fail(), this changes only the status text and leaves the percentage where it was.
void LinkAnalysis::noDocument()
{
    view_.setDownloadEnabled(false);
    view_.showMessage(NetworkErrorText);
    view_.setStatusText(StopText);
    view_.setAnalyseEnabled(true);
    busy_ = false;
}

void LinkAnalysis::finish()
{
    view_.setDownloadEnabled(true);
    view_.setAnalyseEnabled(true);
    view_.showQualities(qualities_, 0);
    view_.setStatus(100, FinishText);
    busy_ = false;
}

void LinkAnalysis::analyse(const std::string& address)
{
    qualities_.clear();
    streams_.clear();
    view_.setDownloadEnabled(false);
    view_.setAnalyseEnabled(false);
    view_.hideQualities();
    // Arms documentComplete() again: it acts on the first completion after this reset and ignores
    // the rest.
    documentCompleteCount_ = 0;
    thumbnailLoaded_ = false;
    title_.clear();
    direct_ = false;
    address_ = address;

    mode_ = analysisMode(address, hosts_);
    if (mode_ == AnalysisMode::None) {
        analyseDirect();
        return;
    }
    busy_ = true;
    progress(0);
    port_.navigate(relayPageUrl(mode_, hosts_));
}

// Not a page of the five services: a link that answers with a media type downloads as it is.
void LinkAnalysis::analyseDirect()
{
    const bool web = address_.rfind("http://", 0) == 0 || address_.rfind("https://", 0) == 0;
    if (web && address_.find_first_of(" \t\r\n") == std::string::npos) {
        busy_ = true;
        progress(0);
        const ProbeAnswer a = port_.probeHeaders(address_);
        // The port may have closed during the probe; the function then leaves without a message or
        // a result.
        if (port_.closed())
            return;
        // The address after redirects names the file better than the typed one, which serves only
        // when the probe gives no final address.
        const std::string name = directFileName(a.finalUrl.empty() ? address_ : a.finalUrl, a.contentDisposition);
        // An answer without a positive length is not accepted, as download() needs a size above
        // zero.
        if (a.ok && a.length > 0 && isDirectMedia(a.contentType, name, extensions_)) {
            const DirectName dn = directName(name);
            direct_ = true;
            title_ = dn.base;
            qualities_ = {dn.format + ", " + DirectLinkLabel};
            streams_ = {address_};
            finish();
            return;
        }
        // The probe found no media. With an error text the message carries it; otherwise control
        // falls through to the plain message below, shared with text that is no web address.
        busy_ = false;
        view_.setStatus(0, StopText);
        if (!a.error.empty()) {
            view_.showMessage(std::string(InvalidUrlText) + " (" + a.error + ")");
            view_.setAnalyseEnabled(true);
            return;
        }
    }
    view_.showMessage(InvalidUrlText);
    view_.setAnalyseEnabled(true);
}

void LinkAnalysis::documentComplete()
{
    // Clicks made later can load further documents, and a second completion must not start a
    // second run on the same page.
    if (documentCompleteCount_ != 0 || !busy_)
        return;
    documentCompleteCount_ = 1;
    if (mode_ == AnalysisMode::Page) {
        port_.schedule(timings_.ms(2000), [this] { runPage(); });
    } else if (mode_ == AnalysisMode::YouTube) {
        // The address is pasted right away, while the click waits for runYouTube(), nominally 3
        // seconds later.
        port_.schedule(timings_.ms(3000), [this] { runYouTube(); });
        port_.paste(address_);
    }
}

bool LinkAnalysis::loadThumbnailFrom(const std::string& url)
{
    const std::string bytes = port_.fetch(url);
    if (bytes.empty())
        return false;
    // The name is fixed, so each thumbnail overwrites the last. The inner block closes the stream
    // before the view opens the file.
    const fs::path file = temporaryFile("VideoTemp.dat");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    return view_.loadThumbnail(file.string());
}

void LinkAnalysis::runYouTube()
{
    if (port_.closed())
        return;
    if (!port_.hasDocument()) {
        noDocument();
        return;
    }
    progress(15);
    port_.clickFirstInput("submit");
    progress(30);
    port_.wait(timings_.ms(501 * 5));

    std::string info;
    // Up to 20 looks for the information link. After a miss the address is pasted and submitted
    // again, with nominal waits of 500 and 1005 ms, so the loop gives up after about 30 seconds. A
    // missing link list counts as a miss.
    for (int attempt = 0; attempt < 20 && info.empty(); ++attempt) {
        if (port_.closed())
            return;
        if (auto links = port_.links())
            for (const DomLink& l : *links)
                if (contains(l.href, hosts_.videoInfo)) {
                    info = l.href;
                    break;
                }
        if (!info.empty())
            break;
        port_.wait(timings_.ms(500));
        port_.paste(address_);
        port_.wait(timings_.ms(201 * 5));
        port_.clickFirstInput("submit");
    }
    if (port_.closed())
        return;
    if (info.empty()) {
        fail(0);
        return;
    }

    progress(40);
    const std::string answer = port_.fetch(info);
    if (port_.closed())
        return;
    if (answer.empty()) {
        fail(0);
        return;
    }
    port_.setTextAreaValues(withoutLineBreaks(answer));
    progress(50);

    bool accepted = false;
    // Two rounds at most. Each tries the button up to 10 times, then polls the links up to 30
    // times at 500 ms, about 15 seconds; polling goes ahead even if no button was found.
    for (int attempt = 0; attempt < 2 && !accepted; ++attempt) {
        for (int i = 0; i < 10; ++i) {
            if (port_.closed())
                return;
            if (port_.clickFirstInput("button"))
                break;
            port_.wait(timings_.ms(500));
        }
        port_.wait(timings_.ms(301 * 5));
        progress(60);
        qualities_.clear();
        streams_.clear();
        for (int i = 0; i < 30; ++i) {
            if (port_.closed())
                return;
            auto links = port_.links();
            // Without a link list this round is over, and the next one clicks again.
            if (!links)
                break;
            for (const DomLink& l : *links) {
                if (!contains(l.text, YouTubeLinkMarker))
                    continue;
                // A negative probe result drops the link. Label and address are added together,
                // which keeps both lists in step by index.
                if (port_.probeStream(l.href) >= 0) {
                    qualities_.push_back(youtubeLabel(l.text));
                    streams_.push_back(l.href);
                }
            }
            // One usable stream is enough to stop, but the loop above has by then gone through
            // every link of this poll.
            if (!streams_.empty()) {
                accepted = true;
                break;
            }
            port_.wait(timings_.ms(500));
        }
    }
    if (port_.closed())
        return;
    if (!accepted) {
        fail(100);
        return;
    }

    progress(80);
    // The page itself, from its scheme on: words pasted before the address are no part of it.
    const size_t from = std::min(address_.find("http://"), address_.find("https://"));
    const std::vector<std::string> lines =
        splitLines(port_.fetch(from == std::string::npos ? address_ : address_.substr(from)));
    const std::string thumb = firstOpenGraphValue(lines, OgImageMarker);
    if (port_.closed())
        return;
    // The picture and title are extras: without them the run still finishes. The title is taken
    // only when the picture loaded, and otherwise stays empty.
    if (!thumb.empty()) {
        thumbnailLoaded_ = loadThumbnailFrom(thumb);
        if (port_.closed())
            return;
        if (thumbnailLoaded_)
            title_ = sanitiseTitle(firstOpenGraphValue(lines, OgTitleMarker));
    }
    finish();
}

void LinkAnalysis::runPage()
{
    if (port_.closed())
        return;
    if (!port_.hasDocument()) {
        noDocument();
        return;
    }
    progress(15);
    if (!port_.setInputValues("text", address_)) {
        fail(0);
        return;
    }
    port_.clickFirstInput("submit");
    progress(30);
    streams_.clear();
    for (int i = 0; i < 30; ++i) {
        if (port_.closed())
            return;
        // All matching links of one poll are collected; the first poll that finds some ends the
        // loop.
        if (auto links = port_.links())
            for (const DomLink& l : *links)
                if (contains(l.text, PageLinkMarker))
                    streams_.push_back(l.href);
        if (!streams_.empty())
            break;
        port_.wait(timings_.ms(500));
    }
    if (port_.closed())
        return;

    progress(50);
    const std::string body = port_.bodyOuterHtml();
    // The labels come from the page body, not from the links found above, so the two lists can
    // differ in length. Missing labels fail the run, while missing streams do not.
    qualities_ = pageQualityLabels(body);
    if (qualities_.empty()) {
        fail(0);
        return;
    }
    progress(60);
    const PageInfo info = pageInfo(body);
    thumbnailLoaded_ = !info.thumbnail.empty() && loadThumbnailFrom(info.thumbnail);
    if (port_.closed())
        return;
    title_ = sanitiseTitle(info.title);
    finish();
}

// Checks everything first and creates the task only when all checks have passed; a refusal shows
// its message and returns false, with the window left open. A closed port returns false without a
// message.
bool LinkAnalysis::download(const DownloadContext& c)
{
    if (c.downloads && c.downloads->count() >= c.maxTasks) {
        view_.showMessage(MaxTasksText);
        return false;
    }
    const int index = view_.selectedQuality();
    // Each list is checked against its own length. No selection, or an index past the streams,
    // gives an empty address, which is not probed and counts as size 0.
    const std::string stream = index >= 0 && index < static_cast<int>(streams_.size()) ? streams_[index] : "";
    const int64_t size = stream.empty() ? 0 : port_.probeStream(stream);
    if (port_.closed())
        return false;
    // The engine counts bytes in 32 bits' worth, as the size check always did.
    if (size > INT32_MAX) {
        // 2147483647 bytes still pass; one more is refused.
        view_.showMessage(TooLargeText);
        return false;
    }
    if (size <= 0) {
        view_.showMessage(AlreadyDownloadText);
        return false;
    }
    const fs::path folder = downloadFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The result of create_directories() is not used, since what counts is whether the folder
    // exists now.
    if (!fs::is_directory(folder, ec)) {
        view_.showMessage(installedCopy() ? FolderFailedUserText + folder.string() : FolderFailedText);
        return false;
    }
    if (c.tasks)
        for (const TaskPtr& t : c.tasks->tasks())
            if (t->MediaUrl == stream) {
                view_.showMessage(TaskExistsText);
                return false;
            }

    const std::string label = index >= 0 && index < static_cast<int>(qualities_.size()) ? qualities_[index] : "";
    TaskPtr task = TaskList::newTask();
    // A direct link keeps the name taken from its file; other names are built from the title and
    // the chosen index.
    task->OutputBase = direct_ ? title_ : downloadBaseName(title_, index);
    task->SourcePath.clear();
    task->Ticked = false;
    task->Downloading = true;
    task->DownloadPercent = 0;
    task->Progress = 0;
    task->MediaUrl = stream;
    task->PageUrl = address_;
    task->SrcFormat = formatOfLabel(label);
    task->SourceSizeText = std::to_string(size);
    task->Thumbnail = view_.taskThumbnail(thumbnailLoaded_);

    // The callback also rules out names that running downloads are writing to.
    const fs::path target = freeTarget(folder, task->OutputBase, task->SrcFormat,
                                       [&](const fs::path& p) { return c.downloads && c.downloads->writes(p); });
    // The row names the file that is written, suffix and all.
    task->OutputBase = target.stem().string();

    if (c.tasks)
        c.tasks->setCurrentIndex(c.tasks->count() - 1);
    // The download and the list get the same task pointer, along with the probed size and the
    // target chosen above.
    if (c.downloads)
        c.downloads->start({task, size, address_, target, stream});
    if (c.tasks)
        c.tasks->append(task);
    view_.closeWindow();
    return true;
}

} // namespace brindle::download
