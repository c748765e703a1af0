// The update information file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "UpdateFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using brindle::update::UpdateVerdict;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const UpdateVerdict v = brindle::update::readUpdateFile(body);
    // An announcement comes only with the marker and is never longer than the file.
    if (v.kind == UpdateVerdict::Kind::NewVersion &&
        (body.find("<download>") == std::string_view::npos || v.announcement.size() > size))
        std::abort();
    if (v.kind != UpdateVerdict::Kind::NewVersion && !v.announcement.empty())
        std::abort();
    (void)brindle::update::versionNumber(body);
    return 0;
}
