#include "BitmapConvert.h"

namespace brindle::engine {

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
    SwsContext* sws =
        sws_getCachedContext(cached, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                             bitmapFormat, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (sws)
        sws_setColorspaceDetails(sws, sws_getCoefficients(swsColorspace(f->colorspace)), fullRange(f),
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    return sws;
}

SwsContext* fromBitmapContext(SwsContext* cached, const AVFrame* f, AVPixelFormat format, bool fullRangeOut)
{
    SwsContext* sws = sws_getCachedContext(cached, f->width, f->height, AV_PIX_FMT_BGR24, f->width, f->height, format,
                                           SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (sws)
        sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 sws_getCoefficients(swsColorspace(f->colorspace)), fullRangeOut ? 1 : 0, 0, 1 << 16,
                                 1 << 16);
    return sws;
}

} // namespace brindle::engine
