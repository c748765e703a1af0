#pragma once
// Internal to the probing decoder: how long a source is, told by what its container states and,
// where it states nothing or something that cannot be right, by its packets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::engine {

// What the packets of an input say when its header says nothing: the time they span (µs) and
// the bit rates of the whole and of each stream (bit/s, 0 where a stream had no packets).
struct PacketMeasure {
    int64_t durationUs = 0;
    int64_t bitRate = 0;
    std::vector<int64_t> streamBitRates;
};

// Reads packets from where `fmt` stands to the end, or to `byteBudget` bytes, beyond which the
// span is carried on to `fileBytes` at the rate measured. With `continuous`, times go on where
// the clock jumps, as a conversion reads them (ClockLine). Leaves the input at its end: reopen
// it. Nothing when no packet has a time.
std::optional<PacketMeasure> measurePackets(AVFormatContext* fmt, int64_t fileBytes, int64_t byteBudget,
                                            bool continuous = false);

// Whether the clock of an input whose format allows it (MPEG-TS, MPEG-PS) restarts or jumps:
// its times looked at in a few places, from the start to the end, go back or leap ahead. Leaves
// the input at its first byte.
bool clockJumps(AVFormatContext* fmt);

// The length a WAV or AVI file's own header states (the data chunk's size at the stated byte
// rate; the main header's frame count at its frame time), whatever is left of the file; nothing
// for other files, or a header that states no length or a streaming placeholder.
std::optional<int64_t> statedRiffLength(const std::string& path);

// Whether the container's duration is to be read as the end of a time line that starts at zero
// (Matroska's, as muxers write it) rather than as a length: true when the last packets end near
// the duration and far from start + duration. Seeks `fmt` to its end: reopen it after.
bool durationIsAnEnd(AVFormatContext* fmt);

// A start that makes reading the duration as an end or as a length differ by more than a
// length check forgives (half a second, and a hundredth of the length).
bool startFarFromZero(const AVFormatContext* fmt);

} // namespace brindle::engine
