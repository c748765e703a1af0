#pragma once
// brindle-cli's per-run changes to the profile's values (--size, --video-bitrate, ... --subtitle):
// read once into typed values, then checked against what the settings dialog offers for the
// task's profile and written into each task.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BoxItems.h"
#include "TDVDItem.h"
#include "TFormat.h"

namespace brindle::cli {

// An audio track or subtitle: by number (1 = the file's first of its kind), by language or
// title ("en", "eng", "English", "Commentary"), or none.
struct TrackChoice {
    int number = 0; // 0: by `language`
    std::string language;
    bool none = false;
};

// Each absent one leaves the profile's value. Sizes, rates and channels use -1 for "the source's".
struct Overrides {
    std::optional<ItemSize> size; // --size WxH | source
    std::optional<int64_t> videoBitrate; // --video-bitrate, bits per second
    std::optional<int64_t> audioBitrate; // --audio-bitrate, bits per second
    std::optional<double> fps; // --fps
    std::optional<int64_t> sampleRate; // --sample-rate, Hz
    std::optional<int> channels; // --channels
    std::optional<int64_t> start; // --start, microseconds
    std::optional<int64_t> duration; // --duration, microseconds
    std::optional<int64_t> end; // --end, microseconds
    std::optional<TrackChoice> audioTrack; // --audio-track
    std::optional<TrackChoice> subtitle; // --subtitle
};

enum class OptionRead { NotMine, Read, Bad };

// Reads args[i] (and its value, moving `i` on) when it is one of the options above.
OptionRead readOverrideOption(const std::vector<std::string>& args, size_t& i, Overrides& o, std::string& error);

// "90", "1:30", "01:02:03.5" as microseconds; nothing for another text or a negative time.
std::optional<int64_t> parseTime(const std::string& text);

// Writes the overrides into a task whose profile is `profile`, then its size estimate. False with
// `error` (naming the option, the value and what is offered instead) when the profile's dialog
// does not offer a value, or the task has no such stretch or track; the task is then unchanged.
bool applyOverrides(const Overrides& o, const TFormat* profile, TDVDItem& task, bool dvdMode, std::string& error);

} // namespace brindle::cli
