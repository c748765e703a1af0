/*
 * Turns stored settings and the add-files catalogue into the values downloading needs: the service
 * hosts, the number of parallel downloads and the list of media extensions.
 */
#include "DownloadSettings.h"

#include "AddFiles.h"
#include "Settings.h"

namespace brindle::download {

ServiceHosts serviceHosts(const Settings& s)
{
    ServiceHosts h;
    for (const SiteRule& site : siteRules())
        h.sites.push_back(s.siteHost(site.hostKey, site.defaultHost));
    h.youtubeRelay = s.youtubeRelay();
    h.generalRelay = s.generalRelay();
    // Looks up a host in h.sites, so it has to come after the loop that fills them.
    h.videoInfo = s.videoInfo(h.site("YouTubeHost"));
    return h;
}

int maxDownloads(const Settings& settings)
{
    // The store keeps one less than the number.
    int stored = settings.downloadThread();
    // With a limit of 5, stored values 0 to 4 are valid and mean 1 to 5; -1 or 5 falls back to the
    // default.
    if (stored < 0 || stored >= MaxDownloadsAtOnce)
        stored = Settings(std::filesystem::path()).downloadThread(); // a store without a file: the default
    return stored + 1;
}

std::vector<std::string> sourceExtensions()
{
    std::vector<std::string> out;
    const auto& filters = addFileFilters();
    if (DefaultFileFilter < 0 || DefaultFileFilter >= static_cast<int>(filters.size()))
        return out;
    const std::string& patterns = filters[DefaultFileFilter].patterns;
    size_t at = 0;
    while (at < patterns.size()) {
        size_t end = patterns.find(';', at);
        std::string p = patterns.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // "*.mp4;*.mkv" yields "mp4" and "mkv"; a bare "*." or a pattern of another shape is
        // skipped.
        if (p.rfind("*.", 0) == 0 && p.size() > 2)
            out.push_back(p.substr(2));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

} // namespace brindle::download
