#pragma once
#include <string>

namespace brindle::engine {

// Start-up check of the media engine: the libraries are the ones it was built against and every
// muxer, demuxer, encoder, decoder and filter the profile catalogue and the inputs rely on is
// present. Also quiets the libraries' logging (BRINDLE_ENGINE_LOG=<level> turns it back on) and
// sets the allocator so that what a batch used is handed back once it has ended.
// The memory input ("memory:%d:%s") and the wave input ("-f waveinput") need no registration:
// every input opened by the engine can use them. Runs its checks once per process (thread-safe);
// later calls return the first answer. On failure `error` lists what is missing.
bool engineLoad(std::string* error = nullptr);

// The versions of the media libraries the program runs with, one "  libavcodec 59.37.100" line
// each, under a heading line.
std::string libraryVersions();

} // namespace brindle::engine
