#pragma once
// The pipeline of one conversion task: what the stages share and the queues between them.
//
//   demux (a thread per input, or one for a join) -> video decode -> video filter -> video encode
//   demux -> audio (decode, filter and encode on one thread)
//   demux (stream copy, bit-stream filters)
//   ... all of which feed the mux stage, on run()'s thread; a stream copy read by one demux
//   stage muxes on that stage's thread, run()'s.
//
// Setup (on run()'s thread, before any stage starts) fixes the streams, their routes and the
// read-only facts below; from then on each stage keeps its own state on its own thread and
// talks to the others only through its queues (and the mux clock, which holds the faster of
// two separately read inputs back). A failure anywhere records the first error and aborts
// every queue, which ends every stage.
#include "FilterGraph.h"
#include "MediaStages.h"
#include "Transcoder.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace brindle::engine {

constexpr AVRational kMicro{1, AV_TIME_BASE};

// A stream's encoder facts, handed by its encode stage to the mux stage before its packets.
struct StreamStart {
    CodecParametersPtr params;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1}; // {0,1}: not a video stream
    AVRational sampleAspect{0, 1};
    std::vector<std::pair<AVPacketSideDataType, std::vector<uint8_t>>> sideData;
};

struct MuxItem {
    enum Kind { Packet, Start, End };
    Kind kind = Packet;
    int stream = -1;
    PacketPtr pkt;
    std::unique_ptr<StreamStart> start;
};
using MuxQueue = BoundedQueue<MuxItem>;

// A filtered video frame and the output facts it was made for.
struct VideoItem {
    FramePtr frame;
    VideoSetup setup;
};
using VideoQueue = BoundedQueue<VideoItem>;

// One output stream: fixed by setup, then read-only except through its queues.
struct OutStream {
    int index = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool copy = false;
    int file = 0; // input it comes from (the first part when joining)
    AVStream* ist = nullptr;
    AVStream* st = nullptr; // written by setup, then by the mux stage only
    const AVCodec* codec = nullptr; // encoder
    // Handed over to the stage that uses them when the threads start.
    std::unique_ptr<StreamDecoder> decoder;
    BsfPtr bsf; // stream copy: annex B for containers that want it
    std::unique_ptr<PacketQueue> packets; // demux -> decode
    std::unique_ptr<FrameQueue> decoded; // video decode -> filter (none when filtered on the decoder's thread)
    bool filterOnDecoder = false;
    std::unique_ptr<VideoQueue> filtered; // video filter -> encode
};

// End times of what reached the muxer, per stream, so that inputs read on their own threads
// stay within a few seconds of each other (or the muxer would buffer the faster one).
class MuxClock {
public:
    void reset(size_t streams);
    void note(int stream, int64_t endUs);
    void end(int stream);
    // Blocks while the streams in `mine` are more than `leadUs` ahead of all others.
    // false once aborted.
    bool waitUntilNotAhead(const std::vector<int>& mine, int64_t leadUs);
    void abort();

private:
    bool ahead(const std::vector<int>& mine, int64_t leadUs) const;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<int64_t> muxedUs_; // INT64_MIN: nothing yet; INT64_MAX: ended
    int waiters_ = 0;
    bool aborted_ = false;
};

class Pipeline {
public:
    Pipeline(TranscodeJob& job, RunControl& control, ThreadRegistry& threads);
    ~Pipeline();

    TranscodeResult run(std::string& error);
    void abort(); // any thread

    // ---- shared with the stages (read-only once the stages run) ----
    TranscodeJob& job;
    RunControl& control;
    ThreadRegistry& threads;
    const OutputOptions& opt() const { return job.options; }
    const AVOutputFormat* ofmt = nullptr;
    AVFormatContext* oc = nullptr; // the mux stage's once the stages run
    std::vector<std::unique_ptr<OutStream>> streams;
    std::vector<std::vector<std::vector<OutStream*>>> routes; // [file][input stream] -> outputs
    std::vector<int64_t> offsetUs; // added to each file's time stamps (not for joins)
    int64_t totalUs = 0;
    int demuxThreads = 0;
    // The mux writes faster than the stages encode: it wakes for a few packets at a time, and at
    // once for a stream's start or end (which a demuxer held by the mux clock may wait on).
    MuxQueue mux{96, 8, [](const MuxItem& m) { return m.kind != MuxItem::Packet; }};
    // Set while the mux stage runs on the thread that reads (runMuxWith): items go straight to it.
    std::function<bool(MuxItem&&)> muxHere;
    bool toMux(MuxItem&& m) { return muxHere ? muxHere(std::move(m)) : mux.push(std::move(m)); }
    MuxClock clock;

    void fail(const std::string& msg);
    bool failed() const { return failed_.load(); }
    bool aborted() const { return aborted_.load(); }
    bool stopping() const { return failed_.load() || aborted_.load(); }
    std::string streamName(const OutStream& s) const;

private:
    bool setup(std::string& err);
    bool selectStreams(std::vector<std::pair<int, AVStream*>>& chosen, std::string& err);
    bool setupCopy(OutStream& s, std::string& err);
    bool setupDecode(OutStream& s, std::string& err);
    bool setupJoinRoutes(std::string& err);
    bool filtersTouchNoPixels(const OutStream& s) const;
    bool copyChapters(std::string& err);
    void launch(const char* name, std::function<void()> fn);
    void abortQueues();
    void removeOutput();

    bool putInPlace(std::string& err);

    std::string writePath_; // the temporary name written, when one is
    int partLock_ = -1; // held on it while this task writes it
    std::vector<std::thread> workers_;
    std::mutex errorMutex_;
    std::string error_;
    std::atomic<bool> failed_{false}, aborted_{false}, setupDone_{false};
};

// Stage entry points, each run on a thread of its own (the mux on run()'s thread).
void runDemux(Pipeline& p, std::vector<int> files);
// The decode stages take the stream's decoder over as they start.
void runVideoDecode(Pipeline& p, OutStream& s);
void runVideoFilter(Pipeline& p, OutStream& s);
// Both on one thread, for frames the filters only pass through.
void runVideoDecodeAndFilter(Pipeline& p, OutStream& s);
void runVideoEncode(Pipeline& p, OutStream& s);
void runAudio(Pipeline& p, OutStream& s);
void runMux(Pipeline& p);
// The mux stage on this thread, fed by `feed` (a demux stage) through Pipeline::toMux.
void runMuxWith(Pipeline& p, const std::function<void()>& feed);

// Helpers of the encode stages (EncodeCommon.cpp).
// Opens the encoder and sends its facts to the mux stage; false after reporting a failure.
using StreamSideData = std::vector<std::pair<AVPacketSideDataType, std::vector<uint8_t>>>;
// `extra`: stream side data the output carries besides the encoder's own.
bool openEncoder(Pipeline& p, OutStream& s, AVCodecContext* enc, AVDictionary** dict, AVRational frameRate,
                 StreamSideData extra = {});
// Sends every packet the encoder has to the mux stage; false once that fails or is aborted.
// `stats` (when given) collects what a first pass's encoder writes for the second.
bool drainEncoder(Pipeline& p, OutStream& s, AVCodecContext* enc, AVPacket* scratch, std::string* stats = nullptr);
void applyCommonEncoderOptions(const Pipeline& p, AVCodecContext* enc, std::optional<int> strict);

} // namespace brindle::engine
