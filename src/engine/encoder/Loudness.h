#pragma once
// The first of loudness normalisation's two passes: the integrated loudness and true peak of the
// sound a task converts, read from its input opened a second time. Engine-internal; runs on the
// audio stage's thread before that stage filters anything.
#include "EngineOptions.h"

#include <functional>
#include <optional>
#include <string>

namespace brindle::engine {

struct TranscodeInput;

struct LoudnessMeasure {
    double integrated = 0; // LUFS
    double truePeak = 0; // dBTP
};

// Stream `streamIndex` of `in`, from its start point (-ss) for `durationUs` (-t) when given.
// Nothing when the input cannot be read twice (a memory or raw-audio input), holds no sound or
// `stopping` turned true; nothing with `error` set when it could not be read.
std::optional<LoudnessMeasure> measureLoudness(const TranscodeInput& in, int streamIndex,
                                               std::optional<int64_t> durationUs, const std::function<bool()>& stopping,
                                               std::string& error);

// The filters of the second pass: the gain that brings `m` to the target, and a limiter when that
// gain would take the peaks above the target's true peak. Empty when no gain is needed or the
// sound is silence.
std::string loudnessFilters(const LoudnessMeasure& m, const LoudnessTarget& target);

} // namespace brindle::engine
