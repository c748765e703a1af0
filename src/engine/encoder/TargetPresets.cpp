/*
 * Fills the output options from a disc preset in up to two steps. options::applyTarget() splits
 * the norm prefix from the disc kind and writes the preset's values at once. If no norm was named,
 * the PAL values stand in until resolveTargetNorm(), called from the pipeline's setup with the
 * input's frame rate, picks the real one. Both go through applyNorm(), which sets size, rate and
 * GOP only while their FromNorm flags are on.
 */
#include "OptionValues.h"

#include <cmath>

// The standard disc presets of -target and the norm (PAL, NTSC, film) they take from the input.
namespace brindle::engine {

namespace {

struct TargetPreset {
    const char* format;
    const char* videoCodec;
    const char* audioCodec;
    int palWidth, palHeight, ntscWidth, ntscHeight;
    int64_t videoBitrate;
    // An empty optional would mean no value, but the 0 given for SVCD and DVD is a set minimum of
    // 0.
    std::optional<int64_t> maxRate, minRate;
    int64_t bufSize;
    int64_t audioBitrate;
    int sampleRate;
    int channels; // 0 = not set by the preset
    int packetSize;
    int64_t muxRate;
    double preload;
    bool yuv420p;
    bool scanOffset;
};

// The standard disc presets: VCD (MPEG-1), SVCD and DVD (MPEG-2).
const TargetPreset* targetPreset(const std::string& kind)
{
    // The values are positional, so their order must follow the struct's fields. Equal average,
    // maximum and minimum rates ask for a constant bit rate here, and the preload comes to 39600 /
    // 90000 = 0.44 s.
    static const TargetPreset vcd{"vcd",
                                  "mpeg1video",
                                  "mp2",
                                  352,
                                  288,
                                  352,
                                  240,
                                  1150000,
                                  1150000,
                                  1150000,
                                  327680,
                                  224000,
                                  44100,
                                  2,
                                  2324,
                                  1411200,
                                  (36000 + 3 * 1200) / 90000.0,
                                  false,
                                  false};
    static const TargetPreset svcd{"svcd",  "mpeg2video", "mp2", 480, 576,  480, 480, 2040000, 2516000, 0,
                                   1835008, 224000,       44100, 0,   2324, 0,   0,   true,    true};
    static const TargetPreset dvd{"dvd",   "mpeg2video", "ac3", 720, 576,  720,      480, 6000000, 9000000, 0,
                                  1835008, 448000,       48000, 0,   2048, 10080000, 0,   true,    false};
    if (kind == "vcd")
        return &vcd;
    if (kind == "svcd")
        return &svcd;
    if (kind == "dvd")
        return &dvd;
    return nullptr;
}

void applyNorm(OutputOptions& o, TargetNorm norm)
{
    const TargetPreset* p = targetPreset(o.targetKind);
    if (!p)
        return;
    // FromInput counts as PAL until the input's rate is known. Film shares the NTSC size and GOP
    // and differs only in its rate: a film DVD is 720x480 with a GOP of 18 at 24000/1001.
    bool pal = norm == TargetNorm::Pal || norm == TargetNorm::FromInput;
    if (o.sizeFromNorm) {
        o.width = pal ? p->palWidth : p->ntscWidth;
        o.height = pal ? p->palHeight : p->ntscHeight;
    }
    if (o.rateFromNorm)
        o.frameRate = norm == TargetNorm::Film ? Rational{24000, 1001} : pal ? Rational{25, 1} : Rational{30000, 1001};
    if (o.gopFromNorm)
        o.gopSize = pal ? 15 : 18;
}

} // namespace

namespace options {

bool applyTarget(OutputOptions& o, const std::string& value)
{
    std::string kind = value;
    TargetNorm norm = TargetNorm::FromInput;
    for (auto [prefix, n] : {std::pair{"pal-", TargetNorm::Pal}, std::pair{"ntsc-", TargetNorm::Ntsc},
                             std::pair{"film-", TargetNorm::Film}}) {
        // Matches only at the start of the text: "ntsc-dvd" gives the NTSC norm and leaves "dvd"
        // as the kind.
        if (kind.rfind(prefix, 0) == 0) {
            norm = n;
            kind = kind.substr(std::string(prefix).size());
        }
    }
    const TargetPreset* p = targetPreset(kind);
    // An unknown kind is refused before anything is written, so o is unchanged when this returns
    // false.
    if (!p)
        return false;
    o.targetKind = kind;
    o.targetNorm = norm;
    o.format = p->format;
    o.videoCodec = p->videoCodec;
    o.audioCodec = p->audioCodec;
    o.sizeFromNorm = o.rateFromNorm = o.gopFromNorm = true;
    applyNorm(o, norm);
    o.videoBitrate = p->videoBitrate;
    o.maxRate = p->maxRate;
    o.minRate = p->minRate;
    o.bufSize = p->bufSize;
    o.audioBitrate = p->audioBitrate;
    o.sampleRate = p->sampleRate;
    // SVCD and DVD set no channel count, so whatever o.channels held before stays.
    if (p->channels)
        o.channels = p->channels;
    o.packetSize = p->packetSize;
    o.muxRate = p->muxRate;
    o.muxPreload = p->preload;
    if (p->yuv420p)
        o.pixelFormat = "yuv420p";
    o.scanOffset = p->scanOffset;
    return true;
}

} // namespace options

bool resolveTargetNorm(OutputOptions& o, double fps, std::string& error)
{
    if (o.targetKind.empty() || o.targetNorm != TargetNorm::FromInput)
        return true;
    TargetNorm norm;
    // The tolerance takes in the exact fractions, as 30000/1001 is 29.97003 and 24000/1001 is
    // 23.97602. It keeps out nearby whole rates: 24 is 0.024 away from film and 30 is 0.03 away
    // from NTSC, so both end in the error.
    if (std::fabs(fps - 25) < 0.01)
        norm = TargetNorm::Pal;
    else if (std::fabs(fps - 29.97) < 0.01)
        norm = TargetNorm::Ntsc;
    else if (std::fabs(fps - 23.976) < 0.01)
        norm = TargetNorm::Film;
    else {
        error = "Could not determine norm (PAL/NTSC/NTSC-Film) for target " + o.targetKind;
        return false;
    }
    // Storing the norm also makes a second call return early, as it is no longer FromInput.
    o.targetNorm = norm;
    applyNorm(o, norm);
    return true;
}

} // namespace brindle::engine
