#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FormatQuery.h"
#include "TDVDItem.h"

namespace brindle {

// The bit-rate rule of a conversion, shared by the command builder (what it writes) and the
// row's size estimate (what it promises), so the two cannot drift apart.

// The container's own encoder for an extension (".mpg": MPEG-2 and AC-3); "" when it has none.
std::string defaultEncoderFor(const std::string& ext, engine::MediaKind kind);

// The -b:v the builder writes for a task with a picture, no target size and no quality mode:
// the chosen rate, the newer codecs' size-based one, or one derived from the source's.
struct VideoRate {
    int64_t bitsPerSecond = 0;
    bool derived = false; // from the source's rate, so an encoder's useful ceiling may lower it
};
VideoRate videoRateRule(const TDVDItem& task, bool dvdMode);

// The rate above which an encoder gains nothing for a picture of this size and rate, in bits per
// second; none where no ceiling was measured.
std::optional<int64_t> usefulRateCeiling(const std::string& encoder, int width, int height, double fps);

// The bit rate of the sound the builder encodes for the task (kept within its container's
// bounds, in whole kbit/s).
int64_t encodedAudioRate(const TDVDItem& task);

// The video rate a conversion of the task writes, ceilings included; 0 when it writes no -b:v.
int64_t writtenVideoRate(const TDVDItem& task, bool dvdMode);

} // namespace brindle
