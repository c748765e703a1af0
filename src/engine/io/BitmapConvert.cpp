#include "BitmapConvert.h"

#include <cmath>
#include <cstdint>

namespace brindle::engine {

namespace {
// Accurate rounding and bicubic colour planes: the library's faster converters give visibly coarser
// colour edges in every picture shown, hooked or made into a thumbnail.
constexpr int kBitmapFlags = SWS_BICUBIC | SWS_ACCURATE_RND;

struct Matrix {
    double kr, kb;
};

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
struct Weights {
    int32_t r, g, b, offset;
};

Weights weights(double wr, double wg, double wb, double base, int extraShift)
{
    // The weights apply to sums of 1 << extraShift pixels; half a level rounds to the nearest.
    const double scale = double(1 << kShift);
    return {int32_t(std::lround(wr * scale)), int32_t(std::lround(wg * scale)), int32_t(std::lround(wb * scale)),
            int32_t(std::lround((base + 0.5) * scale * double(1 << extraShift)))};
}

inline uint8_t clampLevel(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
} // namespace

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

SwsContext* toBitmapContext(SwsContext* cached, const AVFrame* f, AVPixelFormat bitmapFormat)
{
    SwsContext* sws = sws_getCachedContext(cached, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                           f->height, bitmapFormat, kBitmapFlags, nullptr, nullptr, nullptr);
    if (sws)
        sws_setColorspaceDetails(sws, sws_getCoefficients(swsColorspace(f->colorspace)), fullRange(f),
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return sws;
}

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
    const Weights wu = weights(-m.kr / (1.0 - m.kb) * ub, -kg / (1.0 - m.kb) * ub, ub, 128.0, 2);
    const Weights wv = weights(vr, -kg / (1.0 - m.kr) * vr, -m.kb / (1.0 - m.kr) * vr, 128.0, 2);
    const int chromaShift = kShift + 2;

    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bgr + size_t(y) * stride;
        uint8_t* d = out->data[0] + size_t(y) * out->linesize[0];
        for (int x = 0; x < w; ++x) {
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
        for (int cx = 0; cx < cw; ++cx) {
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
