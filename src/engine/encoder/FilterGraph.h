#pragma once
// Filter graphs and the small facts about formats that the video and audio stages share.
#include "EngineOptions.h"

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

namespace brindle::engine {

// What the video filter stage settled on for the encoder, sent with every frame.
struct VideoSetup {
    int width = 0, height = 0;
    AVPixelFormat encFormat = AV_PIX_FMT_NONE;
    AVRational sar{0, 1};
    AVRational frameRate{25, 1};
    AVRational sinkTb{1, 25};
    bool cfr = false;
};

// A graph of "in" (buffer/abuffer) -> chain -> "out" (buffersink/abuffersink).
class FilterGraph {
public:
    FilterGraph() = default;
    ~FilterGraph() { reset(); }
    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    void reset();
    // An empty chain passes frames through. A negative error with `error` set on failure.
    int build(bool video, const std::string& srcArgs, const std::string& chain, int threads, std::string& error);
    bool built() const { return graph_ != nullptr; }
    AVFilterContext* src() const { return src_; }
    AVFilterContext* sink() const { return sink_; }

private:
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* src_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

std::string errText(int err);
std::string rationalArg(AVRational r);
std::string layoutText(const AVChannelLayout& l);
// The range the scaler writes for a format when nothing else is asked.
AVColorRange naturalRange(AVPixelFormat f);
// Muxers that need one frame per tick.
bool isCfrMuxer(const AVOutputFormat* f);
// Muxers that keep no stream's start time: each stream plays from the first moment, so a stream
// that starts late is padded to start with the others (silence, the first picture held).
bool holdsNoStartTimes(const AVOutputFormat* f);

// The output frame rate of a video stream: -r, else the input's, as the encoder allows.
AVRational videoRate(const OutputOptions& o, const AVCodec* codec, AVFormatContext* input, AVStream* ist);
// The formats an encoder takes; MJPEG takes limited-range YUV only when told it may.
std::vector<AVPixelFormat> encoderFormats(const OutputOptions& o, const AVCodec* codec);
// The formats a picture of `source` may become for the encoder: those it takes, and of a source
// deeper than 8 bits only the 8-bit ones unless -pix_fmt asks for more (a profile writes 8 bits
// unless it says otherwise; the scaler dithers on the way down).
std::vector<AVPixelFormat> outputFormats(const OutputOptions& o, const AVCodec* codec, AVPixelFormat source);
// Bits per sample of a format's first component; 8 for an unknown one.
int bitDepth(AVPixelFormat f);
// Perceptual quantiser or hybrid log-gamma: a picture for high dynamic range displays.
bool isHdrTransfer(AVColorTransferCharacteristic trc);
// The filters that map an HDR picture onto BT.709 for an 8-bit output: to linear light, onto
// the BT.709 primaries, Möbius's curve (straight up to the highlights), and back to BT.709's
// transfer and matrix.
std::string toneMapChain();
// The encoder's format nearest the source's (for frames that go through B,G,R hooks).
AVPixelFormat nearestEncoderFormat(const OutputOptions& o, const AVCodec* codec, AVPixelFormat source);

} // namespace brindle::engine
