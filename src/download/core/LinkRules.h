#pragma once
// The text rules of link analysis: which addresses are accepted, and how titles, thumbnails,
// quality labels and direct-link file names are read out of remote text. Pure functions.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brindle::download {

enum class AnalysisMode { None = 0, YouTube = 1, Page = 2 };

// One video site: where its pages live and how the link window reads them. A new site is one row
// of siteRules().
struct SiteRule {
    const char* hostKey; // its key in the settings' [Download] section
    const char* defaultHost; // where it lives when the settings do not say
    const char* pathMarker; // its video pages are "http://" or "https://" + host + this
    AnalysisMode mode;
};
std::span<const SiteRule> siteRules();

// Where the sites and relay pages live, as the settings say.
struct ServiceHosts {
    // The host of each row of siteRules(), in its order, e.g. "www.youtube.com" (empty: the site is
    // off); hosts may carry a port and a path prefix ("127.0.0.1:8080/vimeo").
    std::vector<std::string> sites;
    std::string youtubeRelay, generalRelay; // relay page addresses without a scheme
    std::string videoInfo; // YouTube's information address, e.g. "http://www.youtube.com/get_video_info?"
    // The host of the row with `hostKey`; empty when there is none.
    std::string site(const std::string& hostKey) const;
};

// The mode of the first site whose page the address contains; None when it contains none.
AnalysisMode analysisMode(const std::string& address, const ServiceHosts& hosts);

// The page the browser loads for a mode: "http://" + the relay address.
std::string relayPageUrl(AnalysisMode mode, const ServiceHosts& hosts);

// The Open Graph value after `marker` (29 characters for og:image and og:title): from just after
// the marker up to, not including, the character right before the line's first ">".
std::string openGraphValue(const std::string& line, const std::string& marker);
inline constexpr const char* OgImageMarker = "property=\"og:image\" content=\"";
inline constexpr const char* OgTitleMarker = "property=\"og:title\" content=\"";
// The value of the first of `lines` holding `marker`; empty when none does.
std::string firstOpenGraphValue(const std::vector<std::string>& lines, const std::string& marker);

// Bytes split at line breaks (CR, LF or CR LF), without them.
std::vector<std::string> splitLines(const std::string& bytes);

// The relay page's stream link text "Download   (label)": the label, that is the text without
// its first 12 and its last character.
std::string youtubeLabel(const std::string& linkText);
inline constexpr const char* YouTubeLinkMarker = "Download   (";
inline constexpr const char* PageLinkMarker = "? Download ";

// Quality labels of the general relay page's body HTML: "FMT, quality" for each "? DOWNLOAD ".
std::vector<std::string> pageQualityLabels(const std::string& bodyHtml);

struct PageInfo {
    std::string thumbnail; // empty when absent
    std::string title; // not yet sanitised
};
PageInfo pageInfo(const std::string& bodyHtml);

// The label of a task's stream index in the Part's name: title + index.
std::string downloadBaseName(const std::string& sanitisedTitle, int labelIndex);

// ---- Direct links ------------------------------------------------------------------------

// The file name a direct link would give: from Content-Disposition's filename (plain or
// RFC 5987 form) when present, else the address's last path segment (query and fragment off,
// percent escapes decoded). Not sanitised.
std::string directFileName(const std::string& url, const std::string& contentDisposition);

// True for a "video/*" or "audio/*" type, or a file name ending in one of `extensions`
// (without dots, compared without regard to case).
bool isDirectMedia(const std::string& contentType, const std::string& fileName,
                   const std::vector<std::string>& extensions);

// Base and format of a direct link's file, both sanitised; the format is the extension.
struct DirectName {
    std::string base, format;
};
DirectName directName(const std::string& fileName);

} // namespace brindle::download
