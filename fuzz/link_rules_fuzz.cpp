// The relay page and Open Graph readers and the direct-link names: whatever a remote page or
// header says, a download name keeps to letters, digits and "_".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "DownloadNames.h"
#include "LinkRules.h"

namespace {

void requirePlain(const std::string& name)
{
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace brindle::download;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PageInfo info = pageInfo(text);
    requirePlain(sanitiseTitle(info.title));
    for (const std::string& label : pageQualityLabels(text)) {
        const std::string format = formatOfLabel(label);
        requirePlain(format);
        if (format.size() > 16)
            std::abort();
    }
    const auto lines = splitLines(text);
    (void)firstOpenGraphValue(lines, OgImageMarker);
    (void)firstOpenGraphValue(lines, OgTitleMarker);
    for (const std::string& line : lines)
        (void)youtubeLabel(line);
    // The first line as an address, the rest as a Content-Disposition header.
    const size_t cut = text.find('\n');
    const std::string url = text.substr(0, cut);
    const std::string disposition = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const DirectName direct = directName(directFileName(url, disposition));
    requirePlain(direct.base);
    requirePlain(direct.format);
    (void)isDirectMedia(disposition, url, {"mp4", "flv"});
    return 0;
}
