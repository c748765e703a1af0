#pragma once
// Internal to the engine: opening an input by name, as the decoder and the encoder both do.
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::engine {

struct InputSpec {
    std::string name;          // file path, "memory:%d:%s", or a wave adapter id with format "waveinput"
    std::string format;        // forced input format ("-f"), empty = probe
    int sampleRate = 0;        // "-ar" for raw inputs
    int channels = 0;          // "-ac" for raw inputs
    std::string sampleFormat;  // "-sample_fmt" for raw inputs
};

// Opens and probes the input (avformat_find_stream_info done). nullptr + error text on failure.
AVFormatContext* openInput(const InputSpec& spec, std::string& error);
// Closes what openInput returned (also frees custom I/O); sets ctx to nullptr.
void closeInput(AVFormatContext*& ctx);

// av_err2str for C++.
std::string avErrorText(int err);

} // namespace brindle::engine
