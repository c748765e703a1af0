#include "TargetRate.h"

#include <cmath>
#include <filesystem>

#include "CommandBuilder.h"
#include "EncoderNames.h"
#include "FormatQuery.h"
#include "TargetSize.h"

namespace brindle::conversion {

namespace {

// What the container adds beyond a steady few kbit/s of headers: MP4, QuickTime, Matroska and WebM
// a few bytes a packet (0.1-0.2 % measured at 720p and 1080p), the others about a hundredth
// (MPEG-TS packets, AVI's index). Two passes land within about a percent of the rate they spend,
// one pass held by its buffer within two or three, so the target keeps that much more in hand.
constexpr double LightContainerShare = 0.002;
constexpr double ContainerShare = 0.01;
constexpr double TwoPassMargin = 0.01;
constexpr double OnePassMargin = 0.033;
constexpr double HeaderRate = 8000; // bit/s

double containerShare(const std::string& ext)
{
    for (const char* light : {".mp4", ".m4v", ".mov", ".mkv", ".webm"})
        if (ext == light)
            return LightContainerShare;
    return ContainerShare;
}

} // namespace

double minBitsPerPixel(const std::string& encoder)
{
    if (encoder == "libvpx")
        return 0.02;
    for (const char* modern : {"264", "265", "hevc", "vp9", "av1"})
        if (encoder.find(modern) != std::string::npos)
            return 0.01;
    return 0.06;
}

std::optional<TargetRate> planTargetRate(int64_t targetBytes, int64_t durationUs, int64_t audioRate, int width,
                                         int height, double fps, const std::string& encoder, const std::string& ext)
{
    if (targetBytes <= 0 || durationUs <= 0 || width <= 0 || height <= 0)
        return std::nullopt;
    if (!(fps > 0 && fps < 1000))
        fps = 25;
    const double seconds = static_cast<double>(durationUs) / 1e6;
    const double keep = 1 - containerShare(ext) - (engine::twoPassEncoder(encoder) ? TwoPassMargin : OnePassMargin);
    const double others = static_cast<double>(audioRate) + HeaderRate;
    TargetRate r;
    r.videoRate = static_cast<int64_t>(std::floor(static_cast<double>(targetBytes) * 8 * keep / seconds - others));
    const double floorRate = minBitsPerPixel(encoder) * width * height * fps;
    // Up to the next tenth of a megabyte, as the message shows it.
    r.smallest = static_cast<int64_t>(std::ceil((floorRate + others) * seconds / 8 / keep / 1e5) * 1e5);
    r.fits = static_cast<double>(r.videoRate) >= floorRate;
    if (!r.fits)
        r.videoRate = static_cast<int64_t>(std::ceil(floorRate));
    return r;
}

std::optional<TargetRate> planTargetRate(const TDVDItem& task)
{
    // A size of -1 is the source's; 0 by 0 is no picture.
    if (task.OutTargetSize <= 0 || task.OutWidth + task.OutHeight == 0)
        return std::nullopt;
    const int w = task.OutWidth > 0 ? task.OutWidth : task.InWidth;
    const int h = task.OutHeight > 0 ? task.OutHeight : task.InHeight;
    const int64_t sound = task.SrcAudioCodec.empty() ? 0 : encodedAudioRate(task);
    const VideoEncoderChoice v = ffmpegVideoEncoder(encoderKey(task.OutVideoCodec));
    const std::string encoder = v.divx ? "mpeg4"
        : v.encoder.empty()            ? engine::defaultEncoder(task.OutExt, engine::MediaKind::Video)
                                       : v.encoder;
    return planTargetRate(task.OutTargetSize, task.TrimEnd - task.TrimStart, sound, w, h,
                          task.OutFps > 0 ? task.OutFps : task.SrcFps, encoder, task.OutExt);
}

std::optional<std::string> targetSizeProblem(const TDVDItem& task)
{
    const std::optional<TargetRate> plan = planTargetRate(task);
    if (!plan || plan->fits)
        return std::nullopt;
    return "The target size " + targetSizeText(task.OutTargetSize) + " is too small for a watchable picture of " +
        std::filesystem::path(task.SourcePath).filename().string() + ": the smallest sensible size is " +
        targetSizeText(plan->smallest) + ".";
}

} // namespace brindle::conversion
