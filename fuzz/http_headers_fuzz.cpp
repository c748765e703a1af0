// HTTP response heads: any bytes as the lines a server sends. Header names come out in lower
// case, a status is a three-digit one or none, and a range answer is checked without fault.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "HttpClient.h"

using namespace brindle::download;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ResponseHead head;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size() - 1;
        head.line(text.substr(at, nl + 1 - at));
        at = nl + 1;
    }
    if (head.status != 0 && (head.status < 100 || head.status > 999))
        std::abort();
    for (const auto& [name, value] : head.headers)
        for (const char c : name)
            if (std::isupper(static_cast<unsigned char>(c)))
                std::abort();
    (void)head.isRedirect();
    const int64_t from = size > 0 ? int64_t(data[0]) * 1000 : 0;
    (void)answersRange({head.status, head.header("content-range")}, from, from + int64_t(size));
    (void)redirectAllowed("https://a.example/", head.header("location"));
    return 0;
}
