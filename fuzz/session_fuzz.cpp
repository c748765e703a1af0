// The saved task list: any bytes as its file. A list that reads is written back to the same text,
// and that text reads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TaskSession.h"

using namespace brindle::session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TaskSession s;
    std::string error;
    const ParseResult r = parseSession(text, s, error);
    if (r != ParseResult::Ok) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const std::string written = sessionText(s);
    TaskSession again;
    if (parseSession(written, again, error) != ParseResult::Ok || sessionText(again) != written)
        std::abort();
    return 0;
}
