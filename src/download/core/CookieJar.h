#pragma once
// The cookies the embedded browser holds, for the requests the program makes itself.
// Threads: the browser adapter adds and removes cookies on the user-interface thread while
// download and probe threads read headers; every method takes the jar's lock.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace brindle::download {

struct Cookie {
    std::string name, value;
    std::string domain; // ".example.com" matches subdomains; "example.com" only itself
    std::string path = "/";
    bool secure = false; // only sent over https
};

class CookieJar {
public:
    // Replaces a cookie of the same name, domain and path. One that cannot go into a request's
    // header as it is (control characters, a ';') is not taken.
    void add(const Cookie& cookie);
    void remove(const Cookie& cookie);
    void clear();
    // "name=value; name2=value2" for a request to `url`; empty when none applies.
    std::string headerFor(const std::string& url) const;

private:
    mutable std::mutex mutex_;
    std::vector<Cookie> cookies_;
};

} // namespace brindle::download
