/*
 * Sends HTTP requests through libcurl and follows redirects itself, one transfer per hop. A probe
 * stops as soon as the headers are in, while a stream hands body bytes to a callback; fetching to
 * a string is a stream with a size bound. Both go through runHops, which sets up each hop, runs it
 * with perform and decides from the parsed head whether to go on. A Hop carries the state shared
 * by the curl callbacks and the waiting loop: the parsed head, the time of the last byte and the
 * deadline. Calls block their thread until done, and a cancel token wakes them early.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "AsciiText.h"
#include "CookieJar.h"

namespace brindle::download {

namespace {

using engine::CancelToken;

// Needed before the first easy handle is made; call_once makes threads that arrive together wait
// for the one initialisation.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using ascii::lower;

std::string schemeOf(const std::string& url)
{
    const size_t at = url.find("://");
    return at == std::string::npos ? std::string() : lower(url.substr(0, at));
}

// An address without a scheme is taken as http, as the relay pages and the shell do.
std::string withScheme(const std::string& url) { return schemeOf(url).empty() ? "http://" + url : url; }

// `location` resolved against `base`; empty when it cannot be.
std::string resolve(const std::string& base, const std::string& location)
{
    // Setting a second URL on the same handle makes libcurl resolve it against the first, so "/b"
    // on a base of "host/a" gives "host/b".
    CURLU* u = curl_url();
    std::string out;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        char* s = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &s, 0) == CURLUE_OK && s) {
            out = s;
            curl_free(s);
        }
    }
    curl_url_cleanup(u);
    return out;
}

// One Hop serves a whole redirect chain: runHops clears `answer` for each request, while
// `headerDeadline` spans them all. The curl handle keeps a pointer to it, so it must outlive the
// transfer.
struct Hop {
    ResponseHead answer;
    std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point headerDeadline = std::chrono::steady_clock::time_point::max();
    bool headerTimedOut = false, stalled = false;
    bool abortAtHeaders = false; // the probe: stop once the headers are in
    std::function<size_t(const char*, size_t)> body; // returns the bytes taken
};

size_t onHeader(char* data, size_t size, size_t n, void* user)
{
    Hop& hop = *static_cast<Hop*>(user);
    hop.lastByte = std::chrono::steady_clock::now();
    hop.answer.line(std::string(data, size * n));
    // Returning fewer bytes than were given makes curl end the transfer with a write error. For a
    // probe that is the normal ending, which the callers recognise by `headersDone`.
    if (hop.abortAtHeaders && hop.answer.headersDone)
        return 0;
    return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user)
{
    Hop& hop = *static_cast<Hop*>(user);
    hop.lastByte = std::chrono::steady_clock::now();
    if (!hop.body)
        return 0;
    return hop.body(data, size * n);
}

// The multi handle a cancellation wakes; guarded so a late wake never meets a freed handle.
struct Waker {
    std::mutex mutex;
    CURLM* multi = nullptr;
};

// Runs one request to its end, until `cancel` fires or until no byte came for `stallMs`.
CURLcode perform(CURL* easy, const CancelToken::Ptr& cancel, Hop& hop, int stallMs)
{
    // The quiet time starts anew with each request, so time spent on an earlier hop does not count
    // as a stall.
    hop.lastByte = std::chrono::steady_clock::now();
    auto waker = std::make_shared<Waker>();
    waker->multi = curl_multi_init();
    curl_multi_add_handle(waker->multi, easy);
    CURLcode result = CURLE_OK;
    {
        // The lambda shares ownership of the waker, so a cancellation on another thread still
        // finds a valid mutex even if this function has returned. It then sees `multi` as null and
        // does nothing.
        engine::CancelWake wake(cancel, [waker] {
            std::lock_guard<std::mutex> lock(waker->mutex);
            if (waker->multi)
                curl_multi_wakeup(waker->multi);
        });
        for (;;) {
            if (cancel && cancel->cancelled()) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (curl_multi_perform(waker->multi, &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (running == 0) {
                int left = 0;
                // The transfer's own result comes only through this queue; curl_multi_perform
                // reports just whether the multi handle worked.
                while (CURLMsg* msg = curl_multi_info_read(waker->multi, &left))
                    if (msg->msg == CURLMSG_DONE)
                        result = msg->data.result;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            // Any header or body byte moves `lastByte`, so this catches silence only. A slow but
            // steady transfer is left to curl's low-speed limit.
            if (now - hop.lastByte > std::chrono::milliseconds(stallMs)) {
                hop.stalled = true;
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            // A server that sends its head a line at a time is never quiet, only endless.
            if (!hop.answer.headersDone && now > hop.headerDeadline) {
                hop.headerTimedOut = true;
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            // Sleeps until there is socket activity, a wakeup or 100 ms have passed. The bound
            // matters for a silent server: without it the stall and header deadlines above would
            // not be looked at in time.
            curl_multi_poll(waker->multi, nullptr, 0, 100, nullptr);
        }
    }
    curl_multi_remove_handle(waker->multi, easy);
    // Freeing and clearing happen under the lock, so a wakeup runs either before with a live
    // handle or after with a null one.
    std::lock_guard<std::mutex> lock(waker->mutex);
    curl_multi_cleanup(waker->multi);
    waker->multi = nullptr;
    return result;
}

// Owns the handle and its header list. Curl does not copy the list, so it has to live as long as
// the requests that use it. Copying is barred because two owners would free both twice.
struct Easy {
    CURL* h;
    curl_slist* headers = nullptr;
    Easy() : h((globalInit(), curl_easy_init())) {}
    ~Easy()
    {
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
};

void setCommon(Easy& e, const std::string& url, const HttpOptions& o, Hop& hop)
{
    curl_easy_setopt(e.h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
    // Curl must not follow redirects by itself: runHops checks each target and prepares the next
    // request for its address.
    curl_easy_setopt(e.h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e.h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e.h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
    if (o.lowSpeedBytes > 0 && o.lowSpeedTimeMs > 0) {
        curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(o.lowSpeedBytes));
        // Curl counts this time in whole seconds: 1500 ms becomes 1, and 400 ms would become 0,
        // which switches the check off, so it is raised to 1.
        curl_easy_setopt(e.h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(o.lowSpeedTimeMs / 1000)));
    }
    if (!o.caFile.empty())
        curl_easy_setopt(e.h, CURLOPT_CAINFO, o.caFile.c_str());
    curl_easy_setopt(e.h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e.h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &hop);
}

// Follows redirects by the rules above. `prepare` sets a hop's request; `followAll` false
// follows 302 only.
std::string hostOf(const std::string& url)
{
    CURLU* u = curl_url();
    std::string host;
    char* h = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) {
        host = h;
        curl_free(h);
    }
    curl_url_cleanup(u);
    return host;
}

std::string secondsText(int ms)
{
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// What went wrong, in words a user can act on.
std::string failureText(CURLcode rc, const std::string& url, const Hop& hop, const HttpOptions& o)
{
    // Tested before the code, because a missed header deadline, a stall and curl's own limits all
    // arrive as CURLE_OPERATION_TIMEDOUT. The flags in `hop` tell them apart.
    if (hop.headerTimedOut)
        return "the server sent no whole answer within " + secondsText(o.headerTimeoutMs);
    switch (rc) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return "the certificate of " + hostOf(url) + " was refused";
    case CURLE_SSL_CONNECT_ERROR:
        return "no secure connection to " + hostOf(url);
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the server " + hostOf(url) + " is unknown";
    case CURLE_COULDNT_CONNECT:
        return "the server " + hostOf(url) + " cannot be reached";
    case CURLE_OPERATION_TIMEDOUT:
        if (hop.stalled)
            return "the server sent nothing for " + secondsText(o.stallTimeoutMs);
        if (hop.answer.status == 0)
            return "the server " + hostOf(url) + " did not answer";
        return "the transfer stayed below " + std::to_string(o.lowSpeedBytes) + " bytes a second for " +
            secondsText(o.lowSpeedTimeMs);
    case CURLE_PARTIAL_FILE:
        return "the connection closed before the whole file came";
    default:
        return curl_easy_strerror(rc);
    }
}

// Runs requests until one is answered with something other than a redirect to follow, or fails.
// `finalUrl` is the last address requested, not a refused target. With `followAll` false, a 301 or
// 307 counts as the final answer.
template <typename Prepare>
CURLcode runHops(Easy& e, std::string url, Hop& hop, const CancelToken::Ptr& cancel, const HttpOptions& o,
                 bool followAll, Prepare prepare, std::string& finalUrl, std::string& error)
{
    // Set once before the loop: a chain of slow redirects shares one header time limit instead of
    // getting a fresh one per hop.
    hop.headerDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.headerTimeoutMs);
    for (int redirects = 0;; ++redirects) {
        hop.answer = ResponseHead();
        prepare(url);
        const CURLcode rc = perform(e.h, cancel, hop, o.stallTimeoutMs);
        finalUrl = url;
        const ResponseHead& a = hop.answer;
        const bool redirect = followAll ? a.isRedirect() : (a.status == 302 && !a.header("location").empty());
        // A probe's hop ends in a write error even when all went well, so an error counts as
        // failure only if the probe's headers are incomplete. A redirect whose transfer really
        // failed is not followed.
        if (!redirect || (rc != CURLE_OK && !(hop.abortAtHeaders && a.headersDone))) {
            if (rc != CURLE_OK && !(hop.abortAtHeaders && a.headersDone))
                error = failureText(rc, url, hop, o);
            return rc;
        }
        if (redirects >= MaxRedirects) {
            error = "more than " + std::to_string(MaxRedirects) + " redirects";
            return CURLE_TOO_MANY_REDIRECTS;
        }
        const std::string next = resolve(url, a.header("location"));
        if (next.empty() || !redirectAllowed(url, next)) {
            error = "a redirect to " + a.header("location") + ", which is not followed";
            return CURLE_UNSUPPORTED_PROTOCOL;
        }
        url = next;
    }
}

void setCookie(Easy& e, const HttpOptions& o, const std::string& url)
{
    const std::string c = o.cookies ? o.cookies->headerFor(url) : std::string();
    // The handle is reused across hops, so null is needed to drop the previous address's cookies.
    // Curl copies the string, which lets `c` go out of scope.
    curl_easy_setopt(e.h, CURLOPT_COOKIE, c.empty() ? nullptr : c.c_str());
}

} // namespace

void ResponseHead::line(const std::string& raw)
{
    std::string l = raw;
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
        l.pop_back();
    // A status line starts a new head. After an interim answer such as 100, the fields gathered so
    // far are dropped and the final answer's take their place.
    if (l.rfind("HTTP/", 0) == 0) {
        *this = ResponseHead();
        const size_t sp = l.find(' ');
        // Three digits; anything else is no status a client can act on.
        if (sp != std::string::npos && l.size() >= sp + 4)
            std::from_chars(l.data() + sp + 1, l.data() + sp + 4, status);
        if (status < 100)
            status = 0;
        return;
    }
    if (l.empty()) {
        // The blank line after a 1xx head does not end the headers, since the real answer is still
        // to come. A head with no readable status does end here, with status 0.
        if (status >= 200 || status == 0)
            headersDone = true;
        return;
    }
    const size_t colon = l.find(':');
    if (colon == std::string::npos)
        return;
    std::string value = l.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    // Names are stored in lower case, so header() must be asked in lower case too. When a field
    // repeats, the last value wins.
    headers[lower(l.substr(0, colon))] = value;
}

std::string ResponseHead::header(const std::string& name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool ResponseHead::isRedirect() const
{
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
        !header("location").empty();
}

HttpOptions probeOptions(const CookieJar* cookies)
{
    HttpOptions o;
    o.cookies = cookies;
    return o;
}

HttpOptions transferOptions(const CookieJar* cookies)
{
    HttpOptions o;
    o.connectTimeoutMs = o.stallTimeoutMs = 30000;
    o.cookies = cookies;
    return o;
}

// Going from http to https is allowed, the reverse is not. Schemes other than these two are
// refused as targets whatever the start.
bool redirectAllowed(const std::string& from, const std::string& to)
{
    const std::string a = schemeOf(from), b = schemeOf(to);
    if (b != "http" && b != "https")
        return false;
    return !(a == "https" && b == "http");
}

ProbeResult probeHeaders(const std::string& address, const CancelToken::Ptr& cancel, const HttpOptions& o)
{
    ProbeResult r;
    const std::string url = withScheme(address);
    Easy e;
    Hop hop;
    hop.abortAtHeaders = true;
    // The Referer and Cookie lines name the address the probe was called with, even after a
    // redirect.
    const std::string cookie = o.cookies ? o.cookies->headerFor(url) : std::string();
    e.headers = curl_slist_append(e.headers, "Accept:*/*");
    if (!cookie.empty())
        e.headers = curl_slist_append(e.headers, ("Cookie:" + cookie).c_str());
    e.headers = curl_slist_append(e.headers, (std::string("User-Agent:") + ProbeAgent).c_str());
    e.headers = curl_slist_append(e.headers, "Connection:Keep-Alive");
    e.headers = curl_slist_append(e.headers, "Range:bytes=0-");
    e.headers = curl_slist_append(e.headers, ("Referer: " + address).c_str());
    const CURLcode rc = runHops(
        e, url, hop, cancel, o, false,
        [&](const std::string& u) {
            setCommon(e, u, o, hop);
            curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
        },
        r.finalUrl, r.error);
    const ResponseHead& a = hop.answer;
    const bool redirectRefused = rc == CURLE_TOO_MANY_REDIRECTS || rc == CURLE_UNSUPPORTED_PROTOCOL;
    // A refused redirect also has a status and complete headers, so it is excluded by its code;
    // otherwise the redirect's own head would pass for the resource's.
    r.answered = !redirectRefused && a.status > 0 && (rc == CURLE_OK || a.headersDone);
    if (!r.answered)
        return r;
    r.status = a.status;
    const std::string len = a.header("content-length");
    // Only plain digits count, so a sign or a list of values leaves the length unknown. The
    // request's range starts at 0, so a server that honours it still reports the full size here.
    if (!len.empty() && std::all_of(len.begin(), len.end(), [](char c) { return std::isdigit((unsigned char)c); })) {
        r.hasLength = true;
        r.contentLength = std::strtoll(len.c_str(), nullptr, 10);
    }
    r.contentType = a.header("content-type");
    r.contentDisposition = a.header("content-disposition");
    return r;
}

// Gives -1 for no answer or a status from 400 up, and 0 when the server named no length.
int64_t probeStream(const std::string& url, const CancelToken::Ptr& cancel, const HttpOptions& o)
{
    const ProbeResult r = probeHeaders(url, cancel, o);
    if (!r.answered || r.status >= 400)
        return -1;
    return r.hasLength ? r.contentLength : 0;
}

std::string fetchUrl(const std::string& address, const CancelToken::Ptr& cancel, const HttpOptions& o)
{
    std::string out;
    bool tooLong = false;
    const StreamResult r = streamUrl(
        address, [](const StreamHead& head) { return head.status < 400; },
        [&](const char* data, size_t n) {
            // Checked before appending, so `out` never grows past the bound. Stopping the stream
            // discards what came so far: the caller gets the whole text or an empty one.
            if (static_cast<int64_t>(out.size() + n) > MaxFetchBytes) {
                tooLong = true;
                return false;
            }
            out.append(data, n);
            return true;
        },
        cancel, o);
    if (r.end != StreamEnd::Complete || tooLong)
        return {};
    return out;
}

bool answersRange(const StreamHead& head, int64_t from, int64_t total)
{
    if (head.status != 206 || from < 0 || total <= from)
        return false;
    // "bytes FIRST-LAST/TOTAL", spaces around the parts tolerated.
    std::string r = lower(head.contentRange);
    r.erase(std::remove_if(r.begin(), r.end(), [](char c) { return c == ' ' || c == '\t'; }), r.end());
    // The answer must run to the very end: from 100 of 1000 only "bytes100-999/1000" passes. A
    // shorter range, an unknown total "*" or a changed size is turned down.
    return r == "bytes" + std::to_string(from) + "-" + std::to_string(total - 1) + "/" + std::to_string(total);
}

// `started` is asked once, before the first body byte reaches `sink`, and can refuse the answer by
// its status or range. `r.bytes` counts only what `sink` accepted.
StreamResult streamUrl(const std::string& address, const std::function<bool(const StreamHead&)>& started,
                       const std::function<bool(const char*, size_t)>& sink, const CancelToken::Ptr& cancel,
                       const HttpOptions& o)
{
    StreamResult r;
    Easy e;
    Hop hop;
    bool announced = false, refused = false, stopped = false;
    hop.body = [&](const char* data, size_t n) -> size_t {
        if (hop.answer.isRedirect())
            return n; // a redirect's own body is not the resource
        if (!announced) {
            announced = true;
            r.status = hop.answer.status;
            if (started && !started({r.status, hop.answer.header("content-range")})) {
                refused = true;
                return 0;
            }
        }
        if (!sink(data, n)) {
            stopped = true;
            return 0;
        }
        r.bytes += static_cast<int64_t>(n);
        return n;
    };
    std::string finalUrl;
    const CURLcode rc = runHops(
        e, withScheme(address), hop, cancel, o, true,
        [&](const std::string& u) {
            setCommon(e, u, o, hop);
            curl_easy_setopt(e.h, CURLOPT_USERAGENT, FetchAgent);
            setCookie(e, o, u);
            // The range is open-ended, "500-" for 500. Zero still sends "0-"; a negative value
            // sends none.
            const std::string range = o.rangeFrom >= 0 ? std::to_string(o.rangeFrom) + "-" : std::string();
            curl_easy_setopt(e.h, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
        },
        finalUrl, r.error);
    // The order matters: a cancel, a refusal and a stop each make curl report an error as well, so
    // testing `rc` first would turn them all into Failed.
    if (cancel && cancel->cancelled()) {
        r.end = StreamEnd::Cancelled;
    } else if (refused) {
        r.end = StreamEnd::Refused;
    } else if (stopped) {
        r.end = StreamEnd::Stopped;
    } else if (rc != CURLE_OK) {
        r.end = StreamEnd::Failed;
    } else {
        r.status = hop.answer.status;
        // An answer without a body never reached the body callback, so `started` gets its say
        // here. An empty 404 can thus still be refused.
        if (!announced && started && !started({r.status, hop.answer.header("content-range")}))
            r.end = StreamEnd::Refused;
        else
            r.end = StreamEnd::Complete;
    }
    return r;
}

} // namespace brindle::download
