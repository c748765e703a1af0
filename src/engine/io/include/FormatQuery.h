#pragma once
#include <string>

namespace brindle::engine {

enum class MediaKind { Video, Audio };

// The encoder FFmpeg would pick for `kind` in the container guessed from a file name ending in
// `extension` (".mp4"). Empty when no format matches, it has no stream of that kind or no encoder
// exists; `error` then gets "Unable to find a suitable output format for <ext>",
// "No video stream for <ext>" or "Unable to find video codec(encoder) for <ext>".
std::string defaultEncoder(const std::string& extension, MediaKind kind, std::string* error = nullptr);

// Whether the libraries have an encoder of this name ("libx264", "aac").
bool encoderExists(const std::string& name);
// Whether the libraries have an output format (muxer) of this short name ("mp4", "psp").
bool muxerExists(const std::string& name);
// The short name of the output format guessed from a file name ("" when none).
std::string guessMuxer(const std::string& fileName);
// Whether the encoder of that name has a two-pass mode the engine drives ("-passes 2"): x264 and
// libvpx.
bool twoPassEncoder(const std::string& name);

} // namespace brindle::engine
