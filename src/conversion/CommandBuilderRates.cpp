// The build's rates: picture and sound rates, the bit rates, a target size and a quality level.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "CommandBuilderStages.h"
#include "TargetRate.h"
#include "TimeText.h"

namespace brindle::conversion {

namespace detail {

void Build::textsAndRates()
{
    sampleRateText_ = std::to_string(t_.OutSampleRate > 0 ? t_.OutSampleRate : t_.SrcSampleRate);
    if (t_.OutWidth > 0 && t_.OutHeight > 0) {
        sizeText_ = std::to_string(t_.OutWidth) + "x" + std::to_string(t_.OutHeight);
        targetW_ = t_.OutWidth;
        targetH_ = t_.OutHeight;
    }
    if (t_.OutWidth + t_.OutHeight > 0) {
        if (t_.OutFps > 0)
            rateText_ = decimalText(t_.OutFps);
        else if (t_.SrcFps < 12)
            rateText_ = decimalText(23.976);
        // A kept rate of 30 and more stays too: mapping it to 23.976 dropped a fifth of the frames.
        else
            rateText_ = decimalText(std::trunc(t_.SrcFps * 100) / 100);
        if (ext_ == ".mpg") {
            // MPEG-2 program streams only carry the standard rates.
            const double r = t_.OutFps != -1 ? t_.OutFps : t_.SrcFps;
            if (r > 29.97)
                rateText_ = "29.97";
            else if (r < 23.97)
                rateText_ = "23.97";
            else
                rateText_ = decimalText(r);
        }
    }
    aspectText_ = t_.AspectChoice.empty() || t_.AspectChoice == "Auto" ? t_.SrcAspect : t_.AspectChoice;
}

void Build::videoBitrate()
{
    if (t_.OutWidth + t_.OutHeight <= 0 || targeted() || qualityMode())
        return;
    if (rs_.vbr) {
        const char* q = rs_.vbrLevel == VbrLevel::Highest ? "0.01" : rs_.vbrLevel == VbrLevel::Lowest ? "100" : "4";
        append(std::string("-qscale ") + q + " ");
        return;
    }
    const VideoRate r = videoRateRule(t_, rs_.dvdMode);
    if (r.bitsPerSecond / 1000 <= 0)
        return;
    const size_t at = options_.size();
    append("-b:v " + std::to_string(r.bitsPerSecond / 1000) + "k");
    if (r.derived) {
        derivedRate_ = r.bitsPerSecond;
        derivedRateAt_ = at;
        derivedRateLength_ = options_.size() - at;
    }
}

void Build::audioBitrate()
{
    if (ext_ == ".3gp" || ext_ == ".3g2")
        return;
    audioRate_ = encodedAudioRate(t_);
    append("-b:a " + std::to_string(audioRate_ / 1000) + "k");
}

// The rate that fills the target: two passes where the encoder has them (x264's and VP9's held by
// a buffer as well), else one held to the rate by its buffer. A target too small for the picture
// gets the picture's floor; the runner and brindle-cli refuse such a task before it is built.
void Build::targetSize()
{
    if (!targeted() || video_ == "copy")
        return;
    std::string encoder = contains(options_, DivxVideoOptions) ? "mpeg4" : video_;
    if (encoder.empty() && !(encoder = engine::defaultEncoder(ext_, MediaKind::Video)).empty()) {
        video_ = encoder;
        append("-c:v " + video_);
    }
    const int64_t sound = t_.SrcAudioCodec.empty() ? 0 : audio_ == "copy" ? t_.SrcAudioBitrate : audioRate_;
    const int w = targetW_ > 0 ? targetW_ : srcW_, h = targetH_ > 0 ? targetH_ : srcH_;
    const std::optional<TargetRate> plan = planTargetRate(t_.OutTargetSize, t_.TrimEnd - t_.TrimStart, sound, w, h,
                                                          readDecimal(rateText_).value_or(t_.SrcFps), encoder, ext_);
    if (!plan)
        return;
    const int64_t kbps = std::max<int64_t>(plan->videoRate / 1000, 1);
    append("-b:v " + std::to_string(kbps) + "k");
    const bool twoPasses = engine::twoPassEncoder(encoder);
    if (twoPasses)
        append("-passes 2");
    // The second pass of x264 (with many frame threads) and of VP9 overshoots a grainy static
    // picture by a tenth unless its buffer holds it too; VP8 keeps to its rate without.
    if (!twoPasses || encoder == "libx264" || encoder == "libvpx-vp9")
        append("-maxrate " + std::to_string(kbps * 3 / 2) + "k -bufsize " + std::to_string(kbps * 2) + "k");
}

void Build::qualityLevel()
{
    if (!qualityMode() || video_ == "copy")
        return;
    std::string encoder = contains(options_, DivxVideoOptions) ? "mpeg4" : video_;
    if (encoder.empty())
        encoder = engine::defaultEncoder(ext_, MediaKind::Video);
    const int64_t rate = t_.OutVideoBitrate > 0 ? t_.OutVideoBitrate : std::max<int64_t>(t_.SrcVideoBitrate, 0);
    if (const std::string q = qualityLevelOptions(encoder, t_.OutQualityLevel, rate); !q.empty())
        append(q);
}

} // namespace detail

std::string qualityLevelOptions(const std::string& encoder, int level, int64_t rate)
{
    if (level < MinQualityLevel || level > MaxQualityLevel || isHardwareVideoKey(encoder))
        return {};
    const std::string n = std::to_string(level);
    if (encoder == "libx264" || encoder == "libx265")
        return "-crf " + n;
    // Without -b:v 0 these read the rate factor as a ceiling on a rate of their own choosing.
    if (encoder == "libvpx-vp9" || encoder == "libsvtav1")
        return "-crf " + n + " -b:v 0";
    if (encoder == "libvpx") {
        // VP8 has no rate factor without a rate to hold it under: a ceiling well above the
        // profile's, so that the factor decides; its quantiser starts at 4.
        const int64_t capKbps = std::max<int64_t>(rate * 3 / 1000, 4000);
        return "-crf " + std::to_string(std::max(level, 4)) + " -b:v " + std::to_string(capKbps) + "k";
    }
    // The quantiser scales: six steps of the rate factor halve the rate, as doubling the
    // quantiser roughly does, with 18 at the scale's 2.
    if (encoder == "libtheora") // 0-10, 10 the best
        return "-q:v " + std::to_string(std::clamp(static_cast<int>(std::lround(10 - (level - 12) / 4.0)), 0, 10));
    return "-q:v " + std::to_string(std::clamp(static_cast<int>(std::lround(std::exp2((level - 12) / 6.0))), 1, 31));
}

std::optional<VbrLevel> vbrLevelFromText(const std::string& text)
{
    if (text == "Highest")
        return VbrLevel::Highest;
    if (text == "Medium")
        return VbrLevel::Medium;
    if (text == "Lowest")
        return VbrLevel::Lowest;
    return std::nullopt;
}

} // namespace brindle::conversion
