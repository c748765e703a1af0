#include "EngineOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace brindle::engine {

std::vector<std::string> splitOptionString(const std::string& text)
{
    std::vector<std::string> out;
    std::string cur;
    bool inQuote = false, have = false;
    for (char c : text) {
        if (c == '"') {
            inQuote = !inQuote;
            have = true;
        } else if (!inQuote && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (have)
                out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have)
        out.push_back(cur);
    return out;
}

namespace {

// Locale-independent decimal parsing: the application may run under a locale with ',' decimals.
bool parseDouble(const std::string& s, double& v)
{
    if (s.empty())
        return false;
    const char* b = s.data();
    if (*b == '+')
        ++b;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

bool parseInt(const std::string& s, int& v)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// "128k", "12.2k", "2M", "64000".
bool parseBitrate(const std::string& s, int64_t& v)
{
    if (s.empty())
        return false;
    double mul = 1;
    std::string num = s;
    switch (s.back()) {
    case 'k':
    case 'K':
        mul = 1e3;
        num.pop_back();
        break;
    case 'M':
        mul = 1e6;
        num.pop_back();
        break;
    case 'G':
        mul = 1e9;
        num.pop_back();
        break;
    default:
        break;
    }
    double d;
    if (!parseDouble(num, d) || d < 0)
        return false;
    v = static_cast<int64_t>(std::llround(d * mul));
    return true;
}

// Seconds ("12.5") or [hh:]mm:ss[.frac], to microseconds.
bool parseTime(const std::string& s, int64_t& us)
{
    if (s.empty())
        return false;
    double total = 0;
    size_t start = 0;
    int parts = 0;
    while (true) {
        size_t colon = s.find(':', start);
        std::string piece = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        double v;
        if (!parseDouble(piece, v) || v < 0)
            return false;
        total = total * 60 + v;
        if (++parts > 3)
            return false;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    us = static_cast<int64_t>(std::llround(total * 1e6));
    return true;
}

// "15000/1001", "16:9", "23.976", "1.7778"; abbreviations ("pal", "ntsc") for rates.
bool parseRatio(const std::string& s, Rational& r, int maxDen, bool rateNames)
{
    size_t sep = s.find_first_of("/:");
    if (sep != std::string::npos) {
        int a, b;
        if (!parseInt(s.substr(0, sep), a) || !parseInt(s.substr(sep + 1), b) || a <= 0 || b <= 0)
            return false;
        AVRational q{a, b};
        av_reduce(&q.num, &q.den, a, b, INT_MAX);
        r = {q.num, q.den};
        return true;
    }
    double d;
    if (parseDouble(s, d)) {
        if (d <= 0)
            return false;
        AVRational q = av_d2q(d, maxDen);
        r = {q.num, q.den};
        return r.valid();
    }
    if (rateNames) {
        AVRational q;
        if (av_parse_video_rate(&q, s.c_str()) == 0 && q.num > 0 && q.den > 0) {
            r = {q.num, q.den};
            return true;
        }
    }
    return false;
}

bool safeFilterArgs(const std::string& a)
{
    // Only what crop/pad/scale expressions need: no graph syntax (',;[]') and no quoting.
    return std::all_of(a.begin(), a.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("_:=.+-*/() ").find(char(c)) != std::string_view::npos;
    });
}

std::string realText(double v)
{
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// nativeeq=brightness:contrast / nativehue=hue:saturation, positional or named, -100..100.
bool parseNativeValues(const std::string& args, const char* firstName, const char* secondName, double& first,
                       double& second)
{
    first = second = 0;
    if (args.empty())
        return true;
    size_t start = 0;
    int pos = 0;
    while (start <= args.size()) {
        size_t colon = args.find(':', start);
        std::string piece = args.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string key;
        size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            key = piece.substr(0, eq);
            piece = piece.substr(eq + 1);
        } else {
            key = pos == 0 ? firstName : pos == 1 ? secondName : "";
        }
        double v;
        if (!parseDouble(piece, v))
            return false;
        v = std::clamp(v, -100.0, 100.0);
        if (key == firstName)
            first = v;
        else if (key == secondName)
            second = v;
        else
            return false;
        ++pos;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return true;
}

bool parseFilterChain(const std::string& chain, std::vector<VideoFilter>& out, std::string& error)
{
    out.clear();
    size_t start = 0;
    while (start <= chain.size()) {
        size_t comma = chain.find(',', start);
        std::string item = chain.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        std::string args = eq == std::string::npos ? "" : item.substr(eq + 1);
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        if (name == "crop" || name == "pad" || name == "scale") {
            if (!safeFilterArgs(args)) {
                error = "Invalid arguments for filter " + name + ": " + args;
                return false;
            }
            out.push_back({name, args});
        } else if (name == "nativeeq") {
            // brightness -100..100 -> eq's -1..1; contrast -100..100 -> eq's 0..2 (0 = unchanged).
            double b, c;
            if (!parseNativeValues(args, "brightness", "contrast", b, c)) {
                error = "Invalid arguments for filter nativeeq: " + args;
                return false;
            }
            out.push_back({"eq", "brightness=" + realText(b / 100) + ":contrast=" + realText(1 + c / 100)});
        } else if (name == "nativehue") {
            // hue -100..100 -> -180..180 degrees; saturation -100..100 -> hue's 0..2 (0 = unchanged).
            double h, s;
            if (!parseNativeValues(args, "hue", "saturation", h, s)) {
                error = "Invalid arguments for filter nativehue: " + args;
                return false;
            }
            out.push_back({"hue", "h=" + realText(h * 1.8) + ":s=" + realText(1 + s / 100)});
        } else {
            error = "Unknown video filter: " + (name.empty() ? item : name);
            return false;
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

bool parseMap(const std::string& s, StreamMap& m)
{
    // input[:v|a|s[:n]] or input:index
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t c = s.find(':', start);
        parts.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos)
            break;
        start = c + 1;
    }
    if (parts.size() > 3 || !parseInt(parts[0], m.input) || m.input < 0)
        return false;
    m.kind = MapKind::Any;
    m.index = -1;
    if (parts.size() == 1)
        return true;
    const std::string& k = parts[1];
    if (k == "v" || k == "a" || k == "s") {
        m.kind = k == "v" ? MapKind::Video : k == "a" ? MapKind::Audio : MapKind::Subtitle;
        if (parts.size() == 3)
            return parseInt(parts[2], m.index) && m.index >= 0;
        return true;
    }
    return parts.size() == 2 && parseInt(k, m.index) && m.index >= 0;
}

struct TargetPreset {
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    int palWidth, palHeight, ntscWidth, ntscHeight;
    int64_t videoBitrate;
    std::optional<int64_t> maxRate, minRate;
    int64_t bufSize;
    int64_t audioBitrate;
    int sampleRate;
    int channels; // 0 = not set by the preset
    int packetSize;
    int64_t muxRate;
    double preload;
    bool yuv420p;
    bool scanOffset;
};

// The standard disc presets: VCD (MPEG-1), SVCD and DVD (MPEG-2).
const TargetPreset* targetPreset(const std::string& kind)
{
    static const TargetPreset vcd{"vcd",
                                  "mpeg1video",
                                  "mp2",
                                  352,
                                  288,
                                  352,
                                  240,
                                  1150000,
                                  1150000,
                                  1150000,
                                  327680,
                                  224000,
                                  44100,
                                  2,
                                  2324,
                                  1411200,
                                  (36000 + 3 * 1200) / 90000.0,
                                  false,
                                  false};
    static const TargetPreset svcd{"svcd",  "mpeg2video", "mp2", 480, 576,  480, 480, 2040000, 2516000, 0,
                                   1835008, 224000,       44100, 0,   2324, 0,   0,   true,    true};
    static const TargetPreset dvd{"dvd",   "mpeg2video", "ac3", 720, 576,  720,      480, 6000000, 9000000, 0,
                                  1835008, 448000,       48000, 0,   2048, 10080000, 0,   true,    false};
    if (kind == "vcd")
        return &vcd;
    if (kind == "svcd")
        return &svcd;
    if (kind == "dvd")
        return &dvd;
    return nullptr;
}

void applyNorm(OutputOptions& o, TargetNorm norm)
{
    const TargetPreset* p = targetPreset(o.targetKind);
    if (!p)
        return;
    bool pal = norm == TargetNorm::Pal || norm == TargetNorm::FromInput;
    if (o.sizeFromNorm) {
        o.width = pal ? p->palWidth : p->ntscWidth;
        o.height = pal ? p->palHeight : p->ntscHeight;
    }
    if (o.rateFromNorm)
        o.frameRate = norm == TargetNorm::Film ? Rational{24000, 1001} : pal ? Rational{25, 1} : Rational{30000, 1001};
    if (o.gopFromNorm)
        o.gopSize = pal ? 15 : 18;
}

bool applyTarget(OutputOptions& o, const std::string& value)
{
    std::string kind = value;
    TargetNorm norm = TargetNorm::FromInput;
    for (auto [prefix, n] : {std::pair{"pal-", TargetNorm::Pal}, std::pair{"ntsc-", TargetNorm::Ntsc},
                             std::pair{"film-", TargetNorm::Film}}) {
        if (kind.rfind(prefix, 0) == 0) {
            norm = n;
            kind = kind.substr(std::string(prefix).size());
        }
    }
    const TargetPreset* p = targetPreset(kind);
    if (!p)
        return false;
    o.targetKind = kind;
    o.targetNorm = norm;
    o.format = p->format;
    o.videoCodec = p->videoCodec;
    o.audioCodec = p->audioCodec;
    o.sizeFromNorm = o.rateFromNorm = o.gopFromNorm = true;
    applyNorm(o, norm);
    o.videoBitrate = p->videoBitrate;
    o.maxRate = p->maxRate;
    o.minRate = p->minRate;
    o.bufSize = p->bufSize;
    o.audioBitrate = p->audioBitrate;
    o.sampleRate = p->sampleRate;
    if (p->channels)
        o.channels = p->channels;
    o.packetSize = p->packetSize;
    o.muxRate = p->muxRate;
    o.muxPreload = p->preload;
    if (p->yuv420p)
        o.pixelFormat = "yuv420p";
    o.scanOffset = p->scanOffset;
    return true;
}

bool checkEncoder(const std::string& name, AVMediaType type, std::string& error)
{
    if (name == "copy")
        return true;
    const AVCodec* c = avcodec_find_encoder_by_name(name.c_str());
    if (!c) {
        error = "Unknown encoder '" + name + "'";
        return false;
    }
    if (c->type != type) {
        error = "Encoder '" + name + "' is not a " + av_get_media_type_string(type) + " encoder";
        return false;
    }
    return true;
}

} // namespace

std::optional<int> parseStrictness(const std::string& text)
{
    static const std::map<std::string, int> words{
        {"very", 2}, {"strict", 1}, {"normal", 0}, {"unofficial", -1}, {"experimental", -2}};
    auto it = words.find(text);
    if (it != words.end())
        return it->second;
    int v;
    if (parseInt(text, v) && v >= -2 && v <= 2)
        return v;
    return std::nullopt;
}

bool parseInputOptions(const std::string& text, InputOptions& out, std::string& error)
{
    InputOptions o;
    std::vector<std::string> args = splitOptionString(text);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "Missing value for option " + opt;
                return false;
            }
            v = args[++i];
            return true;
        };
        auto bad = [&](const std::string& v) {
            error = "Invalid value '" + v + "' for option " + opt;
            return false;
        };
        std::string v;
        if (opt == "-vn") {
            o.noVideo = true;
        } else if (opt == "-an") {
            o.noAudio = true;
        } else if (opt == "-f") {
            if (!value(v))
                return false;
            if (v != "waveinput" && !av_find_input_format(v.c_str()))
                return bad(v);
            o.format = v;
        } else if (opt == "-ss") {
            int64_t us;
            if (!value(v))
                return false;
            if (!parseTime(v, us))
                return bad(v);
            o.startUs = us;
        } else if (opt == "-ar") {
            if (!value(v))
                return false;
            if (!parseInt(v, o.sampleRate) || o.sampleRate <= 0)
                return bad(v);
        } else if (opt == "-ac") {
            if (!value(v))
                return false;
            if (!parseInt(v, o.channels) || o.channels <= 0 || o.channels > 64)
                return bad(v);
        } else if (opt == "-sample_fmt") {
            if (!value(v))
                return false;
            if (av_get_sample_fmt(v.c_str()) == AV_SAMPLE_FMT_NONE)
                return bad(v);
            o.sampleFormat = v;
        } else {
            error = "Unknown input option: " + opt;
            return false;
        }
    }
    out = o;
    return true;
}

bool parseOutputOptions(const std::string& text, OutputOptions& out, std::string& error)
{
    OutputOptions o;
    std::vector<std::string> args = splitOptionString(text);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        std::string v;
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                error = "Missing value for option " + opt;
                return false;
            }
            v = args[++i];
            return true;
        };
        auto bad = [&]() {
            error = "Invalid value '" + v + "' for option " + opt;
            return false;
        };
        if (opt == "-vn") {
            o.noVideo = true;
        } else if (opt == "-an") {
            o.noAudio = true;
        } else if (opt == "-sn") {
            o.noSubtitle = true;
        } else if (opt == "-f") {
            if (!value())
                return false;
            if (!av_guess_format(v.c_str(), nullptr, nullptr)) {
                error = "Requested output format '" + v + "' is not a suitable output format";
                return false;
            }
            o.format = v;
        } else if (opt == "-target") {
            if (!value())
                return false;
            if (!applyTarget(o, v))
                return bad();
        } else if (opt == "-c:v" || opt == "-vcodec" || opt == "-c:a" || opt == "-acodec" || opt == "-c") {
            if (!value())
                return false;
            bool video = opt == "-c:v" || opt == "-vcodec", audio = opt == "-c:a" || opt == "-acodec";
            if (!video && !audio) {
                if (v != "copy") // a bare -c names one encoder for every kind only when copying
                    return bad();
                o.videoCodec = o.audioCodec = o.subtitleCodec = v;
                continue;
            }
            if (!checkEncoder(v, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, error))
                return false;
            (video ? o.videoCodec : o.audioCodec) = v;
        } else if (opt == "-c:s" || opt == "-scodec") {
            if (!value())
                return false;
            if (v != "copy") {
                error = "Subtitle encoding is not supported (only -c:s copy): " + v;
                return false;
            }
            o.subtitleCodec = v;
        } else if (opt == "-b:v" || opt == "-b:a") {
            int64_t b;
            if (!value())
                return false;
            if (!parseBitrate(v, b) || b <= 0)
                return bad();
            (opt == "-b:v" ? o.videoBitrate : o.audioBitrate) = b;
        } else if (opt == "-qscale" || opt == "-q:v" || opt == "-qscale:v") {
            double q;
            if (!value())
                return false;
            if (!parseDouble(v, q) || q < 0)
                return bad();
            o.qscale = q;
        } else if (opt == "-r") {
            Rational r;
            if (!value())
                return false;
            if (!parseRatio(v, r, 1001000, true))
                return bad();
            o.frameRate = r;
            o.rateFromNorm = false;
        } else if (opt == "-s") {
            if (!value())
                return false;
            int w = 0, h = 0;
            if (av_parse_video_size(&w, &h, v.c_str()) < 0 || w <= 0 || h <= 0)
                return bad();
            o.width = w;
            o.height = h;
            o.sizeFromNorm = false;
        } else if (opt == "-ac") {
            if (!value())
                return false;
            if (!parseInt(v, o.channels) || o.channels <= 0 || o.channels > 64)
                return bad();
        } else if (opt == "-ar") {
            if (!value())
                return false;
            if (!parseInt(v, o.sampleRate) || o.sampleRate <= 0)
                return bad();
        } else if (opt == "-aspect") {
            Rational r;
            if (!value())
                return false;
            if (!parseRatio(v, r, 255, false))
                return bad();
            o.aspect = r;
        } else if (opt == "-vol") {
            if (!value())
                return false;
            if (!parseInt(v, o.volume) || o.volume < 0)
                return bad();
        } else if (opt == "-map") {
            StreamMap m;
            if (!value())
                return false;
            if (!parseMap(v, m))
                return bad();
            o.maps.push_back(m);
        } else if (opt == "-vf" || opt == "-filter:v") {
            if (!value())
                return false;
            if (!parseFilterChain(v, o.videoFilters, error))
                return false;
        } else if (opt == "-t") {
            int64_t us;
            if (!value())
                return false;
            if (!parseTime(v, us) || us <= 0)
                return bad();
            o.durationUs = us;
        } else if (opt == "-threads") {
            if (!value())
                return false;
            if (v == "auto")
                o.threads = 0;
            else if (!parseInt(v, o.threads) || o.threads < 0 || o.threads > 256)
                return bad();
        } else if (opt == "-filter_threads") {
            if (!value())
                return false;
            if (!parseInt(v, o.filterThreads) || o.filterThreads < 0 || o.filterThreads > 256)
                return bad();
        } else if (opt == "-tag:v" || opt == "-vtag") {
            if (!value())
                return false;
            if (v.empty() || v.size() > 4)
                return bad();
            o.videoTag = v;
        } else if (opt == "-vstrict" || opt == "-astrict" || opt == "-strict") {
            if (!value())
                return false;
            std::optional<int> s = parseStrictness(v);
            if (!s)
                return bad();
            if (opt != "-astrict")
                o.videoStrict = s;
            if (opt != "-vstrict")
                o.audioStrict = s;
        } else if (opt == "-pix_fmt") {
            if (!value())
                return false;
            if (av_get_pix_fmt(v.c_str()) == AV_PIX_FMT_NONE)
                return bad();
            o.pixelFormat = v;
        } else if (opt == "-g") {
            if (!value())
                return false;
            if (!parseInt(v, o.gopSize) || o.gopSize < 0)
                return bad();
            o.gopFromNorm = false;
        } else {
            error = "Unknown output option: " + opt;
            return false;
        }
    }
    out = o;
    return true;
}

bool resolveTargetNorm(OutputOptions& o, double fps, std::string& error)
{
    if (o.targetKind.empty() || o.targetNorm != TargetNorm::FromInput)
        return true;
    TargetNorm norm;
    if (std::fabs(fps - 25) < 0.01)
        norm = TargetNorm::Pal;
    else if (std::fabs(fps - 29.97) < 0.01)
        norm = TargetNorm::Ntsc;
    else if (std::fabs(fps - 23.976) < 0.01)
        norm = TargetNorm::Film;
    else {
        error = "Could not determine norm (PAL/NTSC/NTSC-Film) for target " + o.targetKind;
        return false;
    }
    o.targetNorm = norm;
    applyNorm(o, norm);
    return true;
}

} // namespace brindle::engine
