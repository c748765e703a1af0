#include "TaskThumbnail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brindle {

namespace {

// Bell (quadratic B-spline) kernel: smooth, no ringing, support 1.5.
constexpr double BellSupport = 1.5;
double bell(double x)
{
    x = std::fabs(x);
    if (x < 0.5)
        return 0.75 - x * x;
    if (x < 1.5) {
        x -= 1.5;
        return 0.5 * x * x;
    }
    return 0;
}

// The source samples and normalised weights that make each of `dst` output samples.
struct Taps {
    std::vector<int> first; // first source index per output sample
    std::vector<int> count; // taps per output sample
    std::vector<float> weight; // count[i] weights per output sample, packed
    std::vector<size_t> offset;
};

Taps taps(int src, int dst)
{
    Taps t;
    const double scale = static_cast<double>(dst) / src;
    const double filterScale = std::min(scale, 1.0); // widen the kernel when shrinking
    const double support = BellSupport / filterScale;
    for (int i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) / scale;
        int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        int hi = std::min(src - 1, static_cast<int>(std::ceil(centre + support)));
        std::vector<float> w;
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            double v = bell((j + 0.5 - centre) * filterScale);
            w.push_back(static_cast<float>(v));
            sum += v;
        }
        // Trim zero taps at both ends so the inner loops stay short.
        while (w.size() > 1 && w.front() == 0.0f) {
            w.erase(w.begin());
            ++lo;
        }
        while (w.size() > 1 && w.back() == 0.0f)
            w.pop_back();
        if (sum <= 0) { // cannot happen with a positive support, but never divide by zero
            w.assign(1, 1.0f);
            lo = std::clamp(static_cast<int>(centre), 0, src - 1);
            sum = 1;
        }
        t.first.push_back(lo);
        t.count.push_back(static_cast<int>(w.size()));
        t.offset.push_back(t.weight.size());
        for (float v : w)
            t.weight.push_back(static_cast<float>(v / sum));
    }
    return t;
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// `src` resampled to w x h, 24 bits.
Bitmap resample(const Bitmap& src, int w, int h)
{
    const int bpp = src.bytesPerPixel();
    const Taps tx = taps(src.width, w);
    const Taps ty = taps(src.height, h);

    // Horizontal pass over every source row, then vertical.
    std::vector<float> mid(static_cast<size_t>(src.height) * w * 3);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* row = src.row(y);
        float* out = &mid[static_cast<size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            const float* wt = &tx.weight[tx.offset[x]];
            const uint8_t* p = row + static_cast<size_t>(tx.first[x]) * bpp;
            float b = 0, g = 0, r = 0;
            for (int k = 0; k < tx.count[x]; ++k, p += bpp) {
                b += wt[k] * p[0];
                g += wt[k] * p[1];
                r += wt[k] * p[2];
            }
            out[x * 3] = b;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = r;
        }
    }
    Bitmap dst;
    dst.allocate(w, h, 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = dst.row(y);
        const float* wt = &ty.weight[ty.offset[y]];
        for (int x = 0; x < w * 3; ++x) {
            float v = 0;
            for (int k = 0; k < ty.count[y]; ++k)
                v += wt[k] * mid[static_cast<size_t>(ty.first[y] + k) * w * 3 + x];
            out[x] = toByte(v);
        }
    }
    return dst;
}

bool wellFormed(const Bitmap& b)
{
    return !b.empty() && (b.depth == 24 || b.depth == 32) &&
        b.data.size() >= static_cast<size_t>(b.stride()) * b.height;
}

// The note drawn on the music picture, in picture coordinates: two heads joined by a beam.
bool inNote(double x, double y)
{
    auto head = [&](double cx, double cy) {
        // An ellipse tilted up to the right.
        const double a = -0.35, c = std::cos(a), s = std::sin(a);
        double dx = x - cx, dy = y - cy;
        double u = dx * c - dy * s, v = dx * s + dy * c;
        return (u * u) / (10.0 * 10.0) + (v * v) / (7.0 * 7.0) <= 1.0;
    };
    if (head(49, 68) || head(81, 62))
        return true;
    if ((x >= 55.5 && x <= 59 && y >= 27 && y <= 67) || (x >= 87.5 && x <= 91 && y >= 21 && y <= 61))
        return true;
    // The beam: a band from (55.5, 27) to (91, 21), 8 pixels thick.
    if (x >= 55.5 && x <= 91) {
        double top = 27 - (x - 55.5) * (6.0 / 35.5);
        return y >= top && y <= top + 8;
    }
    return false;
}

} // namespace

Bitmap fitThumbnail(const Bitmap& source, int width, int height)
{
    if (!wellFormed(source) || width <= 0 || height <= 0)
        return {};
    const double scale =
        std::min({1.0, static_cast<double>(width) / source.width, static_cast<double>(height) / source.height});
    const int w = std::clamp(static_cast<int>(std::lround(source.width * scale)), 1, width);
    const int h = std::clamp(static_cast<int>(std::lround(source.height * scale)), 1, height);
    Bitmap scaled = resample(source, w, h);

    Bitmap out;
    out.allocate(width, height, 24); // black
    const int left = (width - w) / 2, top = (height - h) / 2;
    for (int y = 0; y < h; ++y)
        std::copy_n(scaled.row(y), static_cast<size_t>(w) * 3, out.row(top + y) + static_cast<size_t>(left) * 3);
    return out;
}

Bitmap musicThumbnail(const Bitmap& artwork)
{
    if (wellFormed(artwork))
        return fitThumbnail(artwork);

    Bitmap out;
    out.allocate(ThumbnailWidth, ThumbnailHeight, 24);
    constexpr int Samples = 4; // per axis, for smooth edges
    for (int y = 0; y < ThumbnailHeight; ++y) {
        uint8_t* row = out.row(y);
        // A dark background, a little lighter at the top.
        const double t = static_cast<double>(y) / (ThumbnailHeight - 1);
        const double bg[3] = {40 - 14 * t, 36 - 13 * t, 33 - 12 * t}; // B, G, R
        const double fg[3] = {196, 178, 160};
        for (int x = 0; x < ThumbnailWidth; ++x) {
            int hits = 0;
            for (int sy = 0; sy < Samples; ++sy)
                for (int sx = 0; sx < Samples; ++sx)
                    hits += inNote(x + (sx + 0.5) / Samples, y + (sy + 0.5) / Samples);
            const double cover = static_cast<double>(hits) / (Samples * Samples);
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = static_cast<uint8_t>(std::lround(bg[c] + (fg[c] - bg[c]) * cover));
        }
    }
    return out;
}

} // namespace brindle
