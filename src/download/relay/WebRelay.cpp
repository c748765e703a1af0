/*
 * Offers a browser page and the requests of link analysis as plain calls that return their answer,
 * though both work asynchronously underneath. Page calls build a script, quote their arguments
 * with jsString() and go through js(); requests go through onWorker(), which runs them on a thread
 * of their own. Both turn a nested event loop while they wait, so other handlers, close() among
 * them, can run before a call returns. closed_ and cancel_ are the state they share: close() sets
 * both and reopen() renews both. Cookies flow from the browser profile into the jar, which the
 * requests then use.
 */
#include "WebRelay.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "HttpClient.h"
#include "ProgramFolder.h"
#include "TDownloadThread.h"

namespace brindle::download {

namespace {

// A page that keeps every script dialog and console line to itself.
class QuietPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// Quotes a string as a script literal. A JSON document needs an array or object at its top, so the
// string is wrapped in an array and the two brackets are cut off again: ["it\"s"] becomes "it\"s",
// quotes and escapes included.
QString jsString(const std::string& s)
{
    const QByteArray json = QJsonDocument(QJsonArray{QString::fromStdString(s)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

Cookie fromNetwork(const QNetworkCookie& c)
{
    Cookie out;
    out.name = c.name().toStdString();
    out.value = c.value().toStdString();
    out.domain = c.domain().toStdString();
    // A cookie without a path counts for the whole site.
    out.path = c.path().isEmpty() ? "/" : c.path().toStdString();
    out.secure = c.isSecure();
    return out;
}

// Looks for a render node such as renderD128. A missing or unreadable folder sets ec and gives an
// empty range, which counts as no GPU.
bool hasGpu()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().rfind("renderD", 0) == 0)
            return true;
    return false;
}

} // namespace

namespace {

// The browser's switches, read when its context starts (the first profile or page).
void applySwitches()
{
    // Starts from what the environment already holds, so switches set by the user stay. This can
    // run twice, from prepareWebEngine() and from relayProfile(); the contains() test keeps a
    // switch from being added again.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    auto add = [&](const char* flag) {
        if (!flags.contains(flag))
            flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
    };
    // The browser's sandbox cannot start for root; everyone else keeps it.
    if (::geteuid() == 0)
        add("--no-sandbox");
    if (!hasGpu())
        add("--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    applySwitches();
}

QWebEngineProfile* relayProfile(CookieJar* jar)
{
    // One profile serves the whole process. It is made on the first call and belongs to the
    // application object, which must therefore exist by then.
    static QWebEngineProfile* profile = nullptr;
    if (!profile) {
        applySwitches(); // also when the application did not prepare them
        profile = new QWebEngineProfile(QStringLiteral("BrindleRelay"), qApp);
        // Where the profile would go by default, named here so every per-user file has one home.
        profile->setPersistentStoragePath(
            QString::fromStdString((userDataFolder() / "QtWebEngine" / "BrindleRelay").string()));
        // Session cookies are written to disk too, so a login survives a restart even when the
        // site gave its cookie no expiry date.
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        profile->setHttpUserAgent(QString::fromLatin1(ProbeAgent));
    }
    // The handlers keep the bare jar pointer and are tied to the application object, not to a
    // relay, so the jar must outlive every cookie change the profile reports.
    if (jar) {
        QWebEngineCookieStore* store = profile->cookieStore();
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, qApp,
                         [jar](const QNetworkCookie& c) { jar->add(fromNetwork(c)); });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, qApp,
                         [jar](const QNetworkCookie& c) { jar->remove(fromNetwork(c)); });
        // Comes after the connections, because the stored cookies are reported through
        // cookieAdded; loaded earlier, they could miss the jar.
        store->loadAllCookies();
    }
    return profile;
}

WebRelay::WebRelay(CookieJar* jar, QObject* pageOwner, QObject* parent) : QObject(parent), jar_(jar)
{
    page_ = new QuietPage(relayProfile(jar), pageOwner ? pageOwner : this);
    // A failed load then leaves no built-in error page whose links and text could be read as the
    // site's own.
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The success flag is ignored: the handler also runs after a failed load, and has to look at
    // the document itself. With the relay as context, the connection ends with it even if the page
    // lives on under another owner.
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
        if (onComplete_)
            onComplete_();
    });
}

WebRelay::~WebRelay() { cancel_->cancel(); }

void WebRelay::reopen()
{
    // An open relay keeps its token, since waits in progress are registered on it. A closed one
    // needs a new token because the old one stays cancelled.
    if (!closed_)
        return;
    closed_ = false;
    cancel_ = engine::CancelToken::make();
}

void WebRelay::close()
{
    // Set before the cancel, so whatever the cancel wakes already sees the relay as closed.
    closed_ = true;
    cancel_->cancel();
}

// Runs a script and waits for its answer, at most ten seconds. On a closed relay the script is
// still sent but not waited for, so callers usually get an invalid value, which reads as false, an
// empty string or an empty list.
QVariant WebRelay::js(const QString& script, bool* ok)
{
    struct State {
        QVariant result;
        bool done = false;
        QEventLoop loop;
    };
    // The callback holds only a weak reference: an answer that comes after the time-out finds the
    // state gone and is dropped.
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    page_->runJavaScript(script, [weak](const QVariant& v) {
        if (auto s = weak.lock()) {
            s->result = v;
            s->done = true;
            s->loop.quit();
        }
    });
    // An answer may already be there; its quit() came before exec() and would not end a loop
    // started afterwards.
    if (!state->done && !closed_) {
        QTimer guard; // a page that never answers does not hang the window
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &state->loop, &QEventLoop::quit);
        guard.start(10000);
        // The quit is queued so that it is handled by the loop itself, whichever thread cancels.
        auto stop = cancel_->onCancel([weak] {
            if (auto s = weak.lock())
                QMetaObject::invokeMethod(&s->loop, "quit", Qt::QueuedConnection);
        });
        state->loop.exec();
        cancel_->removeCallback(stop);
    }
    // Tells a real answer from none: a time-out, a close or a script without a value gives false
    // here.
    if (ok)
        *ok = state->done && state->result.isValid();
    return state->result;
}

void WebRelay::navigate(const std::string& url) { page_->load(QUrl(QString::fromStdString(url))); }

bool WebRelay::hasDocument() { return js(QStringLiteral("!!(document && document.body)")).toBool(); }

// The match is exact, and browsers report known input types in lower case, so pass "submit", not
// "Submit". False means no match or no answer.
bool WebRelay::clickFirstInput(const std::string& type)
{
    return js(QStringLiteral("(function(t){var a=document.all;for(var i=0;i<a.length;i++){var e=a[i];"
                             "if(e.tagName==='INPUT'&&e.type===t){e.click();return true;}}return false;})(%1)")
                  .arg(jsString(type)))
        .toBool();
}

// Fills every input of the type and fires no events, unlike paste(). True means the script ran
// through, even if no input matched.
bool WebRelay::setInputValues(const std::string& type, const std::string& value)
{
    bool ok = false;
    // Both values go into one arg() call, so a percent sequence inside the first is not taken for
    // the place of the second.
    const QVariant r = js(QStringLiteral("(function(t,v){try{var a=document.all;for(var i=0;i<a.length;i++){var e=a[i];"
                                         "if(e.tagName==='INPUT'&&e.type===t)e.value=v;}return true;}catch(x){return "
                                         "false;}})(%1,%2)")
                              .arg(jsString(type), jsString(value)),
                          &ok);
    return ok && r.toBool();
}

void WebRelay::setTextAreaValues(const std::string& value)
{
    js(QStringLiteral("(function(v){var a=document.getElementsByTagName('TEXTAREA');for(var i=0;i<a.length;i++)"
                      "a[i].value=v;return true;})(%1)")
           .arg(jsString(value)));
}

// No value means the links could not be read; an empty list means the page has none.
std::optional<std::vector<DomLink>> WebRelay::links()
{
    bool ok = false;
    const QVariant r = js(QStringLiteral("(function(){try{var o=[];var l=document.links;for(var i=0;i<l.length;i++)"
                                         "o.push([l[i].href,l[i].innerText]);return o;}catch(x){return null;}})()"),
                          &ok);
    if (!ok || r.isNull())
        return std::nullopt;
    std::vector<DomLink> out;
    for (const QVariant& item : r.toList()) {
        const QVariantList pair = item.toList();
        if (pair.size() == 2)
            out.push_back({pair[0].toString().toStdString(), pair[1].toString().toStdString()});
    }
    return out;
}

std::string WebRelay::bodyOuterHtml()
{
    return js(QStringLiteral("document.body ? document.body.outerHTML : ''")).toString().toStdString();
}

// When the element at the point is missing or not focusable, indexOf gives -1 and all[0], the
// first focusable element, is tried. The events are sent by hand because setting a value from a
// script fires none, and the page's own listeners may depend on them.
void WebRelay::paste(const std::string& address)
{
    // The element a click at the paste point would hit, then the next focusable element after it
    // (what one Tab reaches); when that is no text box, the first text input.
    js(QStringLiteral("(function(v,x,y){var hit=document.elementFromPoint(x,y);"
                      "var all=Array.from(document.querySelectorAll('input,textarea,select,button,a[href],[tabindex]'))"
                      ".filter(function(e){return !e.disabled&&e.tabIndex>=0&&e.type!=='hidden';});"
                      "var i=hit?all.indexOf(hit):-1;var t=all[i+1];"
                      "function isText(e){return e&&(e.tagName==='TEXTAREA'||(e.tagName==='INPUT'&&(e.type==='text'||"
                      "e.type==='url'||e.type==='search')));}"
                      "if(!isText(t))t=document.querySelector('input[type=text]');if(!t)return false;"
                      "t.focus();t.value=v;t.dispatchEvent(new Event('input',{bubbles:true}));"
                      "t.dispatchEvent(new Event('change',{bubbles:true}));return true;})(%1,%2,%3)")
           .arg(jsString(address))
           .arg(PasteX)
           .arg(PasteY));
}

void WebRelay::wait(int ms)
{
    if (closed_)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The callback refers to the local loop, so it must be removed before the loop goes out of
    // scope.
    auto stop = cancel_->onCancel([&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); });
    loop.exec();
    cancel_->removeCallback(stop);
}

// Tied to the relay's lifetime, not to close(): the function still runs on a closed relay and is
// dropped only when the relay is destroyed.
void WebRelay::schedule(int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); }

// Runs `work` on a new thread and returns its result, or `fallback` if the relay is closed before
// or during the wait. `work` must leave the page alone, which belongs to the user-interface
// thread, and should heed its token, since the join below waits for it.
template <typename R>
R WebRelay::onWorker(std::function<R(const engine::CancelToken::Ptr&)> work, R fallback)
{
    if (closed_)
        return fallback;
    struct State {
        R result;
        std::atomic<bool> done{false};
    };
    auto state = std::make_shared<State>();
    state->result = fallback;
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    // A child token: close() reaches the request through cancel_, while cancelling the child below
    // leaves cancel_ usable for later calls.
    const engine::CancelToken::Ptr token = engine::CancelToken::child(cancel_);
    std::thread worker([state, work = std::move(work), token, this] {
        R r = work(token);
        state->result = std::move(r);
        // Set after the result is stored, so a loop that sees it can rely on the result being
        // complete.
        state->done = true;
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection); // wakes the loop below
    });
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (state->done || closed_)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    // A cancelled request ends within milliseconds; the join is that short.
    token->cancel();
    // Needed on every path: the worker uses this relay, and destroying a thread that is still
    // joinable ends the program.
    worker.join();
    return closed_ ? fallback : state->result;
}

namespace {

// The request's own time-outs, under the bounds "Download.ini" sets for every request.
HttpOptions bounded(HttpOptions o)
{
    // Read anew for each request, on its worker thread, so an edited file takes effect with the
    // next request.
    readTransferLimits(downloadRecordsFile(), o);
    return o;
}

HttpOptions boundedProbe(const CookieJar* jar) { return bounded(probeOptions(jar)); }

} // namespace

int64_t WebRelay::probeStream(const std::string& url)
{
    const CookieJar* jar = jar_;
    // -1 is the answer when the relay is closed.
    return onWorker<int64_t>(
        [url, jar](const engine::CancelToken::Ptr& t) { return download::probeStream(url, t, boundedProbe(jar)); }, -1);
}

ProbeAnswer WebRelay::probeHeaders(const std::string& url)
{
    const CookieJar* jar = jar_;
    return onWorker<ProbeAnswer>(
        [url, jar](const engine::CancelToken::Ptr& t) {
            const ProbeResult r = download::probeHeaders(url, t, boundedProbe(jar));
            ProbeAnswer a;
            // A 404 is answered but not ok, and leaves the error text empty; that text is filled
            // only when no answer came at all.
            a.ok = r.answered && r.status < 400;
            // 0 stands for a length the server did not give, so it does not prove an empty file.
            a.length = r.hasLength ? r.contentLength : 0;
            a.contentType = r.contentType;
            a.contentDisposition = r.contentDisposition;
            a.finalUrl = r.finalUrl;
            a.error = r.answered ? std::string() : r.error;
            return a;
        },
        ProbeAnswer{});
}

std::string WebRelay::fetch(const std::string& url)
{
    const CookieJar* jar = jar_;
    // A closed relay gives an empty string, which looks the same as an empty page; closed() tells
    // them apart.
    return onWorker<std::string>(
        [url, jar](const engine::CancelToken::Ptr& t) {
            return download::fetchUrl(url, t, bounded(transferOptions(jar)));
        },
        std::string());
}

} // namespace brindle::download
