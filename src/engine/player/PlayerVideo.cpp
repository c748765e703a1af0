// A playback's picture thread: decodes the video, shows each picture as the clock reaches it,
// and converts the pictures for the window.
#include "PlayerSession.h"

#include "BitmapConvert.h"
#include "DecodeRun.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace brindle::engine {

namespace player {

// The picture thread's way from decoded pictures to bitmaps: the size is changed while the
// picture is still YUV (a third of the bytes), then the unscaled conversion, which has the
// libraries' fast paths, makes the B,G,R bytes.
struct PictureConverter {
    SwsContext* scale = nullptr;
    SwsContext* toBitmap = nullptr;
    FramePtr sized;
    int matrix = -1;
    ~PictureConverter()
    {
        sws_freeContext(scale);
        sws_freeContext(toBitmap);
    }
};

} // namespace player

namespace {

// Pictures this late are decoded but not shown, unless none was shown for a while.
constexpr int64_t kLateUs = 100000;
constexpr int64_t kShowAtLeastEveryUs = 250000;

// Where a picture of w x h (pixel aspect `sar`) goes in a display of dw x dh; 0 x 0: its own size.
Rect fitPicture(int w, int h, AVRational sar, int dw, int dh, int& outW, int& outH)
{
    double aspectW = w;
    if (sar.num > 0 && sar.den > 0)
        aspectW = w * double(sar.num) / sar.den;
    if (dw <= 0 || dh <= 0) {
        outW = std::max(2, int(std::lround(aspectW / 2)) * 2);
        outH = h;
        return {0, 0, outW, outH};
    }
    outW = dw;
    outH = dh;
    const double scale = std::min(dw / aspectW, dh / double(h));
    Rect r;
    r.w = std::clamp(int(std::lround(aspectW * scale)), 1, dw);
    r.h = std::clamp(int(std::lround(h * scale)), 1, dh);
    r.x = (dw - r.w) / 2;
    r.y = (dh - r.h) / 2;
    return r;
}

} // namespace

void Session::publishBlack()
{
    int w = displayW, h = displayH;
    if (w <= 0 || h <= 0) {
        w = 640;
        h = 360;
    }
    {
        std::lock_guard lock(frameM);
        ready.allocate(w, h, 24);
        readyRect = {0, 0, w, h};
        readyPts = clock.now();
        fresh = true;
    }
    postFrame();
}

void Session::publish(const AVFrame* f, int64_t pts, int frameSerial, PictureConverter& conv, Bitmap& back,
                      Rect& backRect)
{
    int outW = 0, outH = 0;
    const Rect r = fitPicture(f->width, f->height, f->sample_aspect_ratio, displayW, displayH, outW, outH);
    if (back.width != outW || back.height != outH || back.depth != 24 || !(backRect == r)) {
        back.allocate(outW, outH, 24);
        backRect = r;
    }
    const AVPixelFormat format = AVPixelFormat(f->format);
    const AVFrame* src = f;
    if (r.w != f->width || r.h != f->height) {
        // Shrinking for a preview window does not need the finer filter, and costs half as much.
        const int filter = r.w < f->width && r.h < f->height ? SWS_FAST_BILINEAR : SWS_BILINEAR;
        conv.scale = sws_getCachedContext(conv.scale, f->width, f->height, format, r.w, r.h, format, filter, nullptr,
                                          nullptr, nullptr);
        if (!conv.sized || conv.sized->width != r.w || conv.sized->height != r.h || conv.sized->format != f->format) {
            conv.sized = makeFrame();
            if (!conv.sized)
                return;
            conv.sized->width = r.w;
            conv.sized->height = r.h;
            conv.sized->format = f->format;
            if (av_frame_get_buffer(conv.sized.get(), 0) < 0) {
                conv.sized.reset();
                return;
            }
        }
        if (!conv.scale)
            return;
        sws_scale(conv.scale, f->data, f->linesize, 0, f->height, conv.sized->data, conv.sized->linesize);
        src = conv.sized.get();
    }
    SwsContext* before = conv.toBitmap;
    conv.toBitmap = sws_getCachedContext(conv.toBitmap, r.w, r.h, format, r.w, r.h, AV_PIX_FMT_BGR24, SWS_POINT,
                                         nullptr, nullptr, nullptr);
    if (!conv.toBitmap)
        return;
    // Setting the matrix rebuilds the conversion tables: only for a new context or a new matrix.
    const int matrix = swsColorspace(f->colorspace) * 2 + (fullRange(f) ? 1 : 0);
    if (conv.toBitmap != before || matrix != conv.matrix) {
        sws_setColorspaceDetails(conv.toBitmap, sws_getCoefficients(swsColorspace(f->colorspace)), fullRange(f),
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        conv.matrix = matrix;
    }
    uint8_t* dst[4] = {back.row(r.y) + size_t(r.x) * 3, nullptr, nullptr, nullptr};
    int dstStride[4] = {back.stride(), 0, 0, 0};
    sws_scale(conv.toBitmap, src->data, src->linesize, 0, r.h, dst, dstStride);
    {
        std::lock_guard lock(frameM);
        if (seekPending || serial != frameSerial)
            return;
        std::swap(ready, back);
        std::swap(readyRect, backRect);
        readyPts = pts;
        fresh = true;
    }
    ++shown;
    postFrame();
}

void Session::runVideo()
{
    std::string error;
    const AVStream* st = demux->stream(videoStream);
    std::unique_ptr<StreamDecoder> decoder = StreamDecoder::open(st, 0, error);
    if (!decoder) {
        std::lock_guard lock(m);
        videoStream = -1;
        return;
    }
    AVCodecContext* ctx = decoder->context();
    PictureConverter conv;
    Bitmap back;
    Rect backRect;
    int mySerial = 0;
    int64_t target = kNoTarget;
    bool firstShown = false;
    int64_t lastShownAt = 0, lastPts = kNoTarget;
    const int64_t frameUs = DecodeRun::frameUs(st);

    // Waits until the clock reaches `pts`; false when the playback or this serial ended first.
    auto waitFor = [&](int64_t pts) {
        while (true) {
            if (cancelled() || serial != mySerial)
                return false;
            const int64_t now = clock.now();
            if (now >= pts)
                return true;
            if (paused || !clock.started())
                nap(20000);
            else
                nap(std::min<int64_t>(int64_t(double(pts - now) / clock.rate()), 10000));
        }
    };
    // Where the decoder is in the input, so that an exact seek can go on from there.
    DecodeRun run;
    // A key-frame seek's own time: while paused after its key frame shows (a drag of the seek
    // bar), the pictures up to it are decoded ahead, so that the exact seek of the release has
    // only the rest to do.
    int64_t preroll = kNoTarget;
    // Pictures given out after a newer seek came; a seek that goes on from here shows them.
    std::deque<FramePtr> held;
    bool replaying = false; // taking the held pictures, oldest first
    auto hold = [&](FramePtr& f) {
        if (cancelled())
            return false;
        // One taken from the held ones goes back before those still held.
        if (replaying)
            held.push_front(std::move(f));
        else
            held.push_back(std::move(f));
        return true;
    };
    int64_t quietPts = kNoTarget;

    auto take = [&](FramePtr& f) {
        if (serial != mySerial)
            return hold(f);
        const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? toUs(f->best_effort_timestamp, st->time_base)
                                                                       : (lastPts != kNoTarget ? lastPts + frameUs : 0);
        if (target != kNoTarget) {
            if (pts + frameUs <= target) {
                run.passed(pts);
                return true; // before the frame sought: decoded, never shown
            }
            target = kNoTarget;
        }
        lastPts = pts;
        if (!firstShown) {
            // The first picture after an open or a seek shows at once, paused or not.
            if (pts != quietPts)
                publish(f.get(), pts, mySerial, conv, back, backRect);
            run.passed(pts);
            firstShown = true;
            lastShownAt = pts;
            if (audioStream < 0 && !clock.started())
                clock.startWall(pts);
            std::lock_guard lock(m);
            pictureReadySerial = std::max(pictureReadySerial, mySerial);
            if (seekDoneSerial < mySerial) {
                seekDoneSerial = mySerial;
                cv.notify_all();
            }
            return true;
        }
        if (preroll != kNoTarget && !paused)
            preroll = kNoTarget; // played on from the key frame: nothing to decode ahead for
        if (preroll != kNoTarget && pts + frameUs <= preroll) {
            run.passed(pts);
            std::lock_guard lock(m);
            if (serial == mySerial)
                prerolled = true;
            return true;
        }
        if (!waitFor(pts))
            return hold(f);
        run.passed(pts);
        const int64_t late = clock.now() - pts;
        if (late > kLateUs && pts - lastShownAt < kShowAtLeastEveryUs) {
            ++dropped;
            return true;
        }
        publish(f.get(), pts, mySerial, conv, back, backRect);
        lastShownAt = pts;
        return true;
    };

    QueuedPacket item;
    while (videoQ.pop(item)) {
        if (item.serial != mySerial) {
            mySerial = item.serial;
            bool quiet;
            {
                std::lock_guard lock(m);
                target = accurateTarget;
                preroll = prerollTarget;
                quiet = quietFirst;
            }
            const AVPacket* first = item.packet.get();
            const bool goOn = target != kNoTarget && run.canGoOn(first, target, frameUs);
            // A drag that moves on past the same key frame: that picture is on screen already,
            // and what was decoded ahead for the last move serves this one.
            bool dragOn = false;
            if (!goOn && preroll != kNoTarget && run.startedAt(first) && run.before(preroll, frameUs)) {
                std::lock_guard lock(frameM);
                dragOn = readyPts == target;
            }
            if (goOn || dragOn) {
                run.goOn();
            } else {
                avcodec_flush_buffers(ctx);
                held.clear();
                run.restart();
                lastPts = kNoTarget;
            }
            firstShown = dragOn;
            if (dragOn) {
                target = kNoTarget;
                std::lock_guard lock(m);
                pictureReadySerial = std::max(pictureReadySerial, mySerial);
                seekDoneSerial = std::max(seekDoneSerial, mySerial);
                cv.notify_all();
            }
            quietPts = kNoTarget;
            if (quiet) {
                std::lock_guard lock(frameM);
                quietPts = readyPts;
            }
            if (audioStream < 0)
                clock.reset(target != kNoTarget ? target : clock.now(), nullptr, 1, clock.rate());
            replaying = true;
            while (!held.empty() && serial == mySerial) {
                FramePtr f = std::move(held.front());
                held.pop_front();
                take(f);
            }
            replaying = false;
        }
        if (item.packet) {
            AVPacket* pkt = item.packet.get();
            if (run.fedAlready(pkt))
                continue; // fed before the seek
            const int64_t aim = target != kNoTarget ? target : (firstShown && paused ? preroll : kNoTarget);
            if (!run.feed(ctx, pkt, toUs(pkt->pts, st->time_base), aim, frameUs))
                continue;
            if (!decoder->decode(pkt, take) && cancelled())
                break;
            continue;
        }
        run.drained(ctx);
        decoder->decode(nullptr, take);
        if (lastPts != kNoTarget)
            waitFor(lastPts + frameUs);
        if (serial == mySerial && !cancelled()) {
            std::lock_guard lock(m);
            videoDoneSerial = mySerial;
            pictureReadySerial = std::max(pictureReadySerial, mySerial);
            cv.notify_all();
        }
    }
}

} // namespace brindle::engine
