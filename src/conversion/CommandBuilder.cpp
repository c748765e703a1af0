#include "CommandBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <system_error>

#include "AsciiText.h"
#include "EncoderNames.h"
#include "FormatQuery.h"
#include "OutputPartName.h"
#include "OutputRates.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "TargetRate.h"
#include "TimeText.h"

namespace brindle::conversion {

namespace {

using engine::MediaKind;

using ascii::lower;
using ascii::upper;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whether `part` occurs within `text`; an empty part occurs nowhere.
bool occursWithin(const std::string& part, const std::string& text) { return !part.empty() && contains(text, part); }

bool oneOf(const std::string& s, std::initializer_list<const char*> items)
{
    for (const char* item : items)
        if (s == item)
            return true;
    return false;
}

// Empty, "-1" and "Smart Fit" all leave the choice to the container.
bool encoderUnset(const std::string& name) { return name.empty() || name == "-1" || name == "Smart Fit"; }

// Nearest integer, halves to even. Source facts can be nonsense (a zero height, an aspect of
// "inf"), so non-finite values give 0 and the rest is clamped instead of overflowing.
int64_t rounded(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double r = std::nearbyint(x);
    if (r >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int toInt(int64_t v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int roundedInt(double x) { return toInt(rounded(x)); }

int even(int x) { return x / 2 * 2; }

double ratio(double a, double b) { return a / b; }

// A whole text read as a decimal number with "." as separator.
std::optional<double> readDecimal(const std::string& text)
{
    double v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (text.empty() || ec != std::errc() || p != e || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The codec name up to its first "(".
std::string codecStem(const std::string& codec) { return codec.substr(0, codec.find('(')); }

// The engine's stream number an audio entry ends with, after its last comma. File entries end
// in ",<n>"; DVD entries pad the engine index with spaces after the last comma's text, so the
// number that counts is the last one written. None when the entry carries no engine index (a
// DVD track the probe could not tie to a stream, a fallback name): stream 0 is the picture or the
// DVD's navigation data, never the sound.
std::optional<int> audioStreamNumber(const std::string& entry)
{
    const size_t comma = entry.rfind(',');
    if (comma == std::string::npos)
        return std::nullopt;
    std::string rest = entry.substr(comma + 1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' || rest.back() == '\n'))
        rest.pop_back();
    size_t start = rest.size();
    while (start > 0 && rest[start - 1] >= '0' && rest[start - 1] <= '9')
        --start;
    if (start == rest.size())
        return std::nullopt;
    // Only the number itself or padding may stand before it.
    for (size_t i = 0; i < start; ++i)
        if (rest[i] != ' ' && !(rest[i] >= '0' && rest[i] <= '9'))
            return std::nullopt;
    int k = 0;
    auto [p, ec] = std::from_chars(rest.data() + start, rest.data() + rest.size(), k);
    (void)p;
    if (ec != std::errc())
        return std::nullopt;
    return k;
}

std::string aacEncoder() { return brindle::aacEncoder(engine::encoderExists("libfaac")); }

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

// The working values of one build.
class Build {
public:
    Build(TDVDItem& task, const RunSettings& settings, RunState& state, BuildPurpose purpose)
        : t_(task), rs_(settings), state_(state), purpose_(purpose)
    {}

    std::optional<OutputOptions> run();

private:
    void append(const std::string& option)
    {
        options_ += ' ';
        options_ += option;
    }
    void appendFilter(const std::string& filter)
    {
        if (!filters_.empty())
            filters_ += ',';
        filters_ += filter;
    }

    // A DVD title's sound and a merge's cannot be read twice, so they are left as they are.
    bool normalised() const { return rs_.loudness && !rs_.dvdMode && !rs_.mergeMode; }
    // The parts of a merge keep their rates: a target is the whole file's.
    bool targeted() const { return t_.OutTargetSize > 0 && !t_.MergeThis && t_.OutWidth + t_.OutHeight > 0; }
    // A hardware encoder has no quality scale of ours: it keeps the rate.
    bool qualityMode() const
    {
        return t_.OutQualityLevel >= 0 && !targeted() && t_.OutWidth + t_.OutHeight > 0 &&
            !isHardwareVideoKey(t_.OutVideoCodec);
    }
    void normalise();
    void channels();
    void textsAndRates();
    void videoBitrate();
    void audioBitrate();
    void targetSize();
    void qualityLevel();
    void chooseEncoders();
    void videoCopy();
    void audioCopy();
    void containerRules();
    void enterTargetMode(const std::string& target);
    void vobTarget();
    void audioVideoOptions();
    void geometry();
    double displayAspect() const;
    void bars();
    std::string outputPath();
    void cutAndStreams();
    void threads();

    TDVDItem& t_;
    const RunSettings& rs_;
    RunState& state_;
    BuildPurpose purpose_;

    OutputOptions out_;
    std::string options_;
    std::string ext_;
    std::string defaultVideo_, defaultAudio_;
    std::string channelText_, sampleRateText_, sizeText_, rateText_, aspectText_;
    std::string video_, audio_; // chosen encoders
    std::string videoCodec_, audioCodec_; // the task's names, upper case, then the encoder keys
    int targetW_ = 0, targetH_ = 0;
    int srcW_ = 0, srcH_ = 0; // working source size
    bool forcedScaling_ = false;
    int normW_ = 0, normH_ = 0;
    std::string filters_;
    // Where the automatic rate from the source's rate stands in options_, so that the encoder,
    // known only later, can lower it.
    size_t derivedRateAt_ = std::string::npos, derivedRateLength_ = 0;
    int64_t derivedRate_ = 0;
    int64_t audioRate_ = 0; // the sound's -b:a
};

void Build::normalise()
{
    if (t_.OutWidth == -1)
        t_.OutWidth = t_.InWidth;
    if (t_.OutHeight == -1)
        t_.OutHeight = t_.InHeight;
    // The build's own copies: the task keeps the names as the user saw them.
    videoCodec_ = t_.OutVideoCodec == "Smart Fit" ? t_.OutVideoCodec : upper(t_.OutVideoCodec);
    audioCodec_ = t_.OutAudioCodec == "Smart Fit" ? t_.OutAudioCodec : upper(t_.OutAudioCodec);
    ext_ = lower(t_.OutExt);
    defaultVideo_ = defaultEncoderFor(ext_, MediaKind::Video);
    defaultAudio_ = defaultEncoderFor(ext_, MediaKind::Audio);
    srcW_ = t_.InWidth;
    srcH_ = t_.InHeight;
}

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

void Build::enterTargetMode(const std::string& target)
{
    rateText_.clear();
    forcedScaling_ = true;
    const bool pal = rs_.normIndex == 1;
    if (target == "vcd") {
        normW_ = 352;
        normH_ = pal ? 288 : 240;
    } else if (target == "dvd") {
        normW_ = 720;
        normH_ = pal ? 576 : 480;
    }
    targetW_ = normW_;
    targetH_ = normH_;
    append("-target " + std::string(pal ? "pal-" : "ntsc-") + target);
}

void Build::vobTarget()
{
    rateText_.clear();
    const bool pal = rs_.normIndex == 1;
    normW_ = 720;
    normH_ = pal ? 576 : 480;
    targetW_ = normW_;
    targetH_ = normH_;
    append(std::string("-target ") + (pal ? "pal-dvd" : "ntsc-dvd"));
    // A source already at the norm size needs no scaling.
    if (srcW_ == targetW_ && srcH_ == targetH_)
        forcedScaling_ = false;
}

void Build::containerRules()
{
    ContainerContext ctx;
    ctx.aac = aacEncoder();
    ctx.movFirstAudioItem = rs_.audioEncoderIndex == 0;
    ctx.dvdMode = rs_.dvdMode;
    const EncoderPair chosen = containerEncoders(ext_, {audio_, video_}, ctx);
    audio_ = chosen.audio;
    video_ = chosen.video;

    const std::string format = forcedFormat(ext_);
    if (!format.empty())
        append("-f " + format);

    auto device320 = [&] {
        sizeText_ = "320x240";
        targetW_ = 320;
        targetH_ = 240;
        forcedScaling_ = true;
    };
    const std::string target = targetOf(ext_, rs_.dvdMode);
    if (ext_ == ".flv" || ext_ == ".swf") {
        if (!oneOf(sampleRateText_, {"11025", "22050", "44100"}))
            sampleRateText_ = "44100";
    } else if (ext_ == ".psp") {
        device320();
        sampleRateText_ = "24000";
        rateText_ = "15000/1001";
    } else if (ext_ == ".ipod") {
        device320();
        if (rateText_.empty())
            rateText_ = "15000/1001";
    } else if (ext_ == ".wma") {
        append("-vn");
    } else if (ext_ == ".3gp" || ext_ == ".3g2") {
        channelText_ = "1";
        sampleRateText_ = "8000";
        append("-b:a 12.2k");
    } else if (ext_ == ".dv") {
        rateText_.clear();
    } else if (ext_ == ".vob" && !target.empty()) {
        vobTarget();
    } else if (!target.empty()) {
        enterTargetMode(target);
    }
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

// The rate that fills the target: two passes where the encoder has them, else one held to the rate
// by its buffer. A target too small for the picture gets the picture's floor; the runner and
// brindle-cli refuse such a task before it is built.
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
                                                          readDecimal(rateText_).value_or(t_.SrcFps), encoder);
    if (!plan)
        return;
    const int64_t kbps = std::max<int64_t>(plan->videoRate / 1000, 1);
    append("-b:v " + std::to_string(kbps) + "k");
    if (engine::twoPassEncoder(encoder))
        append("-passes 2");
    else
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

double Build::displayAspect() const
{
    const int cls = t_.AspectClass;
    if (cls == 0)
        return 4.0 / 3.0;
    if (cls == 1)
        return 16.0 / 9.0;
    const std::optional<double> a = readDecimal(t_.SrcAspect);
    if (a && *a != 0)
        return *a;
    return ratio(srcW_, srcH_);
}

void Build::bars()
{
    const int W = srcW_, H = srcH_, E = targetW_, F = targetH_;
    const double d = displayAspect();
    const double e = ratio(E, F);
    aspectText_ = decimalText(e);
    int P, padW = W, padH = H, x = 0, y = 0;
    if (W > H && rounded(E / d) > F) {
        P = even(toInt((rounded(W / d * e) - W) / 2));
        padW = W + 2 * P;
        x = P;
    } else if (W > H) {
        P = even(toInt((rounded(H * d / e) - H) / 2));
        padH = H + 2 * P;
        y = P;
    } else {
        const double s = ratio(t_.InWidth, t_.InHeight);
        P = even(roundedInt((e * H - (d - s + 1) * W) / (d - s + 1) / 2));
        padW = W + 2 * P;
        x = P;
    }
    if (P > 0)
        appendFilter("pad=" + std::to_string(padW) + ":" + std::to_string(padH) + ":" + std::to_string(x) + ":" +
                     std::to_string(y) + ":black");
    if (E > 0 && F > 0) {
        sizeText_ = std::to_string(E) + "x" + std::to_string(F);
        append("-aspect " + aspectText_);
    }
}

void Build::geometry()
{
    if (t_.CropOn) {
        const int L = t_.CropRectLeft, R = t_.CropRectRight, T = t_.CropRectTop, B = t_.CropRectBottom;
        const bool whole = L <= 0 && T <= 0 && R >= t_.InWidth && B >= t_.InHeight;
        if (!whole)
            appendFilter("crop=" + std::to_string(R - L) + ":" + std::to_string(B - T) + ":" + std::to_string(L) + ":" +
                         std::to_string(T));
        const double r0 = ratio(srcW_, srcH_);
        srcW_ = even(R - L);
        srcH_ = even(B - T);
        targetW_ = srcW_;
        targetH_ = srcH_;
        forcedScaling_ = true;
        const double d = displayAspect();
        // Widen (or narrow) the cut-out so that it keeps the shape it has on screen.
        targetW_ = even(roundedInt(targetW_ * (d - r0) + targetW_));
        sizeText_ = std::to_string(targetW_) + "x" + std::to_string(targetH_);
        aspectText_ = decimalText(ratio(targetW_, targetH_));
    }

    if (t_.OutWidth + t_.OutHeight == 0) {
        append("-vn ");
    } else {
        const bool plain = (srcW_ == targetW_ && srcH_ == targetH_ && !forcedScaling_ && !rs_.mergeMode &&
                            !oneOf(ext_, {".wmv", ".asf", ".avi"})) ||
            contains(options_, "target") || t_.CropOn;
        if (plain) {
            const std::string cls = aspectClassText(t_.AspectClass);
            if (cls != "Unknown" && !t_.CropOn && t_.OutWidth == t_.InWidth && t_.OutHeight == t_.InHeight) {
                aspectText_ = cls.substr(cls.find('(') + 1, cls.find(')') - cls.find('(') - 1);
                append("-aspect " + aspectText_);
            } else if (!aspectText_.empty()) {
                append("-aspect " + aspectText_);
            }
        } else {
            bars();
        }
    }

    if (!sizeText_.empty()) {
        std::string size = sizeText_;
        size[size.find('x')] = ':';
        appendFilter("scale=" + size);
    }
}

std::string Build::outputPath()
{
    std::string folder, base;
    if (t_.MergeThis) {
        folder = mergeFolder();
        base = "Merge_Temp";
    } else {
        folder = withTrailingSeparator(rs_.outputDir.empty() ? Settings::defaultOutputDir() : rs_.outputDir);
        // Only the name counts: a name with folders in it must not lead outside the output folder.
        base = std::filesystem::path(t_.OutputName).filename().stem().string();
    }
    const std::string ending = outputEnding(ext_, rs_.normText);
    std::string path = freeOutputPath(folder, base, ending);
    out_.nextFreePath = [folder, base, ending] { return freeOutputPath(folder, base, ending); };
    if (t_.MergeThis && purpose_ == BuildPurpose::Convert)
        state_.mergeList.push_back(path);
    return path;
}

void Build::cutAndStreams()
{
    append("-t " + decimalText(static_cast<double>(t_.TrimEnd - t_.TrimStart) / 1000000.0));
    if (!rs_.dvdMode) {
        if (t_.SubtitleIndex == 1)
            append("-sn");
        else if (ext_ == ".mkv")
            append("-c:s copy");
    }
    // An index outside the list is "no choice": the engine then takes its default streams.
    if (!out_.join && t_.VideoStreamCount > 0 && t_.AudioIndex >= 0 &&
        static_cast<size_t>(t_.AudioIndex) < t_.AudioList.size()) {
        const std::string& entry = t_.AudioList[static_cast<size_t>(t_.AudioIndex)];
        // Without an engine index the engine keeps its own choice of streams.
        if (const std::optional<int> k = entry != "None" ? audioStreamNumber(entry) : std::nullopt) {
            append("-map 0:v");
            append("-map 0:" + std::to_string(*k));
        }
    }
    // A DVD title's language box set to "Disable": the title converts without sound.
    if (rs_.dvdMode && !out_.join && t_.AudioIndex == -1)
        append("-an");
    if (!filters_.empty())
        append("-vf \"" + filters_ + "\"");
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

std::optional<OutputOptions> Build::run()
{
    if (t_.ProfileName == "---")
        return std::nullopt;
    normalise();
    channels();
    if (t_.Volume != -1)
        append("-vol " + std::to_string(t_.Volume));
    textsAndRates();
    videoBitrate();
    audioBitrate();
    chooseEncoders();
    videoCopy();
    audioCopy();
    containerRules();
    audioVideoOptions();
    targetSize();
    qualityLevel();
    geometry();
    out_.path = outputPath();
    out_.join = !t_.MergeThis && rs_.mergeMode;
    cutAndStreams();
    threads();
    if (t_.PictureEdited) {
        // The effects are drawn on whichever picture is smaller.
        const int64_t in = static_cast<int64_t>(t_.InWidth) * t_.InHeight;
        const int64_t outArea = static_cast<int64_t>(t_.OutWidth) * t_.OutHeight;
        if (in < outArea)
            out_.videoInputHook = true;
        else
            out_.videoOutputHook = true;
    }
    if (t_.OutWidth + t_.OutHeight == 0)
        out_.videoInputHook = out_.videoOutputHook = false;
    if (options_.empty())
        return std::nullopt;
    out_.options = options_;
    return out_;
}

} // namespace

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

std::optional<OutputOptions> buildOutputOptions(TDVDItem& task, const RunSettings& settings, RunState& state,
                                                BuildPurpose purpose)
{
    return Build(task, settings, state, purpose).run();
}

InputOptions buildInputOptions(const TDVDItem& task)
{
    InputOptions in;
    in.fileName = task.SourcePath;
    if (occursWithin(lower(task.SrcFormat), "aac ac3 mp2 mp3 wav wma mka au aiff flac"))
        in.options += " -vn";
    if (task.TrimStart > 0)
        in.options += " -ss " + decimalText(static_cast<double>(task.TrimStart) / 1000000.0);
    return in;
}

std::string withTrailingSeparator(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

namespace {

// Longest output name: what the file system takes, less the suffix the engine writes it under.
constexpr size_t NameMax = 255 - (sizeof engine::OutputPartSuffix - 1);

// `base` without control characters (a line break would split a list of paths) and cut, at a
// character boundary, to `room` bytes.
std::string fittedBase(const std::string& base, size_t room)
{
    std::string out = base;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    if (out.size() <= room)
        return out;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
        --cut;
    return out.substr(0, cut);
}

} // namespace

std::string freeOutputPath(const std::string& folder, const std::string& base, const std::string& ext)
{
    // A dangling link counts as taken too: writing through it would land elsewhere.
    auto exists = [](const std::string& p) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    };
    const auto name = [&](const std::string& suffix) {
        const size_t taken = suffix.size() + ext.size();
        return fittedBase(base, taken < NameMax ? NameMax - taken : 0) + suffix + ext;
    };
    std::string path = folder + name("");
    for (int k = 1; exists(path); ++k)
        path = folder + name("_(new_" + std::to_string(k) + ")");
    return path;
}

std::string mergeFolder() { return withTrailingSeparator(mergeWorkFolder().string()); }

} // namespace brindle::conversion
