#pragma once
// Internal to the engine: opening an input by name, as the decoder and the encoder both do.
#include "CancelToken.h"

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::engine {

class MemoryAccessAdapter;
class WaveInputAdapter;

struct InputSpec {
    std::string name; // file path, "memory:%d:%s", or a wave adapter id with format "waveinput"
    std::string format; // forced input format ("-f"), empty = probe
    int sampleRate = 0; // "-ar" for raw inputs
    int channels = 0; // "-ac" for raw inputs
    std::string sampleFormat; // "-sample_fmt" for raw inputs
    // Breaks every blocking call of the input (open, probe, reads, a memory adapter's calls)
    // once cancelled. Optional; may be replaced later with setInputToken.
    CancelToken::Ptr token;
    // Bounds of the open and probe: bytes read and time taken (0 = none). Reaching one ends the
    // open with an error that says which.
    int64_t probeByteLimit = 0;
    int64_t probeTimeLimitMs = 0;
};

// The usual bounds of opening a source: a local file's probe takes a fraction of this.
inline constexpr int64_t kProbeTimeLimitMs = 20000;
inline constexpr int64_t kProbeByteLimit = int64_t(64) << 20;

// What "waveinput" assumes when "-ar" / "-ac" are not given.
inline constexpr int kWaveDefaultSampleRate = 44100;
inline constexpr int kWaveDefaultChannels = 2;

// Opens and probes the input (avformat_find_stream_info done). nullptr + error text on failure.
// Memory and wave inputs read through a custom AVIOContext whose state hangs off ctx->opaque:
// ctx->opaque belongs to this layer, leave it alone. The context is owned by the caller and
// used from one thread at a time; release it with closeInput.
AVFormatContext* openInput(const InputSpec& spec, std::string& error);
// Closes what openInput returned (also frees custom I/O and closes the memory adapter); sets
// ctx to nullptr. Safe on nullptr.
void closeInput(AVFormatContext*& ctx);
// The token that breaks the input's blocking calls from now on (nullptr: none). Only while no
// thread reads the input.
void setInputToken(AVFormatContext* ctx, CancelToken::Ptr token);

// av_err2str for C++.
std::string avErrorText(int err);

// The adapter registered under an identity, or nullptr.
MemoryAccessAdapter* findMemoryAdapter(int id);
WaveInputAdapter* findWaveAdapter(int id);

// Sets the libraries' log level once per process: quiet, unless BRINDLE_ENGINE_LOG names a level
// ("error", "warning", "info", "verbose", "debug", "trace" or a number).
void initLibraryLogging();

} // namespace brindle::engine
