/*
 * Builds the engine's input and output option strings for one task. The output side runs through
 * stages in a fixed order, each adding to options_ or settling fields, such as video_ and the
 * target size, that later stages read. The task itself changes on the way: resolved sizes and
 * PictureEdited are written back to it.
 */
#include "CommandBuilder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "CommandBuilderStages.h"
#include "TimeText.h"

namespace brindle::conversion {

namespace detail {

// Clamps to the range of int instead of wrapping: 3000000000 becomes 2147483647.
int toInt(int64_t v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Accepts the text only when all of it is one finite number: "29.97" is read, while "", "16:9" and
// "inf" give nothing.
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

void Build::normalise()
{
    // Resolved before any other stage, since videoCopy compares the output size with the source's
    // and a -1 would never match.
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
    // Sets PictureEdited, which videoCopy and the hook choice below read, so it has to run before
    // both.
    chooseEncoders();
    videoCopy();
    audioCopy();
    containerRules();
    audioVideoOptions();
    targetSize();
    qualityLevel();
    geometry();
    out_.path = outputPath();
    // Has to be set before cutAndStreams, which picks single streams only when nothing is joined.
    out_.join = !t_.MergeThis && rs_.mergeMode;
    cutAndStreams();
    // Needs the final encoder and target size, and may replace the bitrate already written in
    // options_.
    threads();
    if (t_.PictureEdited) {
        // The effects are drawn on whichever picture is smaller.
        const int64_t in = static_cast<int64_t>(t_.InWidth) * t_.InHeight;
        // Multiplied in 64 bits so that large pictures cannot overflow. 1920x1080 written as
        // 1280x720 takes the output hook, as do equal areas.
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

} // namespace detail

std::optional<OutputOptions> buildOutputOptions(TDVDItem& task, const RunSettings& settings, RunState& state,
                                                BuildPurpose purpose)
{
    return detail::Build(task, settings, state, purpose).run();
}

InputOptions buildInputOptions(const TDVDItem& task)
{
    InputOptions in;
    in.fileName = task.SourcePath;
    if (detail::occursWithin(ascii::lower(task.SrcFormat), "aac ac3 mp2 mp3 wav wma mka au aiff flac"))
        in.options += " -vn";
    // Microseconds to seconds. The seek is on the input, so the output's -t is the trimmed length,
    // not the end time.
    if (task.TrimStart > 0)
        in.options += " -ss " + decimalText(static_cast<double>(task.TrimStart) / 1000000.0);
    return in;
}

} // namespace brindle::conversion
