// The build's encoders: which ones, what is copied, the sound's channels, and the encoders'
// own options and threads.
#include <algorithm>
#include <cstdint>

#include "CommandBuilderStages.h"
#include "TimeText.h"

namespace brindle::conversion::detail {

namespace {

// The settings of the newer encoders, in one table: faster presets as the pictures grow (the
// 1080p ones measured against HandBrakeCLI's), and threads as far as they shorten the encode
// (bench/RESULTS.md, "HEVC, AV1 and VP9 against HandBrakeCLI"). x265's pool beyond a thread for
// two rows of 64 pixels only waits: at 1080p 8 threads took the time of 15 for 9 % less
// processor time, at 720p 6 that of 15. Fewer than all processors cost SVT-AV1 and libvpx time
// and saved nothing or less than they cost.
struct ModernEncoderRow {
    const char* encoder;
    const char* speed[3]; // up to 720p, up to 1080p, larger
    int rowsPerThread; // 64-pixel rows per pool thread; 0: the processors allowed
};
constexpr ModernEncoderRow ModernEncoders[] = {
    // "medium" took five times "fast"'s time at 720p for a quarter of a decibel.
    {"libx265", {"fast", "fast", "faster"}, 2},
    {"libsvtav1", {"8", "9", "10"}, 0},
    {"libvpx-vp9", {"4", "5", "6"}, 0},
};

struct ModernEncoderChoice {
    std::string options; // "" for other encoders
    int threads = 0; // the encoder's, for the batch's demand
};

// The encoder's own speed settings and threads for the picture written from a source of
// sourcePixels. One core chosen: the encoders' own thread choices, as for H.264.
ModernEncoderChoice modernEncoderOptions(const std::string& encoder, int width, int height, int64_t sourcePixels,
                                         int cores)
{
    const auto row = std::find_if(std::begin(ModernEncoders), std::end(ModernEncoders),
                                  [&](const ModernEncoderRow& r) { return encoder == r.encoder; });
    if (row == std::end(ModernEncoders))
        return {};
    const int64_t full = 1920 * 1080;
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    const std::string speed = row->speed[pixels <= 1280 * 720 ? 0 : pixels <= full ? 1 : 2];
    const bool own = cores > 1;
    const int rows = (std::max(height, 1) + 63) / 64;
    const int threads = !own ? cores : row->rowsPerThread ? std::clamp(rows / row->rowsPerThread, 2, cores) : cores;
    const std::string t = std::to_string(threads);
    // Two decoder threads per 1080p picture of source: at 1080p they decode H.264 about three
    // times as fast as these encoders take it, where frame threads for every processor took 13 %
    // more processor time for pictures that only wait.
    const std::string decoder = own ? " -threads " +
            std::to_string(std::clamp<int64_t>((2 * std::max<int64_t>(sourcePixels, 1) + full - 1) / full, 1, cores))
                                    : "";
    if (encoder == "libx265") {
        // The frame threads x265 picks itself for up to 15 processors: the pool's size then
        // changes the speed, not the pictures.
        const int frameThreads = cores >= 8 ? 3 : cores >= 4 ? 2 : 1;
        return {"-preset " + speed + " -x265-params log-level=error" +
                    (own ? ":pools=" + t + ":frame-threads=" + std::to_string(frameThreads) : "") + decoder,
                threads};
    }
    if (encoder == "libsvtav1")
        return {"-preset " + speed + (own ? " -svtav1-params lp=" + t : "") + decoder, threads};
    int log2Tiles = 0; // a tile column is at least 256 pixels wide; the row threads work within them
    while (log2Tiles < 6 && (256 << (log2Tiles + 1)) <= width)
        ++log2Tiles;
    return {"-deadline good -cpu-used " + speed + " -row-mt 1 -tile-columns " + std::to_string(log2Tiles) +
                (own ? " -threads:v " + t : "") + decoder,
            threads};
}

// dBTP the peaks of normalised sound stay under.
constexpr double TruePeakCeiling = -1.5;

// Encoder threads where they pay, measured per encoder and picture size (DESIGN.md has the
// table): libvpx's VP8 threads wait on the row above, so past six they only spin (VP9's tiles
// and row threads go with its speed, above); the MPEG family threads by slices, and a slice of
// fewer than five macroblock rows costs more in wake-ups and lost prediction than it saves. The
// encoders not named have no threads of their own.
std::string encoderThreading(const std::string& encoder, int cores, int height)
{
    const int n = std::max(cores, 1);
    const auto threadsText = [](int t) { return "-threads:v " + std::to_string(t); };
    if (encoder == "libvpx")
        return threadsText(std::min(n, 6));
    if (oneOf(encoder, {"mpeg4", "mpeg2video", "mpeg1video", "h263p"})) {
        const int macroblockRows = (std::max(height, 16) + 15) / 16;
        return threadsText(std::clamp(macroblockRows / 5, 1, n));
    }
    return {};
}

} // namespace

void Build::channels()
{
    auto surround = [this] {
        std::string codec = lower(encoderUnset(audioCodec_) ? defaultAudio_ : audioCodec_);
        return contains(codec, "ac3") || contains(codec, "aac") ? "6" : "2";
    };
    if (t_.OutChannels < 1) {
        if (t_.SrcChannels > 2)
            channelText_ = surround();
        else if (t_.SrcChannels > 0)
            channelText_ = std::to_string(t_.SrcChannels);
    } else if (t_.OutChannels <= 2) {
        channelText_ = std::to_string(t_.OutChannels);
    } else {
        channelText_ = surround();
    }
}

void Build::chooseEncoders()
{
    videoCodec_ = encoderKey(videoCodec_);
    audioCodec_ = encoderKey(audioCodec_);
    if (!videoCodec_.empty())
        video_ = defaultVideo_ = videoCodec_;
    t_.PictureEdited = t_.hasPictureEdits();
}

void Build::videoCopy()
{
    if (t_.MergeThis || t_.PictureEdited || targeted() || qualityMode())
        return;
    if (!(t_.OutVideoBitrate == -1 || t_.OutVideoBitrate == t_.SrcVideoBitrate))
        return;
    if (!(t_.OutFps < 0 || t_.OutFps == t_.SrcFps))
        return;
    if (t_.OutWidth != t_.InWidth || t_.OutHeight != t_.InHeight)
        return;
    const std::string s = codecStem(t_.SrcVideoCodec);
    if (s == defaultVideo_ || engine::defaultEncoder("." + s, MediaKind::Video) == defaultVideo_)
        video_ = "copy";
    if ("." + lower(t_.SrcFormat) == ext_ && videoCodec_.empty())
        video_ = "copy";
}

void Build::audioCopy()
{
    if (!audioCodec_.empty())
        audio_ = defaultAudio_ = audioCodec_;
    else if (ext_ == ".mkv")
        audio_ = defaultAudio_ = "ac3";
    if (t_.MergeThis || normalised())
        return;
    if (!(t_.OutAudioBitrate == -1 || t_.OutAudioBitrate == t_.SrcAudioBitrate))
        return;
    if (!(t_.OutChannels == -1 || t_.OutChannels == t_.SrcChannels))
        return;
    if (!(t_.OutSampleRate == -1 || t_.OutSampleRate == t_.SrcSampleRate))
        return;
    const std::string s = codecStem(t_.SrcAudioCodec);
    if (s == "ac3" && audio_.empty() && ext_ == ".mp4")
        defaultAudio_ = "ac3";
    if (s == defaultAudio_ || engine::defaultEncoder("." + s, MediaKind::Audio) == defaultAudio_)
        audio_ = "copy";
    if ("." + lower(t_.SrcFormat) == ext_ && audioCodec_.empty())
        audio_ = "copy";
}

void Build::audioVideoOptions()
{
    auto given = [](const std::string& s) { return !s.empty() && s != "0" && s != "-1"; };
    if (given(channelText_))
        append("-ac " + channelText_);
    if (given(sampleRateText_))
        append("-ar " + sampleRateText_);
    if (given(rateText_))
        append("-r " + rateText_);

    audio_ = ffmpegAudioEncoder(audio_);
    if (!audio_.empty()) {
        append("-c:a " + audio_);
        if (audio_ == "aac")
            append("-astrict experimental");
    }
    if (normalised())
        append("-loudness I=" + decimalText(*rs_.loudness) + ":TP=" + decimalText(TruePeakCeiling));

    const VideoEncoderChoice v = ffmpegVideoEncoder(video_);
    if (v.divx) {
        video_.clear();
        append(DivxVideoOptions);
        if (rateText_.empty())
            append(DivxDefaultRate);
    } else {
        video_ = v.encoder;
    }
    if (!video_.empty())
        append("-c:v " + video_);
    if (v.tenBit)
        append(std::string("-pix_fmt ") + TenBitPixelFormat);
    // The tag players on phones and tablets look for.
    if (video_ == "libx265" && oneOf(ext_, {".mp4", ".m4v", ".mov"}))
        append("-tag:v hvc1");
}

void Build::threads()
{
    const int n = rs_.coreCount;
    if (video_ == "libx264" && n > 1) {
        append("-threads " + std::to_string(n));
        state_.threadDemand += n;
    }
    if (oneOf(ext_, {".mkv", ".mov", ".m4v"}) && video_ != "mpeg4")
        state_.threadDemand += n;
    if (const ModernEncoderChoice own =
            modernEncoderOptions(video_, t_.OutWidth, t_.OutHeight, static_cast<int64_t>(t_.InWidth) * t_.InHeight, n);
        !own.options.empty()) {
        append(own.options);
        state_.threadDemand += own.threads;
    }
    const std::string& encoder = video_.empty() ? defaultVideo_ : video_;
    if (encoder == "copy" || encoder == "libx264" || t_.VideoStreamCount == 0)
        return;
    const int w = targetW_ > 0 ? targetW_ : srcW_, h = targetH_ > 0 ? targetH_ : srcH_;
    const std::string switches = encoderThreading(encoder, n, h);
    if (!switches.empty())
        append(switches);
    if (derivedRateAt_ != std::string::npos) {
        const double fps = readDecimal(rateText_).value_or(t_.SrcFps);
        const std::optional<int64_t> cap = usefulRateCeiling(encoder, w, h, fps);
        if (cap && derivedRate_ > *cap)
            options_.replace(derivedRateAt_, derivedRateLength_, " -b:v " + std::to_string(*cap / 1000) + "k");
    }
}

} // namespace brindle::conversion::detail
