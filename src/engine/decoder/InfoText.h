#pragma once
// Internal to the decoder: the information text of an open input.
#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::engine {

// The text TFFDecoder::informationText() describes; fileSize -1 when unknown.
std::string buildInformationText(const AVFormatContext* ctx, int64_t fileSize);
// The stream's bit rate in bits per second, from the codec, the sample layout or a tag; 0 unknown.
int64_t streamBitRate(const AVStream* st);

} // namespace brindle::engine
