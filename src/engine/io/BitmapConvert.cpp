/*
 * Turns decoded frames into packed B,G,R or B,G,R,A rows and turns B,G,R rows back into planar
 * 4:2:0. For even-sized 4:2:0 frames BitmapConverter::convert tries its own row loops first; these
 * must give libswscale's bytes exactly, so a self-test compares the two once per process and a
 * mismatch leaves the work to the library. The loops read a cached Plan and take the last two rows
 * from a small library run. Contexts, Plan and strip buffer are reused between calls, so one
 * converter must not serve two threads at once. The way back, bgr24ToYuv420, keeps no state.
 */
#include "BitmapConvert.h"

#include "ToBitmapKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace brindle::engine {

namespace {
// Accurate rounding and bicubic colour planes: the library's faster converters give visibly coarser
// colour edges in every picture shown, hooked or made into a thumbnail.
constexpr int kBitmapFlags = SWS_BICUBIC | SWS_ACCURATE_RND;

// The shares of red and blue in luma. Green is what remains, 1 - kr - kb, so that the three add up
// to one and grey stays grey.
struct Matrix {
    double kr, kb;
};

// Groups the colour spaces exactly as swsColorspace does, BT.601 being the default in both, so
// that a picture sent out through one path and back through the other meets the same matrix.
Matrix matrixOf(AVColorSpace cs)
{
    switch (cs) {
    case AVCOL_SPC_BT709:
        return {0.2126, 0.0722};
    case AVCOL_SPC_FCC:
        return {0.30, 0.11};
    case AVCOL_SPC_SMPTE240M:
        return {0.212, 0.087};
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return {0.2627, 0.0593};
    default:
        return {0.299, 0.114};
    }
}

constexpr int kShift = 16;

// Fixed-point weights of one output plane: value = (r*R + g*G + b*B + offset) >> kShift.
using Weights = tobitmap::PlaneWeights;

// Builds the integer weights of one plane. Limited-range luma has base 16, so its offset is 16.5 *
// 65536 = 1081344; white then gives 255 * 56284 + 1081344 = 15433764, and >> 16 makes that 235.
Weights weights(double wr, double wg, double wb, double base, int extraShift)
{
    // The weights apply to sums of 1 << extraShift pixels; half a level rounds to the nearest.
    const double scale = double(1 << kShift);
    return {int32_t(std::lround(wr * scale)), int32_t(std::lround(wg * scale)), int32_t(std::lround(wb * scale)),
            int32_t(std::lround((base + 0.5) * scale * double(1 << extraShift)))};
}

// Needed even for valid pixels: full-range pure blue sums to 1020 * 32768 + 33685504 = 1 << 26,
// which >> 18 makes 256, and a plain cast to a byte would wrap it to 0.
inline uint8_t clampLevel(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
} // namespace

// An unspecified colour space falls to the default, BT.601, whatever the size of the picture.
int swsColorspace(AVColorSpace cs)
{
    switch (cs) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU601;
    }
}

// The J formats mean full range by themselves, so their color_range is not consulted. For other
// formats an unspecified range counts as limited.
bool fullRange(const AVFrame* f)
{
    switch (f->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return f->color_range == AVCOL_RANGE_JPEG;
    }
}

namespace {

// Source and target have the same size, so what is resampled is the subsampled colour. The
// returned pointer must replace `cached`: the library frees the old context when the parameters
// differ, and gives null on failure.
SwsContext* toBitmapContext(SwsContext* cached, int w, int h, const AVFrame* f, AVPixelFormat bitmapFormat)
{
    SwsContext* sws = sws_getCachedContext(cached, w, h, static_cast<AVPixelFormat>(f->format), w, h, bitmapFormat,
                                           kBitmapFlags, nullptr, nullptr, nullptr);
    // Set on each call, because a cached context is matched by size, format and flags but not by
    // matrix or range; otherwise a frame of the same size with another matrix would keep the old
    // colours. The bitmap side is full range (the 1).
    if (sws)
        sws_setColorspaceDetails(sws, sws_getCoefficients(swsColorspace(f->colorspace)), fullRange(f),
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return sws;
}

// The library's vertical colour filter for n rows of colour to 2n rows of pixels, bicubic
// (B = 0, C = 0.6), 12-bit weights: the same sums, roundings, trimming and edge folding, so that
// the weights come out equal.
struct VerticalFilter {
    // Output row i is the sum of `size` colour rows starting at pos[i], weighted by weight[i *
    // size] onwards. Once built, these rows lie inside the picture and each row's weights add up
    // to 4096.
    int size = 0;
    std::vector<int> pos;
    std::vector<int16_t> weight;
};

// Works in three passes: raw bicubic coefficients for five taps per row, trimming to the taps that
// matter, then folding at the edges and scaling to 12 bits. Any change in the order of the integer
// steps can change a weight and make the self-test reject the loops.
VerticalFilter colourRowFilter(int srcH, int dstH)
{
    constexpr int64_t fone = int64_t(1) << 54;
    constexpr int one = 1 << 12;
    // Measured against `fone`, although a coefficient at distance 0 is already 6 * fone; the scale
    // cancels out later, when each row is divided by its own sum.
    constexpr double cutoffShare = 0.002;
    const int64_t inc = ((int64_t(srcH) << 16) + (dstH >> 1)) / dstH;
    const int64_t B = 0, C = int64_t(0.6 * (1 << 24));
    int size = std::max(std::min(5, srcH - 2), 1);
    std::vector<int64_t> f(size_t(dstH) * size);
    std::vector<int> pos(size_t(dstH) + 1);
    // Both grids' first sample sits half a sample in: a quarter of a colour row above the first.
    int64_t at = ((128 * inc) >> 7) - ((128 * 0x10000LL) >> 7);
    for (int i = 0; i < dstH; ++i) {
        // `at` counts 1 << 17 per colour row. For doubling, inc is 32768 and row 0 has at =
        // -32768, so with five taps this is (-32768 - 196608) / 131072 = -1.75, cut toward zero to
        // -1. Rounding down instead would shift the taps.
        int xx = int((at - (size - 2) * (int64_t(1) << 16)) / (1 << 17));
        pos[size_t(i)] = xx;
        for (int j = 0; j < size; ++j, ++xx) {
            // Here one colour row of distance is 1 << 30. The cubic has one piece below one row
            // and another up to two rows; from there on the weight is 0.
            const int64_t d = std::llabs(int64_t(xx) * (1 << 17) - at) << 13;
            int64_t coeff = 0;
            if (d < int64_t(1) << 31) {
                const int64_t dd = (d * d) >> 30, ddd = (dd * d) >> 30;
                if (d < int64_t(1) << 30)
                    coeff = (12 * (1 << 24) - 9 * B - 6 * C) * ddd + (-18 * (1 << 24) + 12 * B + 6 * C) * dd +
                        (6 * (1 << 24) - 2 * B) * (1 << 30);
                else
                    coeff = (-B - 6 * C) * ddd + (6 * B + 30 * C) * dd + (-12 * B - 48 * C) * d +
                        (8 * B + 24 * C) * (1 << 30);
            }
            f[size_t(i) * size + j] = coeff;
        }
        // Half a colour row per output row when doubling: 2 * 32768 of the 131072 that make a
        // whole one.
        at += 2 * inc;
    }
    // Near-zero weights off both ends.
    int minSize = 0;
    // Runs from the last row to the first so that pos[i + 1] is already final when row i is
    // compared with it.
    for (int i = dstH - 1; i >= 0; --i) {
        int64_t* r = &f[size_t(i) * size];
        int64_t cut = 0;
        for (int j = 0; j < size; ++j) {
            cut += std::llabs(r[0]);
            if (double(cut) > cutoffShare * double(fone))
                break;
            // Dropping a leading tap moves the row's start down by one, so it stops where the
            // start would pass that of the next row: starts must never decrease.
            if (i < dstH - 1 && pos[size_t(i)] >= pos[size_t(i) + 1])
                break;
            // A dropped tap leaves by shifting the others left. Row 5 has its taps at distances
            // 2.25, 1.25, 0.25, 0.75 and 1.75; the first weighs nothing, so the row starts at
            // colour row 1 instead of 0 and four taps remain.
            std::memmove(r, r + 1, sizeof(int64_t) * size_t(size - 1));
            r[size - 1] = 0;
            ++pos[size_t(i)];
        }
        int kept = size;
        cut = 0;
        for (int j = size - 1; j > 0; --j) {
            cut += std::llabs(r[j]);
            if (double(cut) > cutoffShare * double(fone))
                break;
            --kept;
        }
        // All rows share one tap count, so the row that needs the most decides it.
        minSize = std::max(minSize, kept);
    }
    const int align = minSize == 1 ? 1 : 2;
    // Rounded up to an even count, since the weights are used in pairs. Five taps trimmed to four
    // stay four; a single tap is left alone.
    const int out = (minSize + align - 1) & ~(align - 1);
    std::vector<int64_t> g(size_t(dstH) * out, 0);
    for (int i = 0; i < dstH; ++i)
        for (int j = 0; j < out && j < size; ++j)
            g[size_t(i) * out + j] = f[size_t(i) * size + j];
    // Taps beyond the picture fold onto its first or last row.
    for (int i = 0; i < dstH; ++i) {
        int64_t* r = &g[size_t(i) * out];
        int& p = pos[size_t(i)];
        // Row 0 starts at -1 with weights of about 0.241, 0.872 and -0.084. The first two merge on
        // colour row 0 and the third moves down a slot, which after scaling gives 4432 and -336.
        if (p < 0) {
            for (int j = 1; j < out; ++j) {
                const int left = std::max(j + p, 0);
                r[left] += r[j];
                r[j] = 0;
            }
            p = 0;
        }
        if (p + out > srcH) {
            // How far the taps must slide right to end on the last row. With 8 colour rows, 4 taps
            // and p = 6, the weights of rows 8 and 9 are gathered in `acc`, the rest slide by 2, p
            // becomes 4 and `acc` lands on slot 3, row 7.
            const int shift = p + std::min(out - srcH, 0);
            int64_t acc = 0;
            for (int j = out - 1; j >= 0; --j)
                if (p + j >= srcH) {
                    acc += r[j];
                    r[j] = 0;
                }
            for (int j = out - 1; j >= 0; --j)
                r[j] = j < shift ? 0 : r[j - shift];
            p -= shift;
            r[srcH - 1 - p] += acc;
        }
    }
    VerticalFilter vf;
    vf.size = out;
    vf.pos.assign(pos.begin(), pos.begin() + dstH);
    vf.weight.resize(g.size());
    for (int i = 0; i < dstH; ++i) {
        int64_t sum = 0;
        for (int j = 0; j < out; ++j)
            sum += g[size_t(i) * out + j];
        // From here `sum` is the divisor that brings the row's total to 4096; it must not be 0, as
        // it is divided by below.
        sum = (sum + one / 2) / one;
        if (sum == 0)
            sum = 1;
        // The rounding remainder is carried into the next tap, so the weights add up to 4096 and
        // flat colour comes through unchanged.
        int64_t error = 0;
        for (int j = 0; j < out; ++j) {
            const int64_t v = g[size_t(i) * out + j] + error;
            const int64_t q = (v >= 0 ? v + (sum >> 1) : v - (sum >> 1)) / sum;
            vf.weight[size_t(i) * out + j] = int16_t(q);
            error = v - q * sum;
        }
    }
    return vf;
}

int16_t roundToInt16(int64_t f)
{
    // Rounds 16.16 to the nearest integer, then clamps to what 16 bits hold.
    const int r = int((f + (1 << 15)) >> 16);
    return int16_t(r < -0x7FFF ? -0x8000 : r > 0x7FFF ? 0x7FFF : r);
}

// The library's 16-bit colour terms for a matrix and range (no brightness, contrast or saturation
// change).
tobitmap::Colour colourTerms(int swsCs, bool full)
{
    // The table holds the two green terms as positive numbers, hence the minus signs. Its chroma
    // terms suit chroma spanning 224 levels, so full range scales them by 224 / 255, while limited
    // range stretches luma by 255 / 219 instead.
    const int* t = sws_getCoefficients(swsCs);
    int64_t crv = t[0], cbu = t[1], cgu = -t[2], cgv = -t[3], cy = 1 << 16, oy = 0;
    if (!full) {
        cy = (cy * 255) / 219;
        oy = 16 << 16;
    } else {
        crv = (crv * 224) / 255;
        cbu = (cbu * 224) / 255;
        cgu = (cgu * 224) / 255;
        cgv = (cgv * 224) / 255;
    }
    tobitmap::Colour c;
    c.y = roundToInt16(cy * (1 << 13));
    // Luma offset in eighths of a level, plus 4 for rounding by half a level. Limited range gives
    // 4 - 128 = -124 with c.y = 9539; full range gives 4 with c.y = 8192.
    c.yAdd = int16_t(4 - roundToInt16(oy * (1 << 3)));
    c.ub = roundToInt16(cbu * (1 << 13));
    c.ug = roundToInt16(cgu * (1 << 13));
    c.vg = roundToInt16(cgv * (1 << 13));
    c.vr = roundToInt16(crv * (1 << 13));
    return c;
}

// The last two rows come from the library's own run over the picture's foot: its bottom rows are
// made another way, and a foot of this many colour rows gets the same weights there.
constexpr int kFootColourRows = 8;

} // namespace

struct BitmapConverter::Plan {
    // What the cached values were made for. The starting values match no real frame, so the first
    // call fills both parts. Width is no key, because the filter is vertical and `terms` is
    // resized on each call.
    int height = 0, cs = -1;
    bool full = false;
    VerticalFilter filter;
    tobitmap::Colour colour;
    std::vector<int16_t> terms; // three rows of colour terms
};

BitmapConverter::BitmapConverter() = default;

// Defined here, where Plan is a complete type, as its owner needs. Either context may still be
// null, which sws_freeContext accepts.
BitmapConverter::~BitmapConverter()
{
    sws_freeContext(whole_);
    sws_freeContext(strip_);
}

// The loops need whole 2 x 2 blocks, and the foot needs 16 pixel rows of its own; anything else
// goes to the library.
bool BitmapConverter::takesOwnLoops(const AVFrame* f, AVPixelFormat bitmapFormat)
{
    return (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) &&
        (bitmapFormat == AV_PIX_FMT_BGR24 || bitmapFormat == AV_PIX_FMT_BGRA) && f->width >= 2 && f->width % 2 == 0 &&
        f->height % 2 == 0 && f->height >= 2 * kFootColourRows;
}

bool BitmapConverter::convert(const AVFrame* f, AVPixelFormat bitmapFormat, uint8_t* dst, int stride)
{
    if (f->width <= 0 || f->height <= 0)
        return false;
    // The cheap tests come first, so the self-test runs when a frame first qualifies. If ownLoops
    // gives up halfway, the rows it wrote are overwritten by the library's full run.
    if (!libraryOnly_ && takesOwnLoops(f, bitmapFormat) && ownLoopsAgree() &&
        ownLoops(f, bitmapFormat, dst, stride, tobitmap::active()))
        return true;
    return library(f, bitmapFormat, dst, stride);
}

bool BitmapConverter::library(const AVFrame* f, AVPixelFormat bitmapFormat, uint8_t* dst, int stride)
{
    whole_ = toBitmapContext(whole_, f->width, f->height, f, bitmapFormat);
    if (!whole_)
        return false;
    uint8_t* d[4] = {dst, nullptr, nullptr, nullptr};
    int ds[4] = {stride, 0, 0, 0};
    return sws_scale(whole_, f->data, f->linesize, 0, f->height, d, ds) == f->height;
}

// Writes all rows but the last two with the kernels `k`, then those two from the library. False
// means that the picture in `dst` may be incomplete.
bool BitmapConverter::ownLoops(const AVFrame* f, AVPixelFormat bitmapFormat, uint8_t* dst, int stride,
                               const tobitmap::Kernels& k)
{
    const int w = f->width, h = f->height, cw = w / 2, ch = h / 2;
    const int cs = swsColorspace(f->colorspace);
    const bool full = fullRange(f);
    if (!plan_)
        plan_ = std::make_unique<Plan>();
    Plan& plan = *plan_;
    if (plan.height != h) {
        plan.filter = colourRowFilter(ch, h);
        // The library packs each pair of weights as first + second * 65536 into one 32-bit word,
        // so a negative first weight borrows one from the second.
        const int taps = plan.filter.size;
        // Done once per rebuilt filter, inside this branch: repeated on the same weights it would
        // take the one away again. The pair (-336, 0), for example, becomes (-336, -1).
        for (size_t r = 0; taps % 2 == 0 && r < plan.filter.pos.size(); ++r)
            for (int j = 0; j < taps; j += 2) {
                int16_t* pair = &plan.filter.weight[r * size_t(taps) + size_t(j)];
                if (pair[0] < 0)
                    pair[1] = int16_t(pair[1] - 1);
            }
        plan.height = h;
    }
    if (plan.cs != cs || plan.full != full) {
        plan.colour = colourTerms(cs, full);
        plan.cs = cs;
        plan.full = full;
    }
    const int taps = plan.filter.size;
    // Tap counts that the kernels cannot pair or hold are left to the library.
    if (taps < 2 || taps % 2 != 0 || taps > tobitmap::kMaxTaps)
        return false;
    plan.terms.resize(size_t(cw) * 3);
    // Taken after the resize, which may move the buffer. Its three parts have one entry per colour
    // column, and each output row overwrites them.
    const tobitmap::ChromaTerms terms{plan.terms.data(), plan.terms.data() + cw, plan.terms.data() + 2 * size_t(cw)};
    const int bpp = bitmapFormat == AV_PIX_FMT_BGRA ? 4 : 3;
    for (int y = 0; y < h - 2; ++y) {
        tobitmap::ChromaTaps t;
        t.taps = taps;
        // Row p + j needs no bounds check here, because the filter has already folded its taps
        // into the picture.
        const int p = plan.filter.pos[size_t(y)];
        for (int j = 0; j < taps; ++j) {
            t.u[j] = f->data[1] + ptrdiff_t(p + j) * f->linesize[1];
            t.v[j] = f->data[2] + ptrdiff_t(p + j) * f->linesize[2];
            t.weight[j] = plan.filter.weight[size_t(y) * taps + j];
        }
        // The kernel returns how many columns it did, and the plain rule finishes from there; the
        // pixel step below works the same way. Colour must come first, since the pixels read
        // `terms`.
        const size_t cdone = k.chroma(t, plan.colour, size_t(cw), terms);
        tobitmap::chromaRule(t, plan.colour, cdone, size_t(cw), terms);
        const uint8_t* luma = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        uint8_t* d = dst + ptrdiff_t(y) * stride;
        const size_t done = k.pixels(luma, terms, plan.colour, size_t(w), d, bpp);
        tobitmap::pixelRule(luma, terms, plan.colour, done, size_t(w), d, bpp);
    }
    // The foot: the last colour rows and their pixel rows, of which the last two are kept.
    const int footH = 2 * kFootColourRows, top = ch - kFootColourRows;
    // A context of its own: sharing whole_ would rebuild it at each change between picture height
    // and foot height.
    strip_ = toBitmapContext(strip_, w, footH, f, bitmapFormat);
    if (!strip_)
        return false;
    // For h = 40 there are 20 colour rows, so top is 12: the foot reads colour rows 12 to 19 and
    // luma rows 24 to 39, and its rows 14 and 15 become picture rows 38 and 39.
    const uint8_t* src[4] = {f->data[0] + ptrdiff_t(2 * top) * f->linesize[0],
                             f->data[1] + ptrdiff_t(top) * f->linesize[1], f->data[2] + ptrdiff_t(top) * f->linesize[2],
                             nullptr};
    const int srcStride[4] = {f->linesize[0], f->linesize[1], f->linesize[2], 0};
    const int rowBytes = w * bpp;
    stripRows_.resize(size_t(rowBytes) * footH);
    uint8_t* sd[4] = {stripRows_.data(), nullptr, nullptr, nullptr};
    int sds[4] = {rowBytes, 0, 0, 0};
    if (sws_scale(strip_, src, srcStride, 0, footH, sd, sds) != footH)
        return false;
    for (int r = 0; r < 2; ++r)
        std::memcpy(dst + ptrdiff_t(h - 2 + r) * stride, stripRows_.data() + size_t(footH - 2 + r) * rowBytes,
                    size_t(rowBytes));
    return true;
}

// Calls library() and ownLoops() directly. Going through convert() would enter ownLoopsAgree()
// again while its static is still being set. A failed allocation counts as disagreement.
bool BitmapConverter::checkOwnLoops()
{
    // Noise over full-scale colour, both ranges and both depths, at a width that leaves tails.
    const int w = 70, h = 40;
    AVFrame* f = av_frame_alloc();
    if (!f)
        return false;
    f->width = w;
    f->height = h;
    f->format = AV_PIX_FMT_YUV420P;
    bool agree = av_frame_get_buffer(f, 0) >= 0;
    // A fixed seed makes the outcome repeatable. It must not be 0, from which these shifts would
    // never leave.
    uint32_t seed = 12345;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    for (int p = 0; agree && p < 3; ++p)
        for (int y = 0; y < (p ? h / 2 : h); ++y)
            for (int x = 0; x < (p ? w / 2 : w); ++x) {
                const uint32_t r = next();
                // Extremes often, so that the sums overshoot and clip.
                f->data[p][y * f->linesize[p] + x] = uint8_t((r & 3) == 0 ? ((r >> 8) & 1) * 255 : r >> 16);
            }
    struct Case {
        AVColorSpace cs;
        AVColorRange range;
        AVPixelFormat bitmap;
    };
    const Case cases[] = {{AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, AV_PIX_FMT_BGR24},
                          {AVCOL_SPC_BT470BG, AVCOL_RANGE_JPEG, AV_PIX_FMT_BGRA}};
    const tobitmap::Kernels* tables[] = {&tobitmap::baseline(), tobitmap::avx2()};
    // One converter serves both cases, so the second also checks that the Plan's colour terms
    // follow a change of matrix and range.
    BitmapConverter c;
    std::vector<uint8_t> theirs(size_t(w) * h * 4), ours(theirs.size());
    for (const Case& k : cases) {
        f->colorspace = k.cs;
        f->color_range = k.range;
        const int stride = w * (k.bitmap == AV_PIX_FMT_BGRA ? 4 : 3);
        agree = agree && c.library(f, k.bitmap, theirs.data(), stride);
        for (const tobitmap::Kernels* t : tables)
            if (agree && t) {
                // Cleared so that correct rows left by the previous table cannot hide rows this
                // one failed to write.
                std::fill(ours.begin(), ours.end(), 0);
                agree = c.ownLoops(f, k.bitmap, ours.data(), stride, *t) &&
                    std::memcmp(ours.data(), theirs.data(), size_t(stride) * h) == 0;
            }
    }
    av_frame_free(&f);
    return agree;
}

bool BitmapConverter::ownLoopsAgree()
{
    // The static is set once, even when several threads arrive together; later calls read the
    // stored answer.
    static const bool agree = checkOwnLoops();
    return agree;
}

// The reverse of toBitmapContext: full-range B,G,R in, and the matrix of f->colorspace out. The
// range comes from the argument, not from the frame, and the result replaces `cached` in the same
// way.
SwsContext* fromBitmapContext(SwsContext* cached, const AVFrame* f, AVPixelFormat format, bool fullRangeOut)
{
    SwsContext* sws = sws_getCachedContext(cached, f->width, f->height, AV_PIX_FMT_BGR24, f->width, f->height, format,
                                           kBitmapFlags, nullptr, nullptr, nullptr);
    if (sws)
        sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(swsColorspace(f->colorspace)), fullRangeOut ? 1 : 0, 0, 1 << 16,
                                 1 << 16);
    return sws;
}

// Writes into planes the caller has already allocated. Matrix and range come from the arguments;
// the frame's own colour fields are neither read nor set.
bool bgr24ToYuv420(const uint8_t* bgr, int stride, AVFrame* out, AVColorSpace colorspace, bool fullRangeOut)
{
    if (out->format != AV_PIX_FMT_YUV420P && out->format != AV_PIX_FMT_YUVJ420P)
        return false;
    const int w = out->width, h = out->height;
    if (w <= 0 || h <= 0)
        return false;
    const Matrix m = matrixOf(colorspace);
    const double kg = 1.0 - m.kr - m.kb;
    const double ys = fullRangeOut ? 1.0 : 219.0 / 255.0, cs = fullRangeOut ? 1.0 : 224.0 / 255.0;
    const double yBase = fullRangeOut ? 0.0 : 16.0;
    // Luma from one pixel; chroma from the sum of four, hence two more bits of shift.
    const Weights wy = weights(m.kr * ys, kg * ys, m.kb * ys, yBase, 0);
    const double ub = cs / 2.0, vr = cs / 2.0;
    // Blue's weight is exactly half the chroma span, and red and green together cancel it, so grey
    // lands on 128. The offset is 128.5 * 65536 * 4 = 33685504.
    const Weights wu = weights(-m.kr / (1.0 - m.kb) * ub, -kg / (1.0 - m.kb) * ub, ub, 128.0, 2);
    const Weights wv = weights(vr, -kg / (1.0 - m.kr) * vr, -m.kb / (1.0 - m.kr) * vr, 128.0, 2);
    const int chromaShift = kShift + 2;

    const tobitmap::Kernels& k = tobitmap::active();
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bgr + size_t(y) * stride;
        uint8_t* d = out->data[0] + size_t(y) * out->linesize[0];
        // The kernel returns how many pixels it did; the loop finishes the rest with the same
        // weights.
        for (int x = int(k.luma(s, size_t(w), d, wy)); x < w; ++x) {
            const int32_t b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
            d[x] = clampLevel((wy.r * r + wy.g * g + wy.b * b + wy.offset) >> kShift);
        }
    }
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    for (int cy = 0; cy < ch; ++cy) {
        const uint8_t* s0 = bgr + size_t(2 * cy) * stride;
        // An odd last row or column counts twice, as if the picture went on.
        const uint8_t* s1 = 2 * cy + 1 < h ? s0 + stride : s0;
        uint8_t* du = out->data[1] + size_t(cy) * out->linesize[1];
        uint8_t* dv = out->data[2] + size_t(cy) * out->linesize[2];
        for (int cx = int(k.chroma420(s0, s1, size_t(w), du, dv, wu, wv)); cx < cw; ++cx) {
            // In a picture 5 pixels wide, cx = 2 has no pixel 5, so x1 falls back to pixel 4. Four
            // samples are still summed, as the shift by 18 expects.
            const int x0 = 3 * (2 * cx), x1 = 2 * cx + 1 < w ? x0 + 3 : x0;
            const int32_t b = s0[x0] + s0[x1] + s1[x0] + s1[x1];
            const int32_t g = s0[x0 + 1] + s0[x1 + 1] + s1[x0 + 1] + s1[x1 + 1];
            const int32_t r = s0[x0 + 2] + s0[x1 + 2] + s1[x0 + 2] + s1[x1 + 2];
            du[cx] = clampLevel((wu.r * r + wu.g * g + wu.b * b + wu.offset) >> chromaShift);
            dv[cx] = clampLevel((wv.r * r + wv.g * g + wv.b * b + wv.offset) >> chromaShift);
        }
    }
    return true;
}

} // namespace brindle::engine
