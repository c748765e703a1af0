/*
 * Writes a readable description of an opened input: the container's format, size, duration and
 * rate, then a line for each stream followed by its tags, with CRLF line ends.
 * buildInformationText() walks the format context and hands video and audio streams to their own
 * formatters, which share streamBitRate() for the rate. The helpers only read FFmpeg's structures
 * and keep nothing between calls. Unknown sizes, durations and container rates appear as N/A,
 * while an unknown stream rate is left out.
 */
#include "InfoText.h"

#include "FFDecoder.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace brindle::engine {

namespace {

// The result is cut at 255 characters. Callers join tag values on outside it, so these keep their
// full length.
std::string format(const char* fmt, auto... args)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

// One line per value, and no value may carry a marker the readers look for.
std::string cleanValue(const char* value)
{
    std::string v = value ? value : "";
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Takes out the blank, so "Stream #1" becomes "Stream#1". The search goes on from the same
    // place, where the marker no longer matches, so the loop ends.
    for (size_t at = v.find("Stream #"); at != std::string::npos; at = v.find("Stream #", at))
        v.erase(at + 6, 1);
    return v;
}

void appendMetadata(std::string& text, const AVDictionary* metadata)
{
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last one back
    // moves on to the next.
    while ((tag = av_dict_get(metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        if (std::string_view(tag->key) == "language")
            continue;
        text += format("    %-16s: ", tag->key) + cleanValue(tag->value) + "\r\n";
    }
}

// Examples: 24.0 gives "24", 23.976 gives "23.98", and 29.997 is within 0.005 of a whole number
// and gives "30".
std::string fpsText(double fps)
{
    // Whole rates without decimals, 29.97 with two, like the usual dumps.
    if (std::fabs(fps - std::round(fps)) < 0.005)
        return format("%.0f", fps);
    return format("%.2f", fps);
}

std::string videoDetails(const AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    std::string s = avcodec_get_name(par->codec_id);
    if (const char* profile = avcodec_profile_name(par->codec_id, par->profile))
        s += std::string(" (") + profile + ")";
    if (const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)))
        s += std::string(", ") + pix;
    if (par->width > 0 && par->height > 0) {
        s += format(", %dx%d", par->width, par->height);
        AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0) {
            AVRational dar;
            // Example: 720 x 576 with SAR 64:45 is 46080:25920, reduced to 16:9. The products are
            // formed in 64 bits because large pictures could overflow an int.
            av_reduce(&dar.num, &dar.den, int64_t(par->width) * sar.num, int64_t(par->height) * sar.den, 1024 * 1024);
            s += format(" [SAR %d:%d DAR %d:%d]", sar.num, sar.den, dar.num, dar.den);
        }
    }
    int64_t rate = streamBitRate(st);
    if (rate > 0)
        s += format(", %" PRId64 " kb/s", rate / 1000);
    // The same choice as in TFFDecoder::videoInfo(), so text and numbers agree; change both
    // together.
    AVRational fps = st->avg_frame_rate.num && st->avg_frame_rate.den ? st->avg_frame_rate : st->r_frame_rate;
    if (fps.num > 0 && fps.den > 0)
        s += ", " + fpsText(av_q2d(fps)) + " fps";
    return s;
}

std::string audioDetails(const AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    std::string s = avcodec_get_name(par->codec_id);
    s += format(", %d Hz", par->sample_rate);
    // Stands as it is when the stream gives no channel count.
    char layout[128] = "unknown";
    if (par->ch_layout.nb_channels > 0)
        av_channel_layout_describe(&par->ch_layout, layout, sizeof layout);
    s += std::string(", ") + layout;
    if (const char* fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par->format)))
        s += std::string(", ") + fmt;
    int64_t rate = streamBitRate(st);
    if (rate > 0)
        s += format(", %" PRId64 " kb/s", rate / 1000);
    return s;
}

const char* kindText(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return "Video";
    case AVMEDIA_TYPE_AUDIO:
        return "Audio";
    case AVMEDIA_TYPE_SUBTITLE:
        return "Subtitle";
    case AVMEDIA_TYPE_DATA:
        return "Data";
    case AVMEDIA_TYPE_ATTACHMENT:
        return "Attachment";
    default:
        return "Unknown";
    }
}

std::string flagsText(int disposition)
{
    static const struct {
        int flag;
        const char* text;
    } flags[] = {{AV_DISPOSITION_DEFAULT, " (default)"},
                 {AV_DISPOSITION_DUB, " (dub)"},
                 {AV_DISPOSITION_ORIGINAL, " (original)"},
                 {AV_DISPOSITION_COMMENT, " (comment)"},
                 {AV_DISPOSITION_LYRICS, " (lyrics)"},
                 {AV_DISPOSITION_KARAOKE, " (karaoke)"},
                 {AV_DISPOSITION_FORCED, " (forced)"},
                 {AV_DISPOSITION_HEARING_IMPAIRED, " (hearing impaired)"},
                 {AV_DISPOSITION_VISUAL_IMPAIRED, " (visual impaired)"},
                 {AV_DISPOSITION_CLEAN_EFFECTS, " (clean effects)"},
                 {AV_DISPOSITION_ATTACHED_PIC, " (attached pic)"}};
    std::string s;
    // A stream may carry several flags; their texts follow in table order, such as " (default)
    // (forced)".
    for (const auto& f : flags)
        if (disposition & f.flag)
            s += f.text;
    return s;
}

} // namespace

std::string fileSizeText(int64_t bytes)
{
    if (bytes < 0)
        return "N/A";
    constexpr double kKiB = 1024.0, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    // Each limit still belongs to the smaller unit: 1024 gives "1024 Byte", 1536 gives "1.50 KB".
    if (bytes <= 1024)
        return format("%d Byte", static_cast<int>(bytes));
    if (bytes <= 1024 * 1024)
        return format("%.2f KB", bytes / kKiB);
    if (bytes <= 1024LL * 1024 * 1024)
        return format("%.2f MB", bytes / kMiB);
    return format("%.2f GB", bytes / kGiB);
}

std::string durationText(int64_t us)
{
    if (us < 0)
        return "N/A";
    // Rounded to milliseconds before the split, so that a carry reaches the seconds: 1999600
    // becomes 2000 ms and prints as 00:00:02.000, not 00:00:01.1000.
    int64_t ms = us / 1000 + (us % 1000 >= 500 ? 1 : 0);
    int64_t secs = ms / 1000;
    return format("%.2d:%.2d:%.2d.%.3d", static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60), static_cast<int>(ms % 1000));
}

// Tries the stream's own figure, then arithmetic for uncompressed audio, then the tags. The result
// is in bits per second, with 0 for unknown.
int64_t streamBitRate(const AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    if (par->bit_rate > 0)
        return par->bit_rate;
    // Uncompressed audio says nothing, but its rate is plain arithmetic.
    int bits = av_get_bits_per_sample(par->codec_id);
    // Example: 16 bits at 44100 Hz in 2 channels is 1411200. Widening to 64 bits first keeps the
    // product from overflowing.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && bits > 0 && par->sample_rate > 0)
        return int64_t(bits) * par->sample_rate * par->ch_layout.nb_channels;
    // Matroska muxers often leave the rate in a statistics tag.
    for (const char* key : {"BPS", "BPS-eng"})
        if (const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0)) {
            // Text that is not a number gives 0, which is passed over so that the next key gets
            // its turn.
            long long v = std::strtoll(e->value, nullptr, 10);
            if (v > 0)
                return v;
        }
    return 0;
}

std::string buildInformationText(const AVFormatContext* ctx, int64_t fileSize)
{
    std::string text;
    text += std::string("Format: ") + ctx->iformat->name + "\r\n";
    text += "File Size: " + fileSizeText(fileSize) + "\r\n";

    text += "  Duration: ";
    text += ctx->duration == AV_NOPTS_VALUE ? std::string("N/A") : durationText(ctx->duration);
    if (ctx->start_time != AV_NOPTS_VALUE) {
        int64_t start = ctx->start_time;
        // The sign is written separately because the division would lose it for starts between -1
        // and 0 seconds: -500000 prints as -0.500000.
        text += format(", start: %s%" PRId64 ".%06" PRId64, start < 0 ? "-" : "", std::llabs(start) / AV_TIME_BASE,
                       std::llabs(start) % AV_TIME_BASE);
    }
    text += ", bitrate: ";
    text += ctx->bit_rate > 0 ? format("%" PRId64 " kb/s", ctx->bit_rate / 1000) : std::string("N/A");
    text += "\r\n";
    appendMetadata(text, ctx->metadata);

    // Set by formats whose stream ids mean something to a reader, such as MPEG transport streams;
    // for others the id is left out.
    const bool showIds = ctx->iformat->flags & AVFMT_SHOW_IDS;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        text += format("  Stream #%u", i);
        const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0);
        // "und" is the ISO 639 code for an undetermined language, so it is treated like a missing
        // tag.
        if (lang && *lang->value && std::string_view(lang->value) != "und")
            text += "(" + cleanValue(lang->value) + ")";
        if (showIds)
            text += format("[0x%x]", st->id);
        text += format(", %d/%d: ", st->time_base.num, st->time_base.den);
        const AVMediaType type = st->codecpar->codec_type;
        text += kindText(type);
        text += ": ";
        if (type == AVMEDIA_TYPE_VIDEO)
            text += videoDetails(st);
        else if (type == AVMEDIA_TYPE_AUDIO)
            text += audioDetails(st);
        else
            text += avcodec_get_name(st->codecpar->codec_id);
        text += flagsText(st->disposition);
        text += "\r\n";
        appendMetadata(text, st->metadata);
    }
    return text;
}

} // namespace brindle::engine
