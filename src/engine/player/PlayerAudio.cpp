// A playback's sound thread: decodes the chosen sound stream, converts it for the output and
// writes it there; with sound, the output's clock is the playback's.
#include "PlayerSession.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace brindle::engine {

namespace {

// Pops packets from audioQ, decodes them, converts each decoded frame to interleaved 16-bit
// samples and writes those to the output. A packet with a new serial comes from a seek: the loop
// then empties the output, reads the target and the stream choice again and readies the decoder
// before it decodes that packet. The first sample kept after that gives the clock its base. A null
// packet drains the decoder, lets the output run empty and hands the clock over to real time.
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;

} // namespace

void Session::runAudio()
{
    std::unique_ptr<StreamDecoder> decoder;
    SwrPtr swr;
    int decoderStream = -1;
    // The session's serial starts at 1, so the first packet differs from this 0 and goes through
    // the same setup as a seek, which opens the decoder.
    int mySerial = 0;
    int64_t target = kNoTarget, nextPts = kNoTarget;
    bool clockStarted = false;
    std::vector<uint8_t> buf;
    const size_t bpf = size_t(format.bytesPerFrame());
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format.channels);

    auto holdStart = SteadyClock::now();
    // Returns with the output still paused while the first picture is due, for at most a second
    // from the serial's start, so callers have to call it again.
    auto startOutput = [&] {
        {
            std::lock_guard lock(m);
            if (videoStream >= 0 && pictureReadySerial < mySerial &&
                SteadyClock::now() - holdStart < std::chrono::seconds(1))
                return;
        }
        std::lock_guard lock(pauseM);
        if (!paused)
            output->pause(false);
    };
    // Writes the samples, waiting for room; false once the playback or this serial is over.
    auto write = [&](const uint8_t* p, size_t bytes) {
        size_t off = 0;
        while (off < bytes) {
            if (cancelled() || serial != mySerial)
                return false;
            off += output->write(p + off, bytes - off);
            // The output must run before the wait: a full one that stays paused would not make
            // room.
            if (off < bytes) {
                startOutput();
                output->waitForRoom(std::min(bytes - off, output->capacity() / 2), 20);
            }
        }
        startOutput();
        return true;
    };
    auto take = [&](FramePtr& f) {
        if (!swr)
            return true;
        const int64_t framePts = f->best_effort_timestamp != AV_NOPTS_VALUE
            ? toUs(f->best_effort_timestamp, decoder->stream()->time_base)
            : nextPts;
        // An upper bound that also counts samples the resampler still holds.
        const int maxOut = swr_get_out_samples(swr.get(), f->nb_samples) + 32;
        buf.resize(size_t(maxOut) * bpf);
        uint8_t* out[1] = {buf.data()};
        const int n = swr_convert(swr.get(), out, maxOut, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (n <= 0)
            return true;
        int64_t pts = framePts != kNoTarget ? framePts : 0;
        int skip = 0;
        if (target != kNoTarget) {
            // With the target at 1000000 and 1024 samples at 48000 Hz, a frame at 950000 ends at
            // 971333 and is dropped whole. One at 990000 ends past the target: skip is 480, 544
            // samples stay, and pts becomes 1000000. As the end lies past the target, skip stays
            // below n.
            if (pts + int64_t(n) * 1000000 / format.sampleRate <= target) {
                nextPts = pts + int64_t(n) * 1000000 / format.sampleRate;
                return true;
            }
            if (pts < target)
                skip = int((target - pts) * format.sampleRate / 1000000);
            target = kNoTarget;
        }
        pts += int64_t(skip) * 1000000 / format.sampleRate;
        nextPts = pts + int64_t(n - skip) * 1000000 / format.sampleRate;
        if (!clockStarted) {
            clock.startAudio(pts);
            clockStarted = true;
            std::lock_guard lock(m);
            if (videoStream < 0 && seekDoneSerial < mySerial) {
                seekDoneSerial = mySerial;
                cv.notify_all();
            }
        }
        const uint8_t* p = buf.data() + size_t(skip) * bpf;
        if (audioHook && onAudioHook)
            onAudioHook(pts, reinterpret_cast<const int16_t*>(p), n - skip, format.channels);
        return write(p, size_t(n - skip) * bpf);
    };

    QueuedPacket item;
    while (audioQ.pop(item)) {
        if (item.serial != mySerial) {
            mySerial = item.serial;
            holdStart = SteadyClock::now();
            output->pause(true);
            output->flush();
            clockStarted = false;
            nextPts = kNoTarget;
            int want;
            {
                std::lock_guard lock(m);
                target = accurateTarget;
                want = audioStream;
            }
            if (want != decoderStream) {
                decoder.reset();
                swr.reset();
                decoderStream = want;
                std::string error;
                if (want >= 0)
                    decoder = StreamDecoder::open(demux->stream(want), 1, error);
            } else if (decoder) {
                // Clears what is left of the old place, and lets a decoder that was drained at the
                // end take packets again.
                avcodec_flush_buffers(decoder->context());
            }
            if (decoder && !swr) {
                AVCodecContext* c = decoder->context();
                SwrContext* s = nullptr;
                if (swr_alloc_set_opts2(&s, &outLayout, AV_SAMPLE_FMT_S16, format.sampleRate, &c->ch_layout,
                                        c->sample_fmt, c->sample_rate, 0, nullptr) >= 0 &&
                    swr_init(s) >= 0)
                    swr.reset(s);
                else
                    swr_free(&s);
            } else if (swr) {
                swr_init(swr.get()); // drops what it held of the old place
            }
        }
        if (!decoder)
            continue;
        if (item.packet) {
            if (!decoder->decode(item.packet.get(), take) && cancelled())
                break;
            continue;
        }
        // The end: drain, let the output play out, then the clock runs on without sound.
        decoder->decode(nullptr, take);
        while (!cancelled() && serial == mySerial && output->bufferedBytes() > 0) {
            startOutput();
            nap(10000);
        }
        // A seek during the drain has already reset the clock for its own target, so only an
        // unchanged serial may move it or report the end to readLoop().
        if (serial == mySerial && !cancelled()) {
            clock.continueOnWall();
            std::lock_guard lock(m);
            audioDoneSerial = mySerial;
            cv.notify_all();
        }
    }
}

} // namespace brindle::engine
