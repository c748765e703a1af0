// The HTTP client against the loopback server: the probe's request and answers, whole fetches,
// redirect rules, cookies and cancellation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CookieJar.h"
#include "HttpClient.h"
#include "LoopbackServer.h"
#include "TestSupport.h"

using namespace brindle::download;
using brindle::engine::CancelToken;
using loopback::Response;

namespace {

// Each test gets its own fixture object, so requests() starts empty and holds only what that test
// sent. The routes are set before the test body runs; /hop/ reads the server member again on each
// request.
struct HttpTest : ::testing::Test {
    loopback::Server server;
    void SetUp() override
    {
        // No other route here answers with 1234 bytes, so that length after a redirect shows that
        // the client really arrived at /len.
        server.route("/len",
                     [](const loopback::Request&) { return Response::text(std::string(1234, 'x'), "video/mp4"); });
        server.route("/nolen", [](const loopback::Request&) {
            Response r = Response::text("abc", "video/x-flv");
            r.send = Response::Send::NoLength;
            return r;
        });
        server.route("/bad", [](const loopback::Request&) { return Response::error(400); });
        server.route("/missing", [](const loopback::Request&) { return Response::error(404); });
        // /hop/N redirects N more times, then lands on /len.
        server.route("/hop/", [this](const loopback::Request& q) {
            const int n = std::stoi(q.path.substr(5));
            return n == 0 ? Response::redirect("/len")
                          : Response::redirect(server.url("/hop/" + std::to_string(n - 1)));
        });
        server.route("/moved", [](const loopback::Request&) { return Response::redirect("/len", 301); });
        // The cancel test counts 50000 of these 100000 bytes before the stream falls silent.
        server.route("/stall", [](const loopback::Request&) {
            Response r = Response::text(std::string(100000, 's'));
            r.send = Response::Send::Stall;
            return r;
        });
    }
};

} // namespace

TEST_F(HttpTest, ProbeAnswersLengthZeroOrMinusOne)
{
    // The probe has three kinds of answer: a positive length, 0 for a stream of unknown length,
    // and -1 for an error or a refusal.
    struct Case {
        const char* path;
        int64_t expected;
    } cases[] = {
        {"/len", 1234},   {"/nolen", 0}, // 200 without Content-Length is still a stream
        {"/bad", -1},     {"/missing", -1}, {"/hop/3", 1234}, // 302s are followed
        {"/moved", 5}, // other 3xx are answers of their own ("moved")
        {"/hop/9", 1234}, // ten redirects in all (the last is /hop/0 -> /len)
        {"/hop/10", -1}, // one more is refused
    };
    for (const auto& c : cases)
        EXPECT_EQ(probeStream(server.url(c.path), nullptr), c.expected) << c.path;
    // Nothing listens on port 1.
    EXPECT_EQ(probeStream("http://127.0.0.1:1/x", nullptr), -1);
}

TEST_F(HttpTest, ProbeSendsItsHeadersInOrderAndReadsNoBody)
{
    CookieJar jar;
    // Only this cookie matches the loopback host, so the second must not show up in the Cookie
    // line expected below.
    jar.add({"sid", "42", "127.0.0.1", "/", false});
    jar.add({"other", "1", "example.com", "/", false});
    HttpOptions o = probeOptions(&jar);
    // One hop gives three requests: /hop/1, /hop/0 and /len.
    const std::string url = server.url("/hop/1");
    EXPECT_EQ(probeStream(url, nullptr, o), 1234);
    const auto reqs = server.requests();
    // An ASSERT, because the lines below index reqs[0] and reqs[2].
    ASSERT_EQ(reqs.size(), 3u);
    std::vector<std::string> lines;
    // The Host line is left out, so neither its value nor its place is checked. rfind with
    // position 0 is a test for a prefix.
    for (const std::string& l : reqs[0].headerLines)
        if (l.rfind("Host:", 0) != 0)
            lines.push_back(l);
    // Whole lines are compared, so order and spacing both count: there is a space after "Referer:"
    // and none after the other colons. An extra header would fail as well.
    const std::vector<std::string> expected = {
        "Accept:*/*",     "Cookie:sid=42",  std::string("User-Agent:") + ProbeAgent, "Connection:Keep-Alive",
        "Range:bytes=0-", "Referer: " + url};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(reqs[0].method, "GET");
    // The Referer stays the address the probe was called with.
    EXPECT_EQ(reqs[2].header("Referer"), url);
}

TEST_F(HttpTest, FetchFollowsRedirectsAndFailsEmpty)
{
    EXPECT_EQ(fetchUrl(server.url("/hop/2"), nullptr), std::string(1234, 'x'));
    // The fetch goes on from a 301 to /len, where the probe stops and reports the 5 bytes of the
    // redirect itself.
    EXPECT_EQ(fetchUrl(server.url("/moved"), nullptr), std::string(1234, 'x'));
    EXPECT_EQ(fetchUrl(server.url("/nolen"), nullptr), "abc");
    // Failure shows only as an empty string; the body of an error answer is not handed back.
    EXPECT_EQ(fetchUrl(server.url("/missing"), nullptr), "");
    EXPECT_EQ(fetchUrl(server.url("/hop/10"), nullptr), "");
    // The last request belongs to the refused /hop/10 chain, so this checks the header on a
    // request made after redirects.
    EXPECT_EQ(server.requests().back().header("User-Agent"), FetchAgent);
}

TEST(HttpRules, RedirectsNeverGoFromHttpsToHttp)
{
    // A redirect target must be http or https, and a start on https allows https alone. The scheme
    // is compared without regard to case, as the HTTPS row shows.
    struct Case {
        const char *from, *to;
        bool allowed;
    } cases[] = {
        {"http://a/x", "http://b/y", true},   {"http://a/x", "https://b/y", true},
        {"https://a/x", "https://b/y", true}, {"https://a/x", "http://b/y", false},
        {"HTTPS://a/x", "http://b/y", false}, {"http://a/x", "file:///etc/passwd", false},
        {"http://a/x", "ftp://b/y", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(HttpRules, CookiesMatchHostPathAndScheme)
{
    CookieJar jar;
    jar.add({"a", "1", ".example.com", "/", false});
    jar.add({"b", "2", "www.example.com", "/videos", false});
    jar.add({"c", "3", "www.example.com", "/", true});
    jar.add({"a", "9", ".example.com", "/", false}); // replaces the first
    EXPECT_EQ(jar.headerFor("http://www.example.com/videos/1"), "a=9; b=2");
    EXPECT_EQ(jar.headerFor("https://www.example.com/"), "a=9; c=3");
    EXPECT_EQ(jar.headerFor("http://www.example.com/videosx"), "a=9");
    EXPECT_EQ(jar.headerFor("http://example.com:8080/"), "a=9");
    EXPECT_EQ(jar.headerFor("http://badexample.com/"), "");
    // What would add a header line or another cookie to the request is not taken.
    for (const Cookie& c :
         {Cookie{"x", "1\r\nX-Injected: 1", ".example.com"}, Cookie{"y", "1; admin=1", ".example.com"},
          Cookie{"z=1", "2", ".example.com"}, Cookie{"", "3", ".example.com"}})
        jar.add(c);
    EXPECT_EQ(jar.headerFor("http://example.com/"), "a=9");
}

TEST_F(HttpTest, CancellingEndsAStalledRequestAtOnce)
{
    auto token = CancelToken::make();
    std::atomic<int64_t> got = 0;
    // The cancel comes once the half the server sends has arrived, in the stall after it.
    std::thread canceller([&] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (got < 50000 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        token->cancel();
    });
    // A stall time-out far off: only the cancel can end the request in the limit below, which
    // catches that wait on however slow a machine.
    HttpOptions patient = transferOptions();
    patient.stallTimeoutMs = 120000;
    const auto start = std::chrono::steady_clock::now();
    const StreamResult r = streamUrl(
        server.url("/stall"), {},
        [&](const char*, size_t n) {
            got += static_cast<int64_t>(n);
            return true;
        },
        token, patient);
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(r.end, StreamEnd::Cancelled);
    EXPECT_EQ(got, 50000);
    EXPECT_LT(took, std::chrono::seconds(30));

    // Without a cancel the stall time-out ends it as a failure.
    HttpOptions o = transferOptions();
    o.stallTimeoutMs = 1000;
    EXPECT_EQ(streamUrl(
                  server.url("/stall"), {}, [](const char*, size_t) { return true; }, nullptr, o)
                  .end,
              StreamEnd::Failed);
}

TEST(HttpsTest, CertificatesAreCheckedAndHttpsNeverFallsBackToHttp)
{
    // Static, so the folder object outlives both servers, which are locals of the test.
    static testsupport::TempDir keys;
    const loopback::Certificate& cert = loopback::testCertificate(keys.path().string());
    loopback::Server plain;
    // Both bodies have the same length but different letters, so a fetch shows which server
    // answered. A probe sees only the length, which is why plain.requests() is checked further
    // down.
    plain.route("/len", [](const loopback::Request&) { return Response::text(std::string(1234, 'p'), "video/mp4"); });
    loopback::Server tls(cert);
    tls.route("/len", [](const loopback::Request&) { return Response::text(std::string(1234, 't'), "video/mp4"); });
    tls.route("/across", [&](const loopback::Request&) { return Response::redirect(tls.url("/len")); });
    tls.route("/down", [&](const loopback::Request&) { return Response::redirect(plain.url("/len")); });
    // If this address were not https, the refusals below would prove nothing.
    ASSERT_EQ(tls.url("/len").rfind("https://", 0), 0u);

    HttpOptions fetch = transferOptions(), probe = probeOptions();
    // Both option sets must name the test certificate as trusted; the same requests with the
    // default options are refused below.
    fetch.caFile = probe.caFile = cert.certificateFile;
    EXPECT_EQ(fetchUrl(tls.url("/len"), nullptr, fetch), std::string(1234, 't'));
    EXPECT_EQ(fetchUrl(tls.url("/across"), nullptr, fetch), std::string(1234, 't'));
    EXPECT_EQ(probeStream(tls.url("/len"), nullptr, probe), 1234);
    EXPECT_EQ(probeStream(tls.url("/across"), nullptr, probe), 1234);
    // A certificate nobody vouches for is refused.
    EXPECT_EQ(fetchUrl(tls.url("/len"), nullptr, transferOptions()), "");
    EXPECT_EQ(probeStream(tls.url("/len"), nullptr, probeOptions()), -1);
    // Down to plain text: refused before anything is asked of the plain server.
    EXPECT_EQ(fetchUrl(tls.url("/down"), nullptr, fetch), "");
    EXPECT_EQ(probeStream(tls.url("/down"), nullptr, probe), -1);
    EXPECT_TRUE(plain.requests().empty());
    // Plain text to the https port is no answer either: the address decides the protocol.
    EXPECT_EQ(fetchUrl("http://" + tls.hostPort() + "/len", nullptr, fetch), "");
}

// A server that is slow but never silent, and the failures a user cannot see for themselves:
// each ends within its bound and says what went wrong.
TEST(HostileServers, EndInTheirBoundsAndNameTheCause)
{
    static testsupport::TempDir keys;
    const loopback::Certificate& cert = loopback::testCertificate(keys.path().string());
    loopback::Server server;
    loopback::Server tls(cert);
    server.route("/drip", [](const loopback::Request&) {
        Response r = Response::text("");
        r.send = Response::Send::DripHeaders;
        return r;
    });
    server.route("/trickle", [](const loopback::Request&) {
        Response r = Response::text(std::string(4000, 'x'), "video/mp4");
        r.rateBytesPerSecond = 20;
        return r;
    });
    server.route("/loop", [&](const loopback::Request&) { return Response::redirect(server.url("/loop")); });
    server.route("/file", [](const loopback::Request&) { return Response::redirect("file:///etc/passwd"); });
    tls.route("/len", [](const loopback::Request&) { return Response::text(std::string(1234, 't'), "video/mp4"); });

    HttpOptions o = transferOptions();
    o.headerTimeoutMs = 1000;
    o.lowSpeedTimeMs = 1000;
    const struct {
        std::string url, error;
    } cases[] = {
        {server.url("/drip"), "the server sent no whole answer within 1 s"},
        {server.url("/trickle"), "the transfer stayed below 100 bytes a second for 1 s"},
        {server.url("/loop"), "more than 10 redirects"},
        {server.url("/file"), "a redirect to file:///etc/passwd, which is not followed"},
        {tls.url("/len"), "the certificate of 127.0.0.1 was refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The lowest speed only where it is what is tested: the drip is slow too.
        o.lowSpeedBytes = c.url.find("/trickle") != std::string::npos ? 100 : 0;
        const auto start = std::chrono::steady_clock::now();
        const StreamResult r = streamUrl(
            c.url, {}, [](const char*, size_t) { return true; }, nullptr, o);
        EXPECT_EQ(r.end, StreamEnd::Failed);
        EXPECT_EQ(r.error, c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        const ProbeResult p = probeHeaders(c.url, nullptr, o);
        if (c.url.find("/trickle") == std::string::npos) { // the probe stops at the head
            EXPECT_FALSE(p.answered);
            EXPECT_EQ(p.error, c.error);
        }
    }
    server.stop();
}
