/*
 * Keeps a list of cookies under one lock and picks from it those that fit a request's address. A
 * cookie is checked before it enters the list, so joining entries into a header line later needs
 * no escaping. Name, domain and path together identify an entry, and both replacing and removing
 * go by them, whatever the value. Lookup splits the address first, outside the lock, then tests
 * the entries in list order.
 */
#include "CookieJar.h"

#include <algorithm>
#include <cctype>

#include "AsciiText.h"

namespace brindle::download {

namespace {

using ascii::lower;

bool same(const Cookie& a, const Cookie& b)
{
    return a.name == b.name && lower(a.domain) == lower(b.domain) && a.path == b.path;
}

// Expects `host` in lower case already. ".example.com" fits "example.com" and "a.example.com" but
// not "badexample.com", because the compared tail includes the dot.
bool domainMatches(const std::string& host, std::string domain)
{
    domain = lower(domain);
    if (domain.empty())
        return false;
    if (domain[0] == '.') {
        const std::string bare = domain.substr(1);
        return host == bare ||
            (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0);
    }
    return host == domain;
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (cookiePath.empty() || cookiePath == "/")
        return true;
    if (requestPath.rfind(cookiePath, 0) != 0)
        return false;
    // The prefix must end at a path boundary: "/foo" covers "/foo" and "/foo/bar" but not
    // "/foobar".
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

// A cookie goes into a request as part of one header line: control characters, or a ';' that
// would start another cookie, have no place in it.
bool fitsAHeader(const Cookie& c)
{
    const auto plain = [](const std::string& s) {
        return std::none_of(s.begin(), s.end(), [](char ch) { return (unsigned char)ch < 0x20 || ch == 0x7f; });
    };
    return !c.name.empty() && plain(c.name) && plain(c.value) && c.name.find_first_of(";=") == std::string::npos &&
        c.value.find(';') == std::string::npos;
}

} // namespace

void CookieJar::add(const Cookie& cookie)
{
    if (!fitsAHeader(cookie))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) { return same(c, cookie); });
    if (it != cookies_.end())
        *it = cookie;
    else
        cookies_.push_back(cookie);
}

void CookieJar::remove(const Cookie& cookie)
{
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.erase(std::remove_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) { return same(c, cookie); }),
                   cookies_.end());
}

void CookieJar::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.clear();
}

std::string CookieJar::headerFor(const std::string& url) const
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return {};
    const bool https = lower(url.substr(0, schemeEnd)) == "https";
    std::string rest = url.substr(schemeEnd + 3);
    const size_t slash = rest.find_first_of("/?#");
    std::string host = lower(rest.substr(0, slash));
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    // A query may follow the host directly, as in "host?x=1": the path is then empty here and
    // becomes "/" below.
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path[0] != '/')
        path = "/" + path;
    // User info goes before the port is cut: in "user:pw@host" the last colon belongs to the user
    // info, and cutting there first would leave "user" as the host.
    if (const size_t at = host.rfind('@'); at != std::string::npos)
        host = host.substr(at + 1);
    if (const size_t colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos)
        host = host.substr(0, colon);

    std::lock_guard<std::mutex> lock(mutex_);
    std::string header;
    for (const Cookie& c : cookies_) {
        if ((c.secure && !https) || !domainMatches(host, c.domain) || !pathMatches(path, c.path))
            continue;
        if (!header.empty())
            header += "; ";
        header += c.name + "=" + c.value;
    }
    return header;
}

} // namespace brindle::download
