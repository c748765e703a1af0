/*
 * Reads meaning out of remote text with plain string searches. A table of sites decides which
 * addresses are accepted and in which mode, and the settings supply the hosts, matched to the
 * table by position. For accepted pages the helpers cut titles, thumbnails and quality labels out
 * of HTML by fixed markers and offsets. For direct links, directFileName picks a raw name,
 * isDirectMedia judges it together with the content type, and directName splits and sanitises it.
 * Text that does not fit gives empty values or defaults.
 */
#include "LinkRules.h"

#include "AsciiText.h"
#include "DownloadNames.h"

#include <algorithm>
#include <cctype>

namespace brindle::download {

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

using ascii::lower;
using ascii::upper;

// An empty host means the site is switched off, so it must not match. The text may stand anywhere
// in the address, not only at its start.
bool hasServiceText(const std::string& address, const std::string& host, const std::string& path)
{
    if (host.empty())
        return false;
    return contains(address, "http://" + host + path) || contains(address, "https://" + host + path);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ascii::lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes in one pass, so "%2541" becomes "%41" and is not decoded again. An escape that is cut
// short or not hexadecimal is copied as it stands: "a%20b%zz" gives "a b%zz".
std::string percentDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

} // namespace

namespace {

// A row's position ties it to the entry of ServiceHosts::sites with the same index, so moving a
// row here means moving its host as well.
constexpr SiteRule Sites[] = {
    // host key, default host, path marker, mode
    {"YouTubeHost", "www.youtube.com", "/watch?v=", AnalysisMode::YouTube},
    {"VimeoHost", "vimeo.com", "/", AnalysisMode::Page},
    {"FacebookHost", "www.facebook.com", "/photo.php?v=", AnalysisMode::Page},
    {"LiveLeakHost", "www.liveleak.com", "/view?i=", AnalysisMode::Page},
    {"MetacafeHost", "www.metacafe.com", "/watch/", AnalysisMode::Page},
};

} // namespace

std::span<const SiteRule> siteRules() { return Sites; }

std::string ServiceHosts::site(const std::string& hostKey) const
{
    // Both bounds are checked because the settings' list may be shorter than the table; rows
    // without a host count as absent.
    for (size_t i = 0; i < std::size(Sites) && i < sites.size(); ++i)
        if (hostKey == Sites[i].hostKey)
            return sites[i];
    return {};
}

AnalysisMode analysisMode(const std::string& address, const ServiceHosts& h)
{
    for (size_t i = 0; i < std::size(Sites) && i < h.sites.size(); ++i)
        if (hasServiceText(address, h.sites[i], Sites[i].pathMarker))
            return Sites[i].mode;
    return AnalysisMode::None;
}

std::string relayPageUrl(AnalysisMode mode, const ServiceHosts& hosts)
{
    return "http://" + (mode == AnalysisMode::YouTube ? hosts.youtubeRelay : hosts.generalRelay);
}

// With OgTitleMarker, 29 characters long, at the start of a line that goes on with Cat, a quote
// and ">", from is 29 and q is 33, so 3 characters, "Cat", are returned.
std::string openGraphValue(const std::string& line, const std::string& marker)
{
    const size_t p = line.find(marker);
    const size_t q = line.find('>');
    if (p == std::string::npos || q == std::string::npos)
        return {};
    const size_t from = p + marker.size();
    // The ">" is searched from the start of the line, so it can lie before the marker. The
    // unsigned length below would then wrap round and take in the rest of the line.
    if (q <= from) // nothing between the marker and the character before ">"
        return {};
    return line.substr(from, q - 1 - from);
}

// The first line holding the marker decides, even when its value turns out empty; later lines are
// not tried.
std::string firstOpenGraphValue(const std::vector<std::string>& lines, const std::string& marker)
{
    for (const std::string& line : lines)
        if (contains(line, marker))
            return openGraphValue(line, marker);
    return {};
}

// Blank lines are kept as empty strings, but a break at the very end adds none: "a\r\n\r\nb\n"
// gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& bytes)
{
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            out.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

std::string youtubeLabel(const std::string& linkText)
{
    // Thirteen characters leave no label, and fewer would make the length below wrap. "Download
    // (HD)" has 15, so 2 characters from position 12 on are kept: "HD".
    if (linkText.size() <= 13)
        return {};
    return linkText.substr(12, linkText.size() - 13);
}

std::vector<std::string> pageQualityLabels(const std::string& bodyHtml)
{
    static const std::string marker = "? DOWNLOAD ";
    std::vector<std::string> labels;
    // Searching an upper-case copy finds the marker and the closing tag in either case, and so the
    // labels come out in upper case too.
    std::string s = upper(bodyHtml);
    for (size_t at; (at = s.find(marker)) != std::string::npos;) {
        s.erase(0, at);
        // The marker is 11 characters long, so the format is the 3 after it. The quality starts at
        // character 26 and runs to the closing tag: "MP4" and "720P" give "MP4, 720P". Without
        // that tag the quality stays empty.
        const std::string format = s.substr(11, 3);
        s.erase(0, std::min<size_t>(26, s.size()));
        const size_t end = s.find("</B>");
        const std::string quality = end == std::string::npos ? std::string() : s.substr(0, end);
        labels.push_back(format + ", " + quality);
    }
    return labels;
}

// Works forwards by cutting off what has been read, so the order matters: info block, image, then
// the first link after the image. Whatever is missing ends the search and leaves the fields not
// yet reached empty.
PageInfo pageInfo(const std::string& bodyHtml)
{
    PageInfo info;
    std::string s = bodyHtml;
    if (const size_t at = s.find("id=info class=j>"); at != std::string::npos)
        s.erase(0, at + 1);
    static const std::string img = "IMG class=m src=\"";
    const size_t at = s.find(img);
    if (at == std::string::npos)
        return info;
    s.erase(0, at + img.size());
    info.thumbnail = s.substr(0, s.find('"'));
    const size_t link = s.find("<A");
    if (link == std::string::npos)
        return info;
    s.erase(0, link + 1);
    const size_t close = s.find('>');
    if (close == std::string::npos)
        return info;
    s.erase(0, close + 1);
    info.title = s.substr(0, s.find('<'));
    return info;
}

std::string downloadBaseName(const std::string& sanitisedTitle, int labelIndex)
{
    return sanitisedTitle + std::to_string(labelIndex);
}

std::string directFileName(const std::string& url, const std::string& contentDisposition)
{
    if (!contentDisposition.empty()) {
        // Only the search uses the lower-case copy; its positions are applied to the original
        // text, so the name keeps its case.
        const std::string cd = lower(contentDisposition);
        // The extended form is tried first and so wins over a plain filename in the same header.
        // "UTF-8''a%20b.mp4" gives "a b.mp4".
        if (size_t at = cd.find("filename*="); at != std::string::npos) {
            std::string v = contentDisposition.substr(at + 10);
            v = v.substr(0, v.find(';'));
            if (const size_t q = v.find("''"); q != std::string::npos)
                v = v.substr(q + 2);
            v = percentDecode(ascii::trim(v, ascii::Blanks));
            if (!v.empty())
                return v;
        }
        for (size_t at = cd.find("filename="); at != std::string::npos; at = cd.find("filename=", at + 1)) {
            if (at > 0 && cd[at - 1] == '*')
                continue;
            std::string v = ascii::trim(contentDisposition.substr(at + 9), ascii::Blanks);
            // A quoted name may hold semicolons and ends at the closing quote, or at the end of
            // the text when there is none. An unquoted one ends at the first semicolon.
            if (!v.empty() && v[0] == '"') {
                v = v.substr(1, v.find('"', 1) == std::string::npos ? std::string::npos : v.find('"', 1) - 1);
            } else {
                v = ascii::trim(v.substr(0, v.find(';')), ascii::Blanks);
            }
            if (!v.empty())
                return v;
        }
    }
    std::string path = url;
    if (const size_t scheme = path.find("://"); scheme != std::string::npos)
        path = path.substr(scheme + 3);
    // The query goes before the slashes are looked for, since it may hold slashes itself. An
    // address with no path gives an empty name rather than its host.
    path = path.substr(0, path.find_first_of("?#"));
    const size_t slash = path.find('/');
    path = slash == std::string::npos ? std::string() : path.substr(slash);
    // Decoding comes after the split, so an escaped slash can end up inside the name; directName
    // cuts at it later.
    return percentDecode(path.substr(path.find_last_of('/') + 1));
}

bool isDirectMedia(const std::string& contentType, const std::string& fileName,
                   const std::vector<std::string>& extensions)
{
    const std::string type = lower(ascii::trim(contentType, ascii::Blanks));
    if (type.rfind("video/", 0) == 0 || type.rfind("audio/", 0) == 0)
        return true;
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = lower(fileName.substr(dot + 1));
    return !ext.empty() &&
        std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return lower(e) == ext; });
}

DirectName directName(const std::string& fileName)
{
    // Only the last component counts, whatever separators the remote name carries.
    std::string name =
        fileName.substr(fileName.find_last_of("/\\") == std::string::npos ? 0 : fileName.find_last_of("/\\") + 1);
    // A dot in first place does not start an extension: ".clip" is all stem and gets the format
    // "mp4", while "a.b.avi" splits into "a.b" and "avi".
    const size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
    DirectName out;
    out.base = stem.empty() ? "Download" : sanitiseTitle(stem);
    out.format = ext.empty() ? "mp4" : sanitiseFormat(ext);
    return out;
}

} // namespace brindle::download
