#pragma once
// The program's own HTTP requests, on libcurl: the stream probe, whole fetches and the
// download stream. Every call blocks its caller and is meant for a worker thread; each one
// ends within milliseconds once its cancellation token is cancelled.
//
// Safe forms over the plain-text client the requests were first written for: an "https://"
// address is fetched over TLS on its own port (certificates checked); redirects are followed
// at most MaxRedirects times and never from https to http; loopback addresses never go through
// a proxy; a whole fetch is bounded by MaxFetchBytes.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "CancelToken.h"

namespace brindle::download {

class CookieJar;

inline constexpr int MaxRedirects = 10;
inline constexpr int64_t MaxFetchBytes = 64 * 1024 * 1024;
inline constexpr const char* FetchAgent = "ZazaVO/1.0";
inline constexpr const char* ProbeAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)";

// The bounds of a request that "Download.ini" may change ([Limits], in seconds and bytes).
inline constexpr int DefaultHeaderTimeoutMs = 30000; // the whole answer's head, redirects included
inline constexpr int64_t DefaultLowSpeedBytes = 1024; // slower than this per second ...
inline constexpr int DefaultLowSpeedTimeMs = 30000; // ... for this long ends the request

// An answer's head as the client reads it, a line at a time (the status line starts it again:
// a 1xx answer or a redirect is followed by the next).
struct ResponseHead {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case, the last of a name kept
    bool headersDone = false;

    void line(const std::string& raw);
    std::string header(const std::string& name) const; // "" when absent
    bool isRedirect() const;
};

struct HttpOptions {
    int connectTimeoutMs = 6000;
    int stallTimeoutMs = 6000; // no byte for this long ends the request
    int headerTimeoutMs = DefaultHeaderTimeoutMs;
    int64_t lowSpeedBytes = DefaultLowSpeedBytes; // 0: no lowest speed
    int lowSpeedTimeMs = DefaultLowSpeedTimeMs;
    const CookieJar* cookies = nullptr; // may be null
    int64_t rangeFrom = -1; // streams: ask for the bytes from here on ("Range: bytes=N-")
    std::string caFile; // tests: the one authority trusted instead of the system's ("" for those)
};
// The probe's time-outs, and the longer ones of fetches and downloads.
HttpOptions probeOptions(const CookieJar* cookies = nullptr);
HttpOptions transferOptions(const CookieJar* cookies = nullptr);

// Whether a redirect from `from` to `to` may be followed: http or https targets only, and
// never from https down to http.
bool redirectAllowed(const std::string& from, const std::string& to);

struct ProbeResult {
    bool answered = false; // a status line arrived
    int status = 0;
    bool hasLength = false;
    int64_t contentLength = 0;
    std::string contentType, contentDisposition;
    std::string finalUrl; // after the redirects followed
    std::string error; // why there is no answer, for the user ("the certificate of ... was refused")
};

// The stream probe: a GET with the probe's headers whose body is never read; only 302 answers
// are followed.
ProbeResult probeHeaders(const std::string& url, const engine::CancelToken::Ptr& cancel,
                         const HttpOptions& options = probeOptions());
// -1 when there was no answer or its status is 400 or more, else its Content-Length (0 when
// it has none).
int64_t probeStream(const std::string& url, const engine::CancelToken::Ptr& cancel,
                    const HttpOptions& options = probeOptions());

// A whole resource (redirects followed). Empty when the request fails, the status is 400 or
// more, or it is longer than MaxFetchBytes.
std::string fetchUrl(const std::string& url, const engine::CancelToken::Ptr& cancel,
                     const HttpOptions& options = transferOptions());

// What a stream's answer says before its body.
struct StreamHead {
    int status = 0;
    std::string contentRange; // as sent, "" when none
};
// Whether `head` is the partial answer to a request for the bytes from `from` on of a resource
// of `total` bytes: status 206 and "Content-Range: bytes FROM-(TOTAL-1)/TOTAL".
bool answersRange(const StreamHead& head, int64_t from, int64_t total);

// Streams a resource into `sink` as it arrives; `sink` returns false to stop. `started` is
// called once with the answer's head before any byte; it returns false to refuse the body.
enum class StreamEnd { Complete, Failed, Refused, Stopped, Cancelled };
struct StreamResult {
    StreamEnd end = StreamEnd::Failed;
    int status = 0;
    int64_t bytes = 0;
    std::string error; // why it failed, for the user
};
StreamResult streamUrl(const std::string& url, const std::function<bool(const StreamHead&)>& started,
                       const std::function<bool(const char*, size_t)>& sink, const engine::CancelToken::Ptr& cancel,
                       const HttpOptions& options = transferOptions());

} // namespace brindle::download
