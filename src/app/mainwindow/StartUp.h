#pragma once
#include <string>

namespace brindle {

// Why the program could not start. Each has its fixed message, shown before the program ends.
enum class StartupFailure {
    None,
    Engine, // the media engine's libraries (and the DVD reader) are unusable
    Playback, // the playback library is unusable
    Audio, // the playback library cannot open its sound output
    Catalogue, // "format.dat" cannot be read
};

const char* startupMessage(StartupFailure failure);

// The media engine's start-up check.
StartupFailure checkEngine(std::string* detail = nullptr);
// The playback side: the SDL library this program runs with and its audio subsystem. The
// subsystem is shut again afterwards; the players start it on their own threads.
StartupFailure checkPlayback(std::string* detail = nullptr);

} // namespace brindle
