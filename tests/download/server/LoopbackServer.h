#pragma once
// A small HTTP/1.1 server on 127.0.0.1 that plays the outside parties of the download road in
// tests, benchmarks and the demo: one thread per connection, one answer per connection.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

struct Request {
    std::string method, target, path, query; // target = path + "?" + query
    std::map<std::string, std::string> headers; // names in lower case
    std::vector<std::string> headerLines; // as sent, in order
    std::string header(const std::string& name) const;
};

struct Response {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // How the body goes out.
    enum class Send {
        Whole, // Content-Length = body size
        NoLength, // no Content-Length; the connection closes after the body
        Announce, // Content-Length = announced, then the whole body (may differ)
        CutHalf, // Content-Length = body size, half the body, then the connection closes
        Stall, // Content-Length = body size, half the body, then nothing until the server stops
        DripHeaders, // the status line, then one header line each dripIntervalMs: dripLines of them,
        // then the rest of the answer whole, or without end (-1) until the server stops
    } send = Send::Whole;
    int dripIntervalMs = 100;
    int dripLines = -1;
    int64_t announced = 0;
    int64_t rateBytesPerSecond = 0; // 0: as fast as the socket takes it

    static Response text(const std::string& body, const std::string& type = "text/html; charset=utf-8");
    static Response error(int code);
    static Response redirect(const std::string& location, int code = 302);
};

using Handler = std::function<Response(const Request&)>;

// A certificate for 127.0.0.1 made for one test run: self-signed, so its own file is the
// authority a client is told to trust.
struct Certificate {
    std::string certificateFile, keyFile; // PEM
};
// Makes (once per process) a certificate and key under `folder`.
const Certificate& testCertificate(const std::string& folder);

class Server {
public:
    Server();
    // An https server with `certificate`.
    explicit Server(const Certificate& certificate);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The longest matching path prefix answers; 404 when none does. Set before requests come.
    void route(const std::string& prefix, Handler handler);
    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return (tls_ ? "https://" : "http://") + hostPort() + path; }

    std::vector<Request> requests() const;
    void clearRequests();
    // Ends stalls and closes every connection; the destructor does this too.
    void stop();

private:
    void listenOn();
    void acceptLoop();
    void serve(int fd);

    void* tls_ = nullptr; // SSL_CTX* of an https server

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::map<std::string, Handler> routes_;
    std::vector<Request> log_;
    std::vector<std::thread> workers_;
    std::vector<int> openFds_;
};

} // namespace loopback
