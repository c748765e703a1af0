#pragma once
// The probing decoder's state: its input, its streams' decoders and where they stand. Private to
// the decoder: the calls are in FFDecoder.cpp, the reading, decoding and seeking in
// DecoderFrames.cpp.
#include "FFDecoder.h"

#include "AvHolders.h"
#include "BitmapConvert.h"
#include "DecodeRun.h"
#include "InputOpen.h"
#include "MediaStages.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brindle::engine {

// One stream's decoder, its frames taken one at a time.
struct OpenDecoder {
    std::unique_ptr<StreamDecoder> decoder;
    bool drained = false; // gave AVERROR_EOF after the flush
    int index() const { return decoder->stream()->index; }
    AVCodecContext* context() const { return decoder->context(); }
};

struct TFFDecoder::Impl {
    AVFormatContext* fmt = nullptr;
    CancelToken::Ptr token;
    int64_t probeTimeMs = kProbeTimeLimitMs;
    int64_t probeBytes = kProbeByteLimit;
    std::string error;
    std::string info;
    int64_t size = -1;
    int64_t start = 0; // container start, microseconds
    int videoIndex = -1;
    int audioIndex = -1;
    std::vector<OpenDecoder> decoders;
    AVPacket* packet = nullptr;
    FramePtr frame = makeFrame();
    FramePtr picture; // current picture
    FramePtr queued; // a picture already decoded, handed out by the next decode
    int64_t picturePts = AV_NOPTS_VALUE; // stream time base
    std::optional<int64_t> current;
    int lastStream = -1;
    int64_t seekTarget = AV_NOPTS_VALUE; // microseconds, until a frame is decoded
    bool demuxDone = false;
    bool atEnd = false;
    int depth = 24;
    int videoThreads = -1; // -1: a few, as suits a probe
    int64_t frameUs = DecodeRun::kDefaultFrameUs;
    // An exact seek's time, until its picture is decoded: the pictures before it that no later
    // one needs are skipped.
    int64_t aim = DecodeRun::kNone;
    DecodeRun run;
    std::deque<PacketPtr> pending; // read while looking for a seek's first picture, not fed yet
    BitmapConverter toBitmap;

    ~Impl() { closeAll(); }
    void closeAll();
    bool fail(std::string text);
    int64_t toMicro(int64_t ts, int stream) const;
    OpenDecoder* decoderFor(int index, bool create);
    // `keepVideo`: the video decoder goes on from where it stands.
    void flushDecoders(bool keepVideo = false);
    // The input's seek; what was read ahead of the old place goes.
    int seekInput(int stream, int64_t ts, int flags);
    // The first video packet after a seek (read ahead and kept for the decoders), or none.
    const AVPacket* peekVideo();
    void takePicture(FramePtr f, int stream);
    // Next frame from the given streams (video first when both are ready). The frame lands in
    // `out` with the stream it came from; false at the end of all of them.
    bool nextFrame(bool withAudio, FramePtr& out, int& stream);
    bool decode(bool withAudio);
    int seekStream() const { return videoIndex >= 0 ? videoIndex : audioIndex; }
    bool seekTo(int64_t us, int flags);
    bool previous();
    void restoreAt(int64_t ref);
    bool copy(Bitmap& out);
};

} // namespace brindle::engine
