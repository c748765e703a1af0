#pragma once
// The video bit rate that makes a task's output take its target size.
#include <cstdint>
#include <optional>
#include <string>

#include "TDVDItem.h"

namespace brindle::conversion {

// Below this many bits per pixel and picture the encoder of that name gives no picture worth
// watching: 0.01 for H.264, HEVC, VP9 and AV1, 0.02 for VP8, 0.06 for the older ones (MPEG-4, MPEG-2,
// WMV, Theora), whose quantiser stops there and whose files then outgrow the target.
double minBitsPerPixel(const std::string& encoder);

struct TargetRate {
    // bit/s for the video: what the target leaves after sound and container, and never less than
    // the picture's floor
    int64_t videoRate = 0;
    int64_t smallest = 0; // bytes: the smallest target that still gives minBitsPerPixel
    bool fits = false; // the target leaves the picture at least its floor
};

// For `targetBytes` over `durationUs` with `audioRate` bit/s of sound and a picture of
// width x height at fps from `encoder`, in the container of the extension `ext` (".mp4"). Nothing
// when the task has no length or no picture.
std::optional<TargetRate> planTargetRate(int64_t targetBytes, int64_t durationUs, int64_t audioRate, int width,
                                         int height, double fps, const std::string& encoder, const std::string& ext);

// The plan for a task as the builder sees it: its trimmed length, the sound rate its profile
// gives and its output picture. Nothing for a task without a target or without a picture.
std::optional<TargetRate> planTargetRate(const TDVDItem& task);

// Why the task's target cannot be met ("... needs at least 3.2 MB ..."); nothing when it can.
std::optional<std::string> targetSizeProblem(const TDVDItem& task);

} // namespace brindle::conversion
