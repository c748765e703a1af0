#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "AsciiText.h"

namespace loopback {

namespace {

using brindle::ascii::lower;

const char* reason(int code)
{
    switch (code) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// One connection, plain or over TLS.
struct Conn {
    int fd;
    SSL* ssl = nullptr;
    ssize_t read(char* buf, size_t n) { return ssl ? SSL_read(ssl, buf, static_cast<int>(n)) : ::recv(fd, buf, n, 0); }
    // A send may take only part of the data, so this loops until everything is out and reports
    // false once the peer is gone. On a plain socket MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a SIGPIPE that would end the process.
    bool sendAll(const char* data, size_t n)
    {
        while (n > 0) {
            const ssize_t k = ssl ? SSL_write(ssl, data, static_cast<int>(n)) : ::send(fd, data, n, MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            data += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }
};

void addExtension(X509* cert, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

} // namespace

std::string Request::header(const std::string& name) const
{
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

Response Response::text(const std::string& body, const std::string& type)
{
    Response r;
    r.headers.push_back({"Content-Type", type});
    r.body = body;
    return r;
}
Response Response::error(int code)
{
    Response r = text("status " + std::to_string(code), "text/plain");
    r.status = code;
    return r;
}
Response Response::redirect(const std::string& location, int code)
{
    Response r = text("moved", "text/plain");
    r.status = code;
    r.headers.push_back({"Location", location});
    return r;
}

// Made once per process under the lock; later calls return the same pair of files and ignore their
// folder argument.
const Certificate& testCertificate(const std::string& folder)
{
    static Certificate made;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!made.certificateFile.empty())
        return made;
    std::filesystem::create_directories(folder);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago, which tolerates small clock differences, until seven days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    // Clients that connect by address compare it with this entry. The CA flag below lets the
    // certificate serve as its own trust anchor.
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    // Signing comes last because the signature covers the fields and extensions set above.
    X509_sign(cert, key, EVP_sha256());
    const std::string certFile = folder + "/loopback-cert.pem", keyFile = folder + "/loopback-key.pem";
    FILE* f = std::fopen(certFile.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(keyFile.c_str(), "wb");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
    made = {certFile, keyFile};
    return made;
}

Server::Server() { listenOn(); }

Server::Server(const Certificate& certificate)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, certificate.certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, certificate.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("loopback server: cannot load the certificate");
    // Must be set before listenOn(), which starts the thread whose workers read tls_ to choose
    // between plain and TLS.
    tls_ = ctx;
    listenOn();
}

void Server::listenOn()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() below reads back which one it was, so
    // several servers can run side by side.
    a.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

Server::~Server()
{
    // The workers' SSL objects come from the context, so they must have ended before it is freed.
    // A plain server passes null, which SSL_CTX_free() accepts.
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

void Server::stop()
{
    // Only the first call does the work, so the destructor may follow an explicit stop().
    if (stopping_.exchange(true))
        return;
    ::shutdown(listenFd_, SHUT_RDWR);
    {
        // Workers remove their descriptor under this same lock before closing it, so each number
        // listed still belongs to its connection. Taking the lock after setting the flag also
        // means no waiter can miss the notification: it has either seen the flag or is already
        // waiting.
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : openFds_)
            ::shutdown(fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    if (acceptThread_.joinable())
        acceptThread_.join();
    // With the accept thread joined, no further workers can appear. They are joined outside the
    // lock because each needs it to finish.
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers)
        t.join();
    ::close(listenFd_);
}

// Registering a prefix again replaces its handler, also while the server runs; a request already
// being answered keeps its own copy.
void Server::route(const std::string& prefix, Handler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[prefix] = std::move(handler);
}

std::vector<Request> Server::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

void Server::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

void Server::acceptLoop()
{
    while (!stopping_) {
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) {
            if (stopping_)
                return;
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again under the lock: stop() may already have gone through openFds_, and a
        // connection added after that would not be shut down, leaving its worker blocked in a
        // read.
        if (stopping_) {
            ::close(fd);
            return;
        }
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void Server::serve(int fd)
{
    Conn conn{fd};
    if (tls_) {
        conn.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
        SSL_set_fd(conn.ssl, fd);
        if (SSL_accept(conn.ssl) != 1) {
            // A client that refused the certificate: nothing to answer.
            SSL_free(conn.ssl);
            std::lock_guard<std::mutex> lock(mutex_);
            openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
            ::close(fd);
            return;
        }
    }
    std::string in;
    char buf[8192];
    // Reads up to the blank line that ends the head, or until 64 KiB have arrived. A request body
    // is not parsed.
    while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
        const ssize_t k = conn.read(buf, sizeof buf);
        if (k <= 0)
            break;
        in.append(buf, static_cast<size_t>(k));
    }
    Request req;
    const size_t end = in.find("\r\n\r\n");
    // An incomplete head leaves the request empty; it is still logged and goes through the route
    // search with an empty path.
    if (end != std::string::npos) {
        size_t pos = in.find("\r\n");
        const std::string first = in.substr(0, pos);
        // For "GET /get?id=7 HTTP/1.1" the spaces are at 3 and 13, giving the target "/get?id=7",
        // the path "/get" and the query "id=7".
        const size_t s1 = first.find(' '), s2 = first.find(' ', s1 + 1);
        req.method = first.substr(0, s1);
        req.target = first.substr(s1 + 1, s2 - s1 - 1);
        const size_t q = req.target.find('?');
        req.path = req.target.substr(0, q);
        req.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        // pos stands on the line break before the next header, and reaches end after the last one.
        while (pos < end) {
            const size_t next = in.find("\r\n", pos + 2);
            const std::string line = in.substr(pos + 2, next - pos - 2);
            pos = next;
            if (line.empty())
                break;
            req.headerLines.push_back(line);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string v = line.substr(colon + 1);
                v.erase(0, v.find_first_not_of(' '));
                // Names are stored in lower case to match header(). A repeated header keeps its
                // last value here, while headerLines keeps every occurrence.
                req.headers[lower(line.substr(0, colon))] = v;
            }
        }
    }

    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(req);
        // The longest matching prefix wins, whatever the order of registration. The handler is
        // copied out so that it runs without the lock and may itself call route() or requests().
        size_t best = 0;
        for (auto& [prefix, h] : routes_)
            if (req.path.rfind(prefix, 0) == 0 && prefix.size() >= best) {
                best = prefix.size();
                handler = h;
            }
    }
    Response r = handler ? handler(req) : Response::error(404);

    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    // The status line goes out at once, then one filler header per interval. A negative dripLines
    // continues until the client leaves or the server stops. The lock is dropped around each send
    // so a slow client doesn't hold up other connections.
    if (r.send == Response::Send::DripHeaders) {
        bool sent = conn.sendAll(head.data(), head.size());
        std::unique_lock<std::mutex> lock(mutex_);
        for (int i = 0; sent && (r.dripLines < 0 || i < r.dripLines) &&
             !stopped_.wait_for(lock, std::chrono::milliseconds(r.dripIntervalMs), [this] { return stopping_.load(); });
             ++i) {
            const std::string line = "X-Drip: " + std::to_string(i) + "\r\n";
            lock.unlock();
            sent = conn.sendAll(line.data(), line.size());
            lock.lock();
        }
        lock.unlock();
        if (r.dripLines < 0) {
            r.send = Response::Send::NoLength;
            r.body.clear();
        } else {
            r.send = Response::Send::Whole;
        }
        // The status line has already been sent; what follows adds only the remaining headers.
        head.clear();
    }
    for (auto& [k, v] : r.headers)
        head += k + ": " + v + "\r\n";
    size_t bodyOut = r.body.size();
    switch (r.send) {
    case Response::Send::Whole:
        head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        break;
    // Without a length, the closing of the connection marks the end of the body.
    case Response::Send::NoLength:
        break;
    case Response::Send::Announce:
        // The announced length is independent of the body: 3 << 30 promises 3221225472 bytes even
        // when the body is empty.
        head += "Content-Length: " + std::to_string(r.announced) + "\r\n";
        break;
    case Response::Send::DripHeaders:
        break;
    case Response::Send::CutHalf:
    case Response::Send::Stall:
        head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        // The full length is promised but half is sent, rounded down: 500 bytes of 1001.
        bodyOut = r.body.size() / 2;
        break;
    }
    head += "Connection: close\r\n\r\n";
    bool ok = stopping_ || conn.sendAll(head.data(), head.size());
    if (req.method != "HEAD") {
        // A limited rate is sent in twentieths of a second: 100000 bytes per second gives pieces
        // of 5000, due 50 ms apart. Rates below 20 would give zero, so the loop raises the piece
        // to one byte. Deadlines count from the start, so delays do not add up.
        const size_t piece = r.rateBytesPerSecond > 0 ? static_cast<size_t>(r.rateBytesPerSecond / 20) : bodyOut;
        const auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; ok && at < bodyOut && !stopping_;) {
            const size_t n = std::min(std::max<size_t>(piece, 1), bodyOut - at);
            ok = conn.sendAll(r.body.data() + at, n);
            at += n;
            if (r.rateBytesPerSecond > 0)
                std::this_thread::sleep_until(start +
                                              std::chrono::microseconds(static_cast<int64_t>(
                                                  at * 1e6 / static_cast<double>(r.rateBytesPerSecond))));
        }
    }
    // Keeps the connection open and silent until stop().
    if (r.send == Response::Send::Stall) {
        std::unique_lock<std::mutex> lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_.load(); });
    }
    if (conn.ssl)
        SSL_shutdown(conn.ssl);
    ::shutdown(fd, SHUT_WR);
    // Let the peer read everything before the socket goes.
    pollfd p{fd, POLLIN, 0};
    // Closing a socket with unread input can reset the connection and lose data still on its way
    // to the peer, so input is drained until the peer closes or stays quiet for 200 ms.
    while (::poll(&p, 1, 200) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) {}
    if (conn.ssl)
        SSL_free(conn.ssl);
    std::lock_guard<std::mutex> lock(mutex_);
    // Removed before closing, under the lock, because the system may give the same number to the
    // next connection.
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    ::close(fd);
}

} // namespace loopback
