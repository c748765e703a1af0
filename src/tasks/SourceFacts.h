#pragma once
// What the engine's probing decoder tells of a source, read the one way for added files and for
// DVD titles: the picture and sound facts of the first streams, the rates of the information
// text and the row's thumbnail.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Bitmap.h"
#include "FFDecoder.h"

namespace brindle {

struct SourceFacts {
    int width = -1; // of the video stream read; -1 without one
    int height = -1;
    std::string videoCodec; // lower case
    std::string audioCodec;
    std::string hdr; // "PQ", "HLG" or ""
    double frameRate = 0;
    int64_t sampleRate = -1; // of the audio stream read
    int64_t audioBitrate = -1;
    int channels = -1;
    // bit/s: the container's rate from the information text, and the video rate (the video
    // stream's own when believable, else the container's); none when the text has no number.
    std::optional<int64_t> overallBitrate;
    std::optional<int64_t> videoBitrate;
};

// The facts of `video` and `audio` (streams of the opened `decoder`, read with its videoInfo()
// and audioInfo()) and of its information text.
SourceFacts readSourceFacts(const engine::TFFDecoder& decoder, const engine::VideoStreamInfo& video,
                            const engine::AudioStreamInfo& audio);

// The decoder's current picture as a row thumbnail (130 x 100); empty when there is none.
Bitmap currentThumbnail(engine::TFFDecoder& decoder);

// A display aspect as the rows keep it: an unknown one (-1 or 0) becomes width / height.
double sourceAspectValue(double reported, int width, int height);

// The text after "bitrate: " up to the next ",", or line end, less its unit (" kb/s"), trimmed.
std::string_view bitrateText(std::string_view info);

// A whole decimal number, blanks around it allowed; nothing for anything else.
std::optional<int64_t> integerText(std::string_view text);

} // namespace brindle
