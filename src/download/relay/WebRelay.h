#pragma once
// The relay page in the browser engine (QtWebEngine Core: a window shows it in its own view, the
// command line keeps it windowless), read and driven through its document with scripts; and the
// network requests of link analysis on worker threads.
//
// Threads: user-interface thread only. Each call that waits (a script's answer, a request on its
// worker, a pause) turns a local event loop, so the window keeps painting; close() makes every
// wait return at once and cancels the requests.
#include <QObject>

#include <memory>

#include "CancelToken.h"
#include "CookieJar.h"
#include "LinkAnalysis.h"

class QWebEngineProfile;
class QWebEnginePage;

namespace brindle::download {

// Call before the application object exists: the browser's switches (no sandbox when running as root,
// no GPU where there is none or the platform is offscreen) and the shared GL contexts it needs.
void prepareWebEngine();

// The browser's persistent profile "BrindleRelay" under the user's data folder; its cookies are
// mirrored into `jar` for the program's own requests.
QWebEngineProfile* relayProfile(CookieJar* jar);

class WebRelay : public QObject, public RelayPort {
    Q_OBJECT
public:
    // `jar` receives the profile's cookies. The page belongs to `pageOwner` (a window's browser
    // control, which then shows it with setPage(page())), or to the relay when that is null.
    explicit WebRelay(CookieJar* jar, QObject* pageOwner = nullptr, QObject* parent = nullptr);
    ~WebRelay() override;

    // The document-complete event.
    void setDocumentComplete(std::function<void()> handler) { onComplete_ = std::move(handler); }
    // The window was shown again: waits work again.
    void reopen();
    void close();
    QWebEnginePage* page() const { return page_; }

    void navigate(const std::string& url) override;
    bool hasDocument() override;
    bool clickFirstInput(const std::string& type) override;
    bool setInputValues(const std::string& type, const std::string& value) override;
    void setTextAreaValues(const std::string& value) override;
    std::optional<std::vector<DomLink>> links() override;
    std::string bodyOuterHtml() override;
    void paste(const std::string& address) override;
    void wait(int ms) override;
    void schedule(int ms, std::function<void()> fn) override;
    int64_t probeStream(const std::string& url) override;
    ProbeAnswer probeHeaders(const std::string& url) override;
    std::string fetch(const std::string& url) override;
    bool closed() override { return closed_; }

    // The point the paste sequence clicks, in the browser control's coordinates.
    static constexpr int PasteX = 2, PasteY = 4;

private:
    QVariant js(const QString& script, bool* ok = nullptr);
    template <typename R>
    R onWorker(std::function<R(const engine::CancelToken::Ptr&)> work, R fallback);

    QWebEnginePage* page_ = nullptr;
    CookieJar* jar_;
    std::function<void()> onComplete_;
    bool closed_ = false;
    engine::CancelToken::Ptr cancel_ = engine::CancelToken::make();
};

} // namespace brindle::download
