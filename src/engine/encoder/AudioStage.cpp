/*
 * Turns the packets of one audio stream into encoded packets for the mux stage. Each packet popped
 * from the stream's queue is decoded, and each decoded frame gets a sample-exact time, passes the
 * filter graph and is encoded before the next is taken. The graph is built from the first frame
 * and the encoder is then opened from the graph's output, so that order matters; a later change of
 * input format rebuilds the graph around the open encoder. A false result travels back up this
 * chain and means either that the stream has enough or that something failed. At the end decoder,
 * graph and encoder are flushed in that order, and an End item follows.
 */
#include "Loudness.h"
#include "Pipeline.h"

#include <algorithm>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

// The audio stage: decode, filter (volume, the encoder's format, rate and layout) and encode on
// one thread, which is plenty for audio.
namespace brindle::engine {

namespace {

class AudioStage {
public:
    AudioStage(Pipeline& p, OutStream& s) : p_(p), s_(s), o_(p.opt()) {}
    // A channel layout may own memory (a custom channel map), so the stored copy has to be
    // released.
    ~AudioStage() { av_channel_layout_uninit(&layout_); }

    void run()
    {
        // The decoder moves out of the stream into this object, so an AudioStage is good for one
        // run.
        decoder_ = std::move(s_.decoder);
        pkt_ = makePacket();
        if (!pkt_) {
            p_.fail("Out of memory");
            return;
        }
        offUs_ = p_.offsetUs[size_t(s_.file)];
        const StreamDecoder::Take take = [this](FramePtr& f) { return filterFrame(f.get()); };
        PacketPtr p;
        bool more = true;
        while (more && s_.packets->pop(p)) {
            more = decoder_->decode(p.get(), take);
            p.reset();
        }
        // A null packet brings out the frames the decoder still holds. This is skipped when the
        // stream already has enough.
        if (more && !p_.stopping())
            more = decoder_->decode(nullptr, take);
        if (!more)
            s_.packets->abort(); // the demuxer stops feeding this stream
        // A broken stream gets no End item, and its encoder is not flushed.
        if (p_.stopping() || broken_)
            return;
        // A null frame tells the graph that its input is over, and pull then encodes what the
        // filters had held back. When going_ is false the graph has already ended.
        if (going_ && graph_.built() && av_buffersrc_add_frame_flags(graph_.src(), nullptr, 0) >= 0)
            pull();
        // If no frame ever came, the encoder is opened here from the decoder's facts, so that even
        // an empty stream goes through an encoder. Encoding null flushes it.
        if (p_.stopping() || !(enc_ || openEncoder()) || !encode(nullptr))
            return;
        if (decoder_->tooManyErrors()) {
            p_.fail("Too many errors while decoding input stream " + p_.streamName(s_));
            return;
        }
        MuxItem m;
        m.kind = MuxItem::End;
        m.stream = s_.index;
        p_.mux.push(std::move(m));
    }

private:
    // false when the stream has all it wants (or failed).
    bool filterFrame(AVFrame* f)
    {
        // Sample-exact time stamps in 1/rate, continuous across rounding of the stream's clock.
        AVRational tb = s_.ist->time_base;
        int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        // A missing rate falls back to 1 so that the time base never has a zero denominator.
        AVRational srTb{1, f->sample_rate > 0 ? f->sample_rate : 1};
        if (pts != AV_NOPTS_VALUE) {
            // The file's offset is in microseconds and has to be brought to the stream's own ticks
            // before it is added.
            pts += av_rescale_q(offUs_, kMicro, tb);
            // Millisecond stamps 0, 21, 43 for frames of 1024 samples at 48 kHz would become 0,
            // 1008, 2064 if scaled alone. With lastDelta_ carried from frame to frame they come
            // out as 0, 1024, 2048, without tiny gaps and overlaps.
            pts = av_rescale_delta(tb, pts, srTb, f->nb_samples, &lastDelta_, srTb);
        } else {
            // A frame without a time follows directly on the one before it; the first such frame
            // starts at 0.
            pts = nextPts_ != AV_NOPTS_VALUE ? nextPts_ : 0;
        }
        // Worked out before the push, which hands the frame's contents to the filter graph.
        nextPts_ = pts + f->nb_samples;
        f->pts = pts;
        // Only the first frame can call for leading silence. It keeps its own time, so the silence
        // from 0 up to it joins on exactly.
        if (!started_) {
            started_ = true;
            // Silence before sound that starts late, where the container cannot say it does.
            if (pts > 0 && holdsNoStartTimes(p_.ofmt) && !padWithSilence(f, pts))
                return false;
        }
        return push(f);
    }

    // Silent frames like `like` for its first `samples` samples, through the filters.
    bool padWithSilence(const AVFrame* like, int64_t samples)
    {
        constexpr int64_t kPiece = 4096;
        // A start at sample 24000 is filled by five pieces of 4096 and one of 3520. Working in
        // pieces keeps the buffers small however late the sound starts.
        for (int64_t at = 0; at < samples;) {
            FramePtr s = makeFrame();
            if (!s) {
                p_.fail("Out of memory");
                return false;
            }
            // Format, rate and layout match the real frame, so push does not rebuild the graph
            // when that frame follows.
            s->format = like->format;
            s->sample_rate = like->sample_rate;
            s->nb_samples = int(std::min(kPiece, samples - at));
            if (av_channel_layout_copy(&s->ch_layout, &like->ch_layout) < 0 || av_frame_get_buffer(s.get(), 0) < 0) {
                p_.fail("Out of memory");
                return false;
            }
            av_samples_set_silence(s->extended_data, 0, s->nb_samples, s->ch_layout.nb_channels,
                                   AVSampleFormat(s->format));
            s->pts = at;
            // Has to be done before the push: the buffer source takes over the frame and resets
            // it, after which nb_samples no longer holds the count.
            at += s->nb_samples;
            if (!push(s.get()))
                return false;
        }
        return true;
    }

    // Sends one frame through the graph, building or rebuilding that first when the frame's
    // format, rate or layout differs from the last one configured. The frame is empty after a
    // successful call.
    bool push(AVFrame* f)
    {
        if ((!graph_.built() || f->format != fmt_ || f->sample_rate != rate_ ||
             av_channel_layout_compare(&f->ch_layout, &layout_) != 0) &&
            !configure(f)) {
            broken_ = true;
            return false;
        }
        int r = av_buffersrc_add_frame_flags(graph_.src(), f, 0);
        if (r < 0) {
            p_.fail("Error while filtering audio: " + errText(r));
            broken_ = true;
            return false;
        }
        // False here may be an ordinary end, such as a duration limit reached in the graph, so
        // broken_ is left alone.
        going_ = pull();
        return going_;
    }

    // Builds the graph for frames like `f` and, the first time, opens the encoder behind it. The
    // filters are chained in the order they are added: trim, volume, loudness, output format,
    // duration limit.
    bool configure(const AVFrame* f)
    {
        // The time base 1/rate matches the sample-counted stamps that filterFrame and
        // padWithSilence set.
        std::string src = "time_base=1/" + std::to_string(f->sample_rate) +
            ":sample_rate=" + std::to_string(f->sample_rate) +
            ":sample_fmt=" + av_get_sample_fmt_name(AVSampleFormat(f->format)) +
            ":channel_layout=" + layoutText(f->ch_layout);
        std::string chain;
        auto add = [&](const std::string& filter) { chain += (chain.empty() ? "" : ",") + filter; };
        // Cuts off sound whose time, once the offset is added, falls before 0.
        if (p_.job.inputs[size_t(s_.file)].options.startUs && !p_.job.join)
            add("atrim=start=0");
        // 256 stands for unchanged volume, and 128 gives "volume=128/256", half the amplitude.
        if (o_.volume != 256)
            add("volume=volume=" + std::to_string(o_.volume) + "/256");
        if (o_.loudness && !p_.job.join) {
            // Measured once per stream and kept in loudness_, so a rebuilt graph applies the gain
            // from the same measurement.
            if (!loudnessMeasured_) {
                loudnessMeasured_ = true;
                std::string err;
                loudness_ = measureLoudness(
                    p_.job.inputs[size_t(s_.file)], s_.ist->index, o_.durationUs, [this] { return p_.stopping(); },
                    err);
                if (!err.empty()) {
                    p_.fail(err);
                    return false;
                }
            }
            if (loudness_)
                if (const std::string gain = loudnessFilters(*loudness_, *o_.loudness); !gain.empty())
                    add(gain);
        }
        std::string fmts, rates, layouts;
        const AVCodec* codec = s_.codec;
        // An open encoder cannot change its format, so aformat gets exactly one choice of each
        // kind and converts the new input to it.
        if (enc_) { // reconfigured mid-stream: keep what the encoder was opened with
            fmts = av_get_sample_fmt_name(enc_->sample_fmt);
            rates = std::to_string(enc_->sample_rate);
            layouts = layoutText(enc_->ch_layout);
        } else {
            // Several formats are joined by "|" as alternatives, from which the filter graph picks
            // one the encoder accepts. The codec's list ends with AV_SAMPLE_FMT_NONE.
            if (codec->sample_fmts)
                for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
                    fmts += (fmts.empty() ? "" : "|") + std::string(av_get_sample_fmt_name(*p));
            // A rate asked for by the user takes the place of the codec's list, which ends with 0.
            if (o_.sampleRate > 0)
                rates = std::to_string(o_.sampleRate);
            else if (codec->supported_samplerates)
                for (const int* p = codec->supported_samplerates; *p; ++p)
                    rates += (rates.empty() ? "" : "|") + std::to_string(*p);
            // A bare channel count is turned into the default layout for it, for example 2 into
            // stereo.
            if (o_.channels > 0) {
                AVChannelLayout l{};
                av_channel_layout_default(&l, o_.channels);
                layouts = layoutText(l);
                av_channel_layout_uninit(&l);
            } else if (codec->ch_layouts) {
                for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p)
                    layouts += (layouts.empty() ? "" : "|") + layoutText(*p);
            }
        }
        std::string aformat;
        if (!fmts.empty())
            aformat += "sample_fmts=" + fmts;
        if (!rates.empty())
            aformat += (aformat.empty() ? "" : ":") + std::string("sample_rates=") + rates;
        if (!layouts.empty())
            aformat += (aformat.empty() ? "" : ":") + std::string("channel_layouts=") + layouts;
        if (!aformat.empty())
            add("aformat=" + aformat);
        if (o_.durationUs && !enc_)
            add("atrim=duration=" + std::to_string(*o_.durationUs) + "us");
        std::string err;
        if (graph_.build(false, src, chain, o_.filterThreads, err) < 0) {
            p_.fail(err);
            return false;
        }
        // Remembered only after a successful build, as push compares each later frame with these.
        fmt_ = f->format;
        rate_ = f->sample_rate;
        av_channel_layout_uninit(&layout_);
        av_channel_layout_copy(&layout_, &f->ch_layout);
        // Comes after the build, because the encoder takes its format, rate and layout from the
        // graph's sink.
        if (!enc_ && !openEncoder())
            return false;
        // Encoders with a fixed frame size need exactly that many samples per frame, so the sink
        // regroups them; only the last frame may be shorter. The size is known once the encoder is
        // open, and each new graph has to be told again.
        if (!(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && enc_->frame_size > 0)
            av_buffersink_set_frame_size(graph_.sink(), enc_->frame_size);
        return true;
    }

    bool openEncoder()
    {
        enc_.reset(avcodec_alloc_context3(s_.codec));
        AVCodecContext* enc = enc_.get();
        if (!enc) {
            p_.fail("Out of memory");
            return false;
        }
        if (graph_.built()) {
            enc->sample_fmt = AVSampleFormat(av_buffersink_get_format(graph_.sink()));
            enc->sample_rate = av_buffersink_get_sample_rate(graph_.sink());
            av_buffersink_get_ch_layout(graph_.sink(), &enc->ch_layout);
        } else { // no frame came through: the decoder's facts
            // Requested values come first, then the decoder's, and 44100 Hz and 2 channels where
            // the decoder knows none.
            const AVCodecContext* dec = decoder_->context();
            enc->sample_fmt = s_.codec->sample_fmts ? s_.codec->sample_fmts[0] : dec->sample_fmt;
            enc->sample_rate = o_.sampleRate > 0 ? o_.sampleRate : dec->sample_rate > 0 ? dec->sample_rate : 44100;
            av_channel_layout_default(&enc->ch_layout,
                                      o_.channels > 0                      ? o_.channels
                                          : dec->ch_layout.nb_channels > 0 ? dec->ch_layout.nb_channels
                                                                           : 2);
        }
        // One tick is one sample, the unit pull converts the stamps to.
        enc->time_base = {1, enc->sample_rate};
        if (o_.audioBitrate)
            enc->bit_rate = *o_.audioBitrate;
        applyCommonEncoderOptions(p_, enc, o_.audioStrict);
        AVDictionary* dict = nullptr;
        // The full name is needed: inside the class, plain openEncoder finds this method and hides
        // the free function.
        return brindle::engine::openEncoder(p_, s_, enc, &dict, AVRational{0, 1});
    }

    // A null frame puts the encoder into flushing, after which it takes no more frames.
    bool encode(const AVFrame* f)
    {
        int r = avcodec_send_frame(enc_.get(), f);
        if (r < 0) {
            p_.fail("Error while encoding audio: " + errText(r));
            return false;
        }
        return drainEncoder(p_, s_, enc_.get(), pkt_.get());
    }

    // false when the stream has all it needs (or failed).
    bool pull()
    {
        FramePtr out = makeFrame();
        if (!out) {
            p_.fail("Out of memory");
            return false;
        }
        while (true) {
            // EAGAIN means that the graph wants more input, so the stream goes on. End of file is
            // a normal stop and reports no error, unlike other negative results.
            int r = av_buffersink_get_frame(graph_.sink(), out.get());
            if (r == AVERROR(EAGAIN))
                return true;
            if (r < 0) {
                if (r != AVERROR_EOF)
                    p_.fail("Error while filtering audio: " + errText(r));
                return false;
            }
            // The sink's time base is the filters' choice and may differ from the encoder's.
            if (out->pts != AV_NOPTS_VALUE)
                out->pts = av_rescale_q(out->pts, av_buffersink_get_time_base(graph_.sink()), enc_->time_base);
            bool ok = encode(out.get());
            // Frees the samples so that the same frame can receive the next output.
            av_frame_unref(out.get());
            if (!ok)
                return false;
        }
    }

    Pipeline& p_;
    OutStream& s_;
    const OutputOptions& o_;
    std::unique_ptr<StreamDecoder> decoder_;
    CodecContextPtr enc_;
    PacketPtr pkt_;
    FilterGraph graph_;
    // No valid format is -1, so these values cannot match a real frame.
    int fmt_ = -1, rate_ = 0;
    AVChannelLayout layout_{};
    int64_t lastDelta_ = AV_NOPTS_VALUE;
    int64_t nextPts_ = AV_NOPTS_VALUE;
    int64_t offUs_ = 0;
    // going_ turns false when the graph takes no more input; broken_ is set when configuring or
    // feeding it failed.
    bool going_ = true, broken_ = false, started_ = false;
    bool loudnessMeasured_ = false;
    std::optional<LoudnessMeasure> loudness_;
};

} // namespace

void runAudio(Pipeline& p, OutStream& s) { AudioStage(p, s).run(); }

} // namespace brindle::engine
