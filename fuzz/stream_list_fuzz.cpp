// The audio and subtitle lists read from the engine's information text.
#include <cstdint>
#include <string_view>

#include "StreamList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view info(reinterpret_cast<const char*>(data), size);
    (void)brindle::readStreamLists(info);
    (void)brindle::languageName(info);
    return 0;
}
