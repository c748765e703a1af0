// The cookie jar: cookies and addresses made of any bytes. The header for a request never holds
// a line break or another control character: it goes into the request as one header line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CookieJar.h"

using brindle::download::Cookie;
using brindle::download::CookieJar;

namespace {

// The next field: bytes up to a 0xff byte or the end.
std::string field(const uint8_t*& p, const uint8_t* end)
{
    std::string out;
    while (p < end && *p != 0xff)
        out += char(*p++);
    if (p < end)
        ++p;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    CookieJar jar;
    std::string url = "http://example.com/";
    while (p < end) {
        const uint8_t op = *p++;
        Cookie c;
        c.name = field(p, end);
        c.value = field(p, end);
        c.domain = field(p, end);
        c.path = field(p, end);
        c.secure = op & 1;
        if (op & 2) {
            url = field(p, end);
        } else if (op & 4) {
            jar.remove(c);
        } else {
            jar.add(c);
        }
        const std::string header = jar.headerFor(url);
        for (const char ch : header)
            if ((unsigned char)ch < 0x20 || ch == 0x7f)
                std::abort();
    }
    return 0;
}
