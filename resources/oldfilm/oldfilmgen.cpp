// Renders the old-film overlay clip: a grey, mostly bright picture with grain, flicker, a soft
// vignette, drifting vertical scratches and dust. Frames multiply the clip, so white leaves a
// pixel as it is and darker marks age it. The frames are written as a raw YUV stream and
// encoded through the engine into the program's own data file.
#include "FFEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 100 frames at 25 a second make a clip of four seconds.
constexpr int W = 320, H = 240, Fps = 25, Frames = 100;

// A xorshift generator with a fixed seed, so every run draws the same film. The state must never
// be zero, since the shifts would then yield zero for good.
struct Random {
    uint64_t s = 0x2545F4914F6CDD1Dull;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 32);
    }
    // Dividing by 2 to the power 32 gives 0 up to but not including 1, which is why below(n) never
    // returns n.
    double unit() { return next() / 4294967296.0; }
    int below(int n) { return static_cast<int>(unit() * n); }
};

// One slot for a vertical scratch. life counts the frames still to be drawn, and zero or less
// means the slot is free.
struct Scratch {
    double x = 0, drift = 0;
    int life = 0;
    double depth = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const std::filesystem::path raw = out.string() + ".y4m";
    std::filesystem::create_directories(out.parent_path());
    {
        // The stream lives in this block so that it is flushed and closed before the encoder opens
        // the file.
        std::ofstream y4m(raw, std::ios::binary);
        y4m << "YUV4MPEG2 W" << W << " H" << H << " F" << Fps << ":1 Ip A1:1 C420jpeg XCOLORRANGE=FULL\n";
        Random rnd;
        std::vector<double> b(static_cast<size_t>(W) * H);
        // A chroma value of 128 is neutral, so the picture stays grey; one quarter-size plane
        // serves for both U and V.
        std::vector<uint8_t> y(static_cast<size_t>(W) * H), chroma(static_cast<size_t>(W / 2) * (H / 2), 128);
        Scratch scratches[3];
        for (int f = 0; f < Frames; ++f) {
            const double flicker = 1.0 - 0.06 * rnd.unit();
            for (int j = 0; j < H; ++j)
                for (int i = 0; i < W; ++i) {
                    const double dx = (i - W / 2.0) / (W / 2.0), dy = (j - H / 2.0) / (H / 2.0);
                    // The centre keeps 1.0, the middle of a side falls to about 0.88 and a corner
                    // to 0.65.
                    const double vignette = 1.0 - 0.35 * std::pow((dx * dx + dy * dy) / 2.0, 1.5);
                    const double grain = (rnd.unit() - 0.5) * 0.10;
                    // Values may leave the range 0 to 1 here; they stay unrounded until the clamp
                    // at the end of the frame.
                    b[static_cast<size_t>(j) * W + i] = flicker * vignette + grain;
                }
            for (Scratch& s : scratches) {
                // A free slot has a chance of one in twelve per frame to start a new scratch,
                // which then lasts 8 to 37 frames.
                if (s.life <= 0 && rnd.below(12) == 0) {
                    s.x = rnd.below(W);
                    s.drift = (rnd.unit() - 0.5) * 1.5;
                    s.life = 8 + rnd.below(30);
                    s.depth = 0.25 + 0.35 * rnd.unit();
                }
                // The test comes before the decrement, so a life of 8 is drawn in eight frames.
                // Free slots keep counting below zero, hence the comparisons with <= 0.
                if (s.life-- <= 0)
                    continue;
                // The upper limit of 318 leaves room for the neighbouring column x + 1, which is
                // darkened too.
                s.x = std::clamp(s.x + s.drift, 1.0, W - 2.0);
                const int x = static_cast<int>(s.x);
                for (int j = 0; j < H; ++j) {
                    if (rnd.below(40) == 0)
                        continue; // a scratch is never quite unbroken
                    b[static_cast<size_t>(j) * W + x] *= 1.0 - s.depth;
                    b[static_cast<size_t>(j) * W + x + 1] *= 1.0 - s.depth / 3;
                }
            }
            const int specks = rnd.below(6);
            for (int k = 0; k < specks; ++k) {
                const int cx = rnd.below(W), cy = rnd.below(H), r = 1 + rnd.below(3);
                const double dark = 0.3 + 0.4 * rnd.unit();
                // The bounds cut the speck off at the picture's edges, so no index leaves the
                // buffer.
                for (int j = std::max(0, cy - r); j <= std::min(H - 1, cy + r); ++j)
                    for (int i = std::max(0, cx - r); i <= std::min(W - 1, cx + r); ++i)
                        if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= r * r)
                            b[static_cast<size_t>(j) * W + i] *= dark;
            }
            // lround() returns long, so the limits are long as well; a brightness of 1.02 gives
            // 260 and is stored as 255.
            for (size_t p = 0; p < b.size(); ++p)
                y[p] = static_cast<uint8_t>(std::clamp(std::lround(b[p] * 255.0), 0L, 255L));
            y4m << "FRAME\n";
            y4m.write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size()));
            y4m.write(reinterpret_cast<const char*>(chroma.data()), static_cast<std::streamsize>(chroma.size()));
            y4m.write(reinterpret_cast<const char*>(chroma.data()), static_cast<std::streamsize>(chroma.size()));
        }
    }
    // Encodes to MPEG-4 in an AVI file at a fixed quantiser of 4 and without sound.
    const brindle::engine::TTerminateInfo r =
        brindle::engine::TFFEncoder::convert(raw.string(), "", out.string(), "-f avi -c:v mpeg4 -q:v 4 -an");
    // The raw file is deleted before the result is checked, so a failed encoding does not leave it
    // behind.
    std::filesystem::remove(raw);
    if (!r.finished()) {
        std::fprintf(stderr, "oldfilm: %s\n", r.errorText.c_str());
        return 1;
    }
    return 0;
}
