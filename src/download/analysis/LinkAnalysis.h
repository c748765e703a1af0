#pragma once
// The link window's logic: checking the address, driving the relay page through its document,
// reading streams, title and thumbnail, and the download button's checks. The window is a thin
// view over it (RelayPort for the browser and the network, AnalysisView for the controls).
//
// Threads: everything runs on the user-interface thread. Every RelayPort call returns when its
// work is done while the window keeps painting (waits and network requests turn the event loop).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "LinkRules.h"

namespace brindle {
class TaskList;
namespace download {
class DownloadList;
}
} // namespace brindle

namespace brindle::download {

inline constexpr const char* InvalidUrlText = "Invalid URL!";
// A stream beyond what the engine counts (2 GiB).
inline constexpr const char* TooLargeText = "This file is too large to download: it holds more than 2 GB.";
inline constexpr const char* NetworkErrorText = "Error! Please check your network connection, then try again.";
inline constexpr const char* AnalyzingText = "Analyzing...";
inline constexpr const char* FinishText = "Finish.";
inline constexpr const char* StopText = "Stop";
inline constexpr const char* AddressPlaceholder = "Copy and paste URL from browser to here...";
inline constexpr const char* MaxTasksText = "Reached max tasks, please add tasks later.";
inline constexpr const char* AlreadyDownloadText =
    "You have already download this video file with different resolutions, if you want to keep download this "
    "video file, please wait moment until the current download is complete.";
inline constexpr const char* FolderFailedText =
    "Oops! Can't create download folder!\r\rSolutions:\r1. If your current account is not administrator account, "
    "please logged \r    in as administrator and try again.\r2. Please check your disk Space.";
// An installed copy downloads into the user's own folder: there is no administrator to log in as.
inline constexpr const char* FolderFailedUserText =
    "Oops! Can't create download folder!\r\rPlease check your disk space and that this folder can be written:\r";
inline constexpr const char* TaskExistsText = "The download task has been completed or in progress, please choose "
                                              "another resolution or input a new download link.";
inline constexpr const char* DirectLinkLabel = "Direct link";

struct DomLink {
    std::string href, text; // text: the link's innerText
};

struct ProbeAnswer {
    bool ok = false; // answered with a status below 400
    int64_t length = 0;
    std::string contentType, contentDisposition, finalUrl;
    std::string error; // why it did not answer, when known ("more than 10 redirects")
};

// The relay page in the embedded browser, and the network.
class RelayPort {
public:
    virtual ~RelayPort() = default;
    virtual void navigate(const std::string& url) = 0;
    virtual bool hasDocument() = 0;
    // Clicks the first INPUT element of the document whose type is `type`; false when none.
    virtual bool clickFirstInput(const std::string& type) = 0;
    // Sets the value of every INPUT element of type `type`; false when the walk failed.
    virtual bool setInputValues(const std::string& type, const std::string& value) = 0;
    virtual void setTextAreaValues(const std::string& value) = 0;
    // The document's links; nullopt when walking them failed.
    virtual std::optional<std::vector<DomLink>> links() = 0;
    virtual std::string bodyOuterHtml() = 0;
    // Puts `address` into the text input a click at the paste point and one Tab would focus (or
    // the first text input), firing the events a typed paste fires. The clipboard is not used.
    virtual void paste(const std::string& address) = 0;
    // Waits `ms` with the event loop turning.
    virtual void wait(int ms) = 0;
    // Runs `fn` once after `ms` (the analysis timers).
    virtual void schedule(int ms, std::function<void()> fn) = 0;
    // Requests on a worker thread, waited for with the event loop turning.
    virtual int64_t probeStream(const std::string& url) = 0;
    virtual ProbeAnswer probeHeaders(const std::string& url) = 0;
    virtual std::string fetch(const std::string& url) = 0;
    // The window closed: the running procedure ends quietly.
    virtual bool closed() = 0;
};

// The link window's controls.
class AnalysisView {
public:
    virtual ~AnalysisView() = default;
    virtual void showMessage(const std::string& text) = 0;
    // Progress 0..100 and the status text, drawn at once.
    virtual void setStatus(int progress, const std::string& text) = 0;
    virtual void setStatusText(const std::string& text) = 0; // without a redraw
    virtual void setAnalyseEnabled(bool on) = 0; // the analyse button and the address box
    virtual void setDownloadEnabled(bool on) = 0;
    virtual void showQualities(const std::vector<std::string>& labels, int selected) = 0;
    virtual void hideQualities() = 0;
    virtual int selectedQuality() = 0;
    // Loads the thumbnail file into the thumbnail view; false when it is no picture.
    virtual bool loadThumbnail(const std::string& path) = 0;
    // The task's 130 x 100 thumbnail: the thumbnail view, or the default picture.
    virtual Bitmap taskThumbnail(bool loaded) = 0;
    // The window closes after a download started.
    virtual void closeWindow() = 0;
};

// The fixed waits; tests shorten them by a factor.
struct AnalysisTimings {
    double scale = 1.0;
    int ms(int v) const { return static_cast<int>(v * scale); }
};

class LinkAnalysis {
public:
    LinkAnalysis(RelayPort& port, AnalysisView& view, ServiceHosts hosts, AnalysisTimings timings = {});

    void setHosts(ServiceHosts hosts) { hosts_ = std::move(hosts); }
    // The source extensions a direct link may end in.
    void setDirectExtensions(std::vector<std::string> extensions) { extensions_ = std::move(extensions); }

    // The analyse button with the address box's text.
    void analyse(const std::string& address);
    // The browser's document-complete event.
    void documentComplete();

    struct DownloadContext {
        TaskList* tasks = nullptr;
        DownloadList* downloads = nullptr;
        int maxTasks = 5;
    };
    // The download button. True when a download started (the window then closes).
    bool download(const DownloadContext& context);

    // The state after an analysis.
    const std::vector<std::string>& qualities() const { return qualities_; }
    const std::vector<std::string>& streams() const { return streams_; }
    const std::string& title() const { return title_; }
    bool thumbnailLoaded() const { return thumbnailLoaded_; }
    AnalysisMode mode() const { return mode_; }
    bool busy() const { return busy_; }
    bool direct() const { return direct_; }

private:
    void runYouTube();
    void runPage();
    void analyseDirect();
    void progress(int p);
    void fail(int p);
    void noDocument();
    void finish();
    bool loadThumbnailFrom(const std::string& url);

    RelayPort& port_;
    AnalysisView& view_;
    ServiceHosts hosts_;
    AnalysisTimings timings_;
    std::vector<std::string> extensions_;

    std::string address_;
    AnalysisMode mode_ = AnalysisMode::None;
    int documentCompleteCount_ = 0;
    std::vector<std::string> qualities_, streams_;
    std::string title_;
    bool thumbnailLoaded_ = false;
    bool busy_ = false;
    bool direct_ = false;
};

} // namespace brindle::download
