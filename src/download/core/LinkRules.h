#pragma once
// The text rules of link analysis: which addresses are accepted, and how titles, thumbnails,
// quality labels and direct-link file names are read out of remote text. Pure functions.
#include <optional>
#include <string>
#include <vector>

namespace brindle::download {

// Where the services and relay pages live; the defaults are in the settings store.
struct ServiceHosts {
    std::string youtube, vimeo, facebook, liveleak, metacafe; // web hosts, e.g. "www.youtube.com"
    std::string youtubeRelay, generalRelay; // relay page addresses without a scheme
    std::string videoInfo; // YouTube's information address, e.g. "http://www.youtube.com/get_video_info?"
};

enum class AnalysisMode { None = 0, YouTube = 1, Page = 2 };

// Mode 1 when the address contains a YouTube text, 2 for another service's text, None when it
// contains none of the ten texts.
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
