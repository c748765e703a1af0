/*
 * Works out which encoders, file ending, forced format and target belong to a profile's encoder
 * names and extension. plannedEncoders shows the whole path: names become keys, containerEncoders
 * adjusts the keys for the extension, and only then are they mapped to FFmpeg names. The rest are
 * lookups on lower-case text that callers can also use singly. The one piece of shared state is
 * the hardware encoder list, which setHardwareEncoders replaces and withHardwareEncoders reads,
 * without a lock.
 */
#include "EncoderNames.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "AsciiText.h"

namespace brindle {

namespace {

using ascii::lower;

// A rule that replaces an encoder "unless copy".
void unlessCopy(std::string& encoder, const char* replacement)
{
    // An empty choice is replaced as well, so under such a rule the container's default is not
    // used.
    if (encoder != "copy")
        encoder = replacement;
}

constexpr std::string_view TargetExtensions = ".vcd.svcd.dvd";

// ".dv" also occurs within the target list but has a rule of its own that comes first.
bool isTargetExtension(const std::string& ext)
{
    // The empty test is needed because find reports an empty text at position 0, which would make
    // no extension a target.
    return !ext.empty() && ext != ".dv" && TargetExtensions.find(ext) != std::string_view::npos;
}

} // namespace

std::string encoderKey(const std::string& name)
{
    if (name.empty() || name == "-1" || name == "Smart Fit")
        return {};
    return lower(name);
}

std::string ffmpegAudioEncoder(const std::string& key)
{
    if (key == "dts")
        return "dca";
    if (key == "mp3")
        return "libmp3lame";
    return key;
}

VideoEncoderChoice ffmpegVideoEncoder(const std::string& key)
{
    if (key == "xvid")
        return {"libxvid", false};
    if (key == "x264" || key == "h264")
        return {"libx264", false};
    if (key == "divx")
        return {"mpeg4", true};
    // The size test leaves a bare "_10bit" whole instead of cutting it to an empty codec.
    // "hevc_10bit" has 10 characters, so the first 4 remain and the result is libx265 with tenBit
    // set.
    const bool tenBit = key.size() > 6 && key.compare(key.size() - 6, 6, "_10bit") == 0;
    const std::string codec = tenBit ? key.substr(0, key.size() - 6) : key;
    if (codec == "hevc" || codec == "h265" || codec == "x265")
        return {"libx265", false, tenBit};
    if (codec == "av1")
        return {"libsvtav1", false, tenBit};
    if (codec == "vp9")
        return {"libvpx-vp9", false, tenBit};
    // Returns the full key, not the shortened codec, so an unknown name keeps its suffix and
    // tenBit stays false. FFmpeg names such as "libx265" pass through here too.
    return {key, false};
}

bool isHardwareVideoKey(const std::string& key)
{
    for (std::string_view end : {"_vaapi", "_qsv", "_nvenc"})
        if (key.size() > end.size() && key.compare(key.size() - end.size(), end.size(), end) == 0)
            return true;
    return false;
}

namespace {
std::vector<std::string>& hardware()
{
    // Built on first use and returned by reference, so the setter's assignment is what later
    // readers see.
    static std::vector<std::string> list;
    return list;
}
} // namespace

void setHardwareEncoders(std::vector<std::string> encoders) { hardware() = std::move(encoders); }

std::vector<std::string> withHardwareEncoders(std::vector<std::string> items)
{
    std::vector<std::string> out = items;
    for (const std::string& hw : hardware()) {
        const std::string codec = hw.substr(0, hw.find('_')); // "h264", "hevc", "av1"
        // Looks at the items passed in, not at out, so an appended hardware entry never counts as
        // an offer itself. With "hevc_qsv", codec is "hevc"; an item "HEVC_10BIT" maps to libx265,
        // and "HEVC_QSV" is added once.
        const bool offered = std::any_of(items.begin(), items.end(), [&](const std::string& item) {
            const std::string e = ffmpegVideoEncoder(encoderKey(item)).encoder;
            return (codec == "h264" && e == "libx264") || (codec == "hevc" && e == "libx265") ||
                (codec == "av1" && e == "libsvtav1");
        });
        const std::string item = ascii::upper(hw);
        if (offered && std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(item);
    }
    return out;
}

bool isModernVideoKey(const std::string& key)
{
    // Mapping first lets both keys and FFmpeg names be asked about: "vp9" and "libvpx-vp9" both
    // give true. "hevc_nvenc" maps to itself and gives false.
    const std::string e = ffmpegVideoEncoder(key).encoder;
    return e == "libx265" || e == "libsvtav1" || e == "libvpx-vp9";
}

std::string aacEncoder(bool haveLibfaac) { return haveLibfaac ? "libfaac" : "aac"; }

EncoderPair containerEncoders(const std::string& ext, EncoderPair c, const ContainerContext& ctx)
{
    if (ext == ".ogg") {
        unlessCopy(c.audio, "libvorbis");
        unlessCopy(c.video, "libtheora");
    } else if (ext == ".psp" || ext == ".ipod") {
        unlessCopy(c.video, "mpeg4");
        unlessCopy(c.audio, ctx.aac.c_str());
    } else if (ext == ".mp4") {
        unlessCopy(c.audio, ctx.aac.c_str());
        if (c.video.empty())
            c.video = "libx264";
    } else if (ext == ".m4v") {
        unlessCopy(c.audio, ctx.aac.c_str());
    } else if (ext == ".avi") {
        if (c.audio.empty())
            c.audio = "mp3";
    } else if (ext == ".mov") {
        if (ctx.movFirstAudioItem)
            unlessCopy(c.audio, ctx.aac.c_str());
    } else if (ext == ".rm10") {
        unlessCopy(c.video, "rv10");
    } else if (ext == ".rm") {
        unlessCopy(c.video, "rv20");
    } else if (ext == ".webm") {
        // HEVC counts as modern but is singled out for replacement here, and of the hardware keys
        // only those starting with "av1_" stay. So "av1_10bit" and "av1_qsv" are kept, while
        // "hevc", "h264_vaapi" and an empty choice become "libvpx".
        if ((!isModernVideoKey(c.video) || ffmpegVideoEncoder(c.video).encoder == "libx265") &&
            !(isHardwareVideoKey(c.video) && c.video.rfind("av1_", 0) == 0))
            unlessCopy(c.video, "libvpx");
        if (c.audio != "libopus")
            unlessCopy(c.audio, "libvorbis");
    } else if (ext == ".wmv") {
        unlessCopy(c.video, "wmv2");
        unlessCopy(c.audio, "wmav2");
    } else if (ext == ".mkv") {
        // The hardware test is separate because isModernVideoKey is false for keys such as
        // "hevc_vaapi", which would otherwise turn into "libx264".
        if (!isModernVideoKey(c.video) && !isHardwareVideoKey(c.video))
            unlessCopy(c.video, "libx264");
    } else if (ext == ".wma") {
        unlessCopy(c.audio, "wmav2");
    } else if (targetOf(ext, ctx.dvdMode) == "dvd") {
        // ".vcd" and ".svcd" have targets of their own, so "mp2" stays as it is for them.
        if (c.audio == "mp2")
            c.audio = "ac3";
    }
    return c;
}

std::string targetOf(const std::string& ext, bool dvdMode)
{
    if (isTargetExtension(ext)) {
        if (ext == ".vcd")
            return "vcd";
        if (ext == ".svcd")
            return "svcd";
        return "dvd";
    }
    if (ext == ".vob" && !dvdMode)
        return "dvd";
    return {};
}

std::string forcedFormat(const std::string& ext)
{
    if (ext == ".psp")
        return "psp";
    if (ext == ".webm")
        return "webm";
    return {};
}

std::string outputEnding(const std::string& ext, const std::string& normText)
{
    if (ext == ".psp")
        return "_psp.mp4";
    if (ext == ".ipod")
        return "_ipod.mp4";
    if (ext == ".rm10")
        return "_rv10.rm";
    if (ext == ".rm")
        return "_rv20.rm";
    if (isTargetExtension(ext))
        return "_" + lower(normText) + "_" + ext.substr(1) + ".mpg";
    return ext;
}

PlannedEncoders plannedEncoders(const std::string& extension, const std::string& audioName,
                                const std::string& videoName, const ContainerContext& ctx, const std::string& normText)
{
    const std::string ext = lower(extension);
    EncoderPair chosen{encoderKey(audioName), encoderKey(videoName)};
    // Has to come before the container rules, whose ".mkv" branch leaves audio alone. With "Smart
    // Fit" and "HEVC_10BIT" the pair becomes "ac3" and "hevc_10bit", the rule keeps both, and the
    // video ends as "libx265".
    if (chosen.audio.empty() && ext == ".mkv")
        chosen.audio = "ac3";
    chosen = containerEncoders(ext, chosen, ctx);

    PlannedEncoders out;
    out.audio = ffmpegAudioEncoder(chosen.audio);
    VideoEncoderChoice v = ffmpegVideoEncoder(chosen.video);
    out.video = v.encoder;
    out.divx = v.divx;
    out.ending = outputEnding(ext, normText);
    out.format = forcedFormat(ext);
    out.target = targetOf(ext, ctx.dvdMode);
    return out;
}

} // namespace brindle
