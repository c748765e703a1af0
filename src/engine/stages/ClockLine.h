#pragma once
// Keeps an input's time line going where its clock restarts or jumps, as recordings joined end
// to end and DVD program chains do. Only formats whose time stamps may be discontinuous
// (AVFMT_TS_DISCONT: MPEG-TS, MPEG-PS) are touched; for any other input apply() does nothing.
//
// A packet of a picture or sound stream whose decode time lies more than kJumpUs from where that
// stream was due, or more than kBackUs behind where it stood, shifts itself and every later
// packet of the input, of all its streams, by the difference: the stream goes on where it was
// due, and the others, whose clocks jumped alike, stay in step with it. A stream's first packet
// is measured against the input's last one. Used on one thread (the one reading the input).
#include <cstdint>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace brindle::engine {

class ClockLine {
public:
    static constexpr int64_t kJumpUs = 10 * int64_t(AV_TIME_BASE);
    static constexpr int64_t kBackUs = AV_TIME_BASE / 10;

    explicit ClockLine(const AVFormatContext* ctx);
    bool active() const { return !streams_.empty(); }
    // Moves the packet's times by the shift so far (and any jump it makes); stream time base.
    void apply(AVPacket* pkt);
    int64_t shiftUs() const { return shiftUs_; }

private:
    struct Stream {
        AVRational timeBase{1, 1};
        bool kept = false; // a picture or sound stream
        int64_t nextUs = AV_NOPTS_VALUE; // where its next packet is due
        int64_t lastUs = AV_NOPTS_VALUE; // its last decode time
    };
    std::vector<Stream> streams_;
    int64_t shiftUs_ = 0;
    int64_t lastUs_ = AV_NOPTS_VALUE; // the input's last decode time
};

} // namespace brindle::engine
