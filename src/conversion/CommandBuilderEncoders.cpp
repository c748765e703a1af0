// The build's encoders: which ones, what is copied, the sound's channels, and the encoders'
// own options and threads.
#include <algorithm>
#include <cstdint>

#include "CommandBuilderStages.h"
#include "TimeText.h"

namespace brindle::conversion::detail {

namespace {

// The encoder's own speed settings and threads for the picture size written: faster presets as
// the pictures grow, the 1080p ones measured against HandBrakeCLI's (bench/RESULTS.md).
std::string modernEncoderOptions(const std::string& encoder, int width, int height, int cores)
{
    const int64_t pixels = static_cast<int64_t>(std::max(width, 0)) * std::max(height, 0);
    const int size = pixels <= 1280 * 720 ? 0 : pixels <= 1920 * 1080 ? 1 : 2;
    // One core chosen: the encoder's own choice, as for H.264.
    const std::string n = cores > 1 ? std::to_string(cores) : "";
    if (encoder == "libx265") {
        // "medium" took five times "fast"'s time at 720p for a quarter of a decibel.
        static const char* const presets[] = {"fast", "fast", "faster"};
        return std::string("-preset ") + presets[size] + " -x265-params log-level=error" +
            (n.empty() ? "" : ":pools=" + n);
    }
    if (encoder == "libsvtav1") {
        static const char* const presets[] = {"8", "9", "10"};
        return std::string("-preset ") + presets[size] + (n.empty() ? "" : " -svtav1-params lp=" + n);
    }
    if (encoder == "libvpx-vp9") {
        static const char* const speeds[] = {"4", "5", "6"};
        int log2Tiles = 0; // a tile column is at least 256 pixels wide; the row threads work within them
        while (log2Tiles < 6 && (256 << (log2Tiles + 1)) <= width)
            ++log2Tiles;
        return std::string("-deadline good -cpu-used ") + speeds[size] + " -row-mt 1 -tile-columns " +
            std::to_string(log2Tiles) + (n.empty() ? "" : " -threads " + n);
    }
    return {};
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
    if (const std::string own = modernEncoderOptions(video_, t_.OutWidth, t_.OutHeight, n); !own.empty()) {
        append(own);
        state_.threadDemand += n;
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
