/*
 * Turns what the opened decoder reports into plain values for a task row. readSourceFacts copies
 * the stream facts, then passes the information text through bitrateText and integerText to get
 * the container's rate, which also stands in for an unusable video rate. The other functions give
 * the row its thumbnail and aspect.
 */
#include "SourceFacts.h"

#include <charconv>
#include <system_error>

#include "AsciiText.h"
#include "TaskThumbnail.h"

namespace brindle {

std::string_view bitrateText(std::string_view info)
{
    constexpr std::string_view Marker = "bitrate: ";
    const size_t at = info.find(Marker);
    if (at == std::string_view::npos)
        return {};
    std::string_view text = info.substr(at + Marker.size());
    text = text.substr(0, text.find_first_of(",\r\n"));
    // Dropping four characters turns "1205 kb/s" into "1205 ", and the trim removes the blank left
    // over; a text as short as "N/A" gives an empty view, hence no rate.
    return text.size() > 4 ? ascii::trimView(text.substr(0, text.size() - 4), ascii::Blanks) : std::string_view();
}

SourceFacts readSourceFacts(const engine::TFFDecoder& decoder, const engine::VideoStreamInfo& video,
                            const engine::AudioStreamInfo& audio)
{
    SourceFacts f;
    f.width = video.width;
    f.height = video.height;
    f.videoCodec = ascii::lower(video.codecName);
    f.hdr = video.hdr;
    f.audioCodec = ascii::lower(audio.codecName);
    // 30000 over 1001 gives about 29.97; a zero denominator gives 0 instead of a division by zero.
    f.frameRate = video.frameRateDen != 0 ? static_cast<double>(video.frameRateNum) / video.frameRateDen : 0;
    f.sampleRate = audio.sampleRate;
    f.audioBitrate = audio.bitRate;
    f.channels = audio.channels;
    const std::string_view rate = bitrateText(decoder.informationText());
    if (const std::optional<int64_t> kbps = integerText(rate))
        f.overallBitrate = *kbps * 1000;
    // A stream that knows its own rate (or whose packets measured one) says it better than the
    // container; a playlist's rate is that of its own few lines, no rate of the pictures.
    if (video.bitRate > 1000 && video.bitRate < 10'000'000)
        f.videoBitrate = video.bitRate / 1000 * 1000;
    else if (f.overallBitrate && *f.overallBitrate > 1000)
        f.videoBitrate = f.overallBitrate;
    return f;
}

Bitmap currentThumbnail(engine::TFFDecoder& decoder)
{
    decoder.setBitmapDepth(32);
    Bitmap picture;
    if (!decoder.copyPicture(picture) || picture.empty())
        return {};
    return fitThumbnail(picture);
}

double sourceAspectValue(double reported, int width, int height)
{
    // Both unknown forms, -1 and 0, meet at 0 here; a height of 0 then leaves the result at 0.
    double aspect = reported == -1 ? 0 : reported;
    if (aspect == 0 && height != 0)
        aspect = static_cast<double>(width) / height;
    return aspect;
}

std::optional<int64_t> integerText(std::string_view text)
{
    text = ascii::trimView(text, ascii::Blanks);
    int64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must fill the whole text, so "12a" fails, as does a value too large for int64_t.
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace brindle
