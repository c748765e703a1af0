#include "OutputRates.h"

#include <algorithm>

#include "AsciiText.h"
#include "EncoderNames.h"
#include "RuleHelpers.h"

namespace brindle {

namespace {

using ascii::lower;
using ascii::upper;

using rules::contains;
using rules::encoderUnset;
using rules::oneOf;
using rules::rounded;

double videoBitrateFactor(const std::string& n)
{
    if (n == "xvid")
        return 0.2;
    if (oneOf(n, {"divx", "wmv1", "wmv2", "wmv3", "msmpeg4"}))
        return 0.25;
    if (oneOf(n, {"mpeg1", "mpeg2"}))
        return 0.4;
    if (oneOf(n, {"h264", "libx264", "avc1"}))
        return 0.14;
    if (n == "mpeg4")
        return 0.35;
    return 0.5;
}

// The rate a source that states none reads as (AddFiles), and the least a derived rate may be.
constexpr int64_t UnstatedVideoBitrate = 1000;
constexpr int64_t MinDerivedVideoBitrate = 100000;

// A rate for a source that states none, by the picture size written: an H.264-class rate that
// keeps a typical camera or screen picture as it was.
int64_t sizeVideoBitrate(int width, int height)
{
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    return pixels <= 640 * 480  ? 1000000
        : pixels <= 1280 * 720  ? 2500000
        : pixels <= 1920 * 1080 ? 5000000
        : pixels <= 2560 * 1440 ? 8000000
                                : 16000000;
}

// Bit rate of the newer codecs when none is given, by the picture size written: what keeps a
// typical camera or screen source looking as it did (HEVC; AV1 needs a fifth less, VP9 a tenth
// more), never above the source's own rate.
int64_t modernVideoBitrate(const std::string& encoder, int width, int height, int64_t sourceRate)
{
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    int64_t rate = pixels <= 640 * 480 ? 800000
        : pixels <= 1280 * 720         ? 1800000
        : pixels <= 1920 * 1080        ? 3500000
        : pixels <= 2560 * 1440        ? 6000000
                                       : 12000000;
    if (encoder == "libsvtav1")
        rate = rate * 4 / 5;
    else if (encoder == "libvpx-vp9")
        rate = rate * 11 / 10;
    return sourceRate > 0 ? std::min(rate, sourceRate) : rate;
}

// The output size and encoder name as the builder reads them: -1 is the source's size.
struct Written {
    int outW, outH; // as chosen, -1 resolved
    int w, h; // the picture written
    std::string codec, ext;
};

Written writtenOf(const TDVDItem& t)
{
    Written o;
    o.outW = t.OutWidth == -1 ? t.InWidth : t.OutWidth;
    o.outH = t.OutHeight == -1 ? t.InHeight : t.OutHeight;
    const bool sized = o.outW > 0 && o.outH > 0;
    o.w = sized ? o.outW : t.InWidth;
    o.h = sized ? o.outH : t.InHeight;
    o.codec = t.OutVideoCodec == "Smart Fit" ? t.OutVideoCodec : upper(t.OutVideoCodec);
    o.ext = lower(t.OutExt);
    return o;
}

} // namespace

std::string defaultEncoderFor(const std::string& ext, engine::MediaKind kind)
{
    if (ext == ".mpg")
        return kind == engine::MediaKind::Video ? "mpeg2video" : "ac3";
    std::string error; // kept quiet: an unknown container simply has no default
    return engine::defaultEncoder(ext, kind, &error);
}

VideoRate videoRateRule(const TDVDItem& t, bool dvdMode)
{
    const Written o = writtenOf(t);
    // A rate derived from the source: one that states none (the 1000 bit/s it reads as) gives
    // the picture size's own, and none is let below what still shows a picture.
    const bool stated = t.SrcVideoBitrate > UnstatedVideoBitrate;
    auto derived = [&](int64_t bitsPerSecond) {
        return std::max(stated ? bitsPerSecond : sizeVideoBitrate(o.w, o.h), MinDerivedVideoBitrate);
    };
    if (t.OutVideoBitrate > 0)
        return {t.OutVideoBitrate, false};
    if (const VideoEncoderChoice v = ffmpegVideoEncoder(encoderKey(o.codec)); isModernVideoKey(v.encoder)) {
        const int64_t own = modernVideoBitrate(v.encoder, o.outW, o.outH, stated ? t.SrcVideoBitrate : 0);
        return {std::max(own, MinDerivedVideoBitrate), false};
    }
    if (dvdMode) {
        const std::string n =
            encoderUnset(o.codec) ? defaultEncoderFor(o.ext, engine::MediaKind::Video) : lower(o.codec);
        return {derived(rounded(static_cast<double>(t.SrcVideoBitrate) * videoBitrateFactor(n))), false};
    }
    const std::string& codec = o.codec;
    const std::string& ext = o.ext;
    const bool codecSet = !encoderUnset(codec);
    const bool keep =
        codec != "H264" && codec != "AVC1" && ext != ".mkv" && (!oneOf(ext, {".mp4", ".m4v", ".mov"}) || codecSet);
    double m;
    if (contains(t.SrcVideoCodec, "h264") || contains(t.SrcVideoCodec, "avc")) {
        if ((!codecSet || codec == "H264" || codec == "AVC1") && !oneOf(ext, {".mpg", ".asf", ".wmv", ".avi"}))
            m = 1;
        else if (ext == ".avi" && codec == "H264")
            m = 1;
        else
            m = 2;
    } else if (oneOf(lower(t.SrcFormat), {"rmvb", "rm"})) {
        m = keep ? 4 : 2;
    } else {
        m = keep ? 1 : 0.5;
    }
    return {derived(m == 1 ? t.SrcVideoBitrate : rounded(static_cast<double>(t.SrcVideoBitrate) * m)), true};
}

// VP8 at its default quantiser range reaches its finest quantiser near 0.1 bits per pixel: asked
// for more it delivers less (a 13.2 Mb/s request for 1080p30 gave 3.4 Mb/s at a lower PSNR than a
// 6.6 Mb/s one).
std::optional<int64_t> usefulRateCeiling(const std::string& encoder, int width, int height, double fps)
{
    if (encoder != "libvpx" || width <= 0 || height <= 0 || fps <= 0)
        return std::nullopt;
    return rounded(0.1 * width * height * fps);
}

int64_t encodedAudioRate(const TDVDItem& task)
{
    const std::string ext = lower(task.OutExt);
    if (ext == ".3gp" || ext == ".3g2")
        return 12200;
    int64_t floor = 64000, cap = 256000;
    if (ext == ".mpg") {
        if (task.OutAudioBitrate == -1)
            return 128000;
        floor = 128000;
        cap = 192000;
    } else if (ext == ".mkv") {
        floor = 128000;
    }
    const int64_t a = task.OutAudioBitrate == -1 ? task.SrcAudioBitrate : task.OutAudioBitrate;
    return std::clamp(a, floor, cap) / 1000 * 1000;
}

int64_t writtenVideoRate(const TDVDItem& task, bool dvdMode)
{
    const Written o = writtenOf(task);
    if (o.outW + o.outH <= 0)
        return 0;
    const VideoRate r = videoRateRule(task, dvdMode);
    if (!r.derived)
        return r.bitsPerSecond;
    const std::string key = encoderKey(o.codec);
    const std::string encoder =
        key.empty() ? defaultEncoderFor(o.ext, engine::MediaKind::Video) : ffmpegVideoEncoder(key).encoder;
    double fps = task.OutFps > 0 ? task.OutFps : task.SrcFps < 12 ? 23.976 : std::trunc(task.SrcFps * 100) / 100;
    const std::optional<int64_t> cap = usefulRateCeiling(encoder, o.w, o.h, fps);
    return cap && r.bitsPerSecond > *cap ? *cap : r.bitsPerSecond;
}

} // namespace brindle
