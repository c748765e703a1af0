#pragma once
#include "Bitmap.h"
#include "CancelToken.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brindle::engine {

struct InputSpec;

enum class StreamKind { None, Video, Audio, Subtitle, Data, Attachment, Unknown };

// Facts of one video stream. The defaults are what a missing stream reads as.
struct VideoStreamInfo {
    int index = -1;
    std::string codecName; // "h264", "mpeg4"
    int width = -1;
    int height = -1;
    int frameRateNum = 0; // average frame rate, 0/1 when unknown
    int frameRateDen = 1;
    double displayAspect = -1; // width / height corrected by the sample aspect ratio
    int64_t bitRate = -1; // bits per second; 0 when the file does not say
    int64_t duration = -1; // microseconds; -1 when unknown
    std::string hdr; // "PQ" or "HLG" for a picture made for high dynamic range displays, else ""
    bool attachedPicture = false; // a cover picture, which conversions leave out
};

struct AudioStreamInfo {
    int index = -1;
    std::string codecName; // "aac", "mp3"
    int sampleRate = -1;
    int channels = -1;
    int64_t bitRate = -1; // bits per second; 0 when the file does not say
};

// Flags of TFFDecoder::seek.
enum SeekFlags : int {
    SeekBackward = 1, // land on the key frame at or before the time (default: at or after)
    SeekAny = 2, // any frame, not only key frames
    // Toward the picture of the time: from the key frame at or before it, the pictures before
    // it that no later one refers to are skipped, and when that key frame is in the stretch the
    // decoder is in and the picture is still ahead, decoding goes on from where it stands. The
    // pictures decoded on the way still come out (so a caller can stop between them), the one
    // whose time span holds the time among them.
    SeekExact = 4,
};

// Sizes written the way the information text shows them: "%d Byte", "%.2f KB", "%.2f MB", "%.2f GB".
std::string fileSizeText(int64_t bytes);
// "%.2d:%.2d:%.2d.%.3d" of microseconds rounded to the millisecond; "N/A" when negative.
std::string durationText(int64_t microseconds);

// The probing decoder: opens one input (a file, "memory:%d:%s", or any name with a forced input
// format), answers questions about its streams, and decodes and hands out pictures.
//
// Times are microseconds from the start of the file (the container's start time subtracted), so
// 0 is the first frame whatever the container's clock says.
//
// The information text (informationText()) has CR LF line ends and these lines, in order:
//   "Format: <demuxer names>"
//   "File Size: <fileSizeText>"            ("N/A" when the input cannot tell)
//   "  Duration: <durationText>, start: <s.micro>, bitrate: <n> kb/s"  (or "N/A" parts)
//   container metadata, "    <key padded to 16>: <value>"
//   per stream: "  Stream #<n>[(<lang>)][[0x<id>]], <tb num>/<tb den>: <Kind>: <details>[ (default)...]"
//   followed by that stream's metadata lines "    <key padded to 16>: <value>".
// The language comes right after the stream number and before the id, so a reader finds "(" right
// after the number; "und" is left out. Kind is "Video", "Audio", "Subtitle", "Data" or
// "Attachment". Audio details are "codec, rate Hz, layout, sample format[, n kb/s]". Metadata
// values are kept on one line, and "Stream #" inside them is written "Stream#" so that no value
// can pose as a stream of its own.
//
// Not thread-safe: one owner uses an instance from one thread at a time.
class TFFDecoder {
public:
    TFFDecoder();
    ~TFFDecoder();
    TFFDecoder(const TFFDecoder&) = delete;
    TFFDecoder& operator=(const TFFDecoder&) = delete;

    // Closes what was open, then opens and probes `name`. False with lastError() on failure.
    bool open(const std::string& name, const std::string& forcedFormat = {});
    // Bounds of open(): how long it may take and how many bytes it may read (0 = unbounded).
    // A source that needs more (a stalled pipe, a huge stretch of nothing) is refused with a
    // message that says which bound it reached. By default 20 s and 64 MB.
    void setProbeLimits(int64_t milliseconds, int64_t bytes);
    // Breaks a blocking open, seek or decode once cancelled. Set before open().
    void setCancelToken(CancelToken::Ptr token);
    // Threads of the video decoder opened next; 0: as many as the decoder likes. By default a
    // few, which is quick to start for a probe that decodes a picture or two.
    void setVideoThreads(int count);
    void close();
    bool isOpen() const;
    const std::string& lastError() const;

    int streamCount() const;
    int videoStreamCount() const;
    int audioStreamCount() const;
    int subtitleStreamCount() const;
    int firstVideoStream() const; // -1 when none
    int firstAudioStream() const;
    int firstSubtitleStream() const;
    int defaultVideoStream() const; // the stream a player would pick; -1 when none
    int defaultAudioStream() const;
    StreamKind streamType(int index) const; // None for an index out of range
    bool isVideoStream(int index) const { return streamType(index) == StreamKind::Video; }
    bool isAudioStream(int index) const { return streamType(index) == StreamKind::Audio; }
    bool isSubtitleStream(int index) const { return streamType(index) == StreamKind::Subtitle; }

    // Microseconds; 0 when unknown. Measured from the packets where the header states none; the
    // length a WAV or AVI header states where the file holds less (it was cut short).
    int64_t duration() const;
    int64_t bitRate() const; // overall, bits per second; 0 when unknown
    int64_t fileSize() const; // bytes; -1 when unknown
    // index -1: the default stream. An index that is not a stream of that kind gives the defaults.
    VideoStreamInfo videoInfo(int index = -1) const;
    AudioStreamInfo audioInfo(int index = -1) const;
    const std::string& informationText() const;

    // Seeks through the container's index (no scan). Clears the current frame.
    bool seek(int64_t microseconds, int flags = 0);
    // Decodes the next picture of the default video stream; false at the end or without video.
    bool decodeNextVideoFrame();
    // Decodes the next frame of the default video or default audio stream, whichever comes first.
    bool decodeNextFrame();
    int lastFrameStream() const; // stream of the last decoded frame, -1 when none
    // Makes the picture just before the current one current (or, right after a seek, the last
    // picture before the time sought). False at the first picture.
    bool previousFrame();
    // Time of the last decoded frame; none right after opening or seeking.
    std::optional<int64_t> currentTime() const;
    bool eof() const;

    // Depth of the bitmaps copyPicture gives: 24 (B,G,R) or 32 (B,G,R,A). Others are refused.
    bool setBitmapDepth(int depth);
    int bitmapDepth() const;
    // Copies the current picture (last decoded video frame) into `out`; false when there is none.
    bool copyPicture(Bitmap& out);

private:
    bool settleLength(const InputSpec& spec);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace brindle::engine
