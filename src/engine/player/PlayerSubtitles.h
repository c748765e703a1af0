#pragma once
// The chosen subtitle stream of one playback: its decoder, which the reading thread feeds, and
// the subtitles it made, which the UI thread looks up by time.
#include "AvHolders.h"
#include "PlayerSubtitle.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace brindle::engine::player {

// The text of an ASS event line as the libraries give text subtitles ("ReadOrder,Layer,Style,
// Name,MarginL,MarginR,MarginV,Effect,Text"): its lines, without the styling codes.
std::vector<std::string> assTextLines(const std::string& event);

class SubtitleTrack {
public:
    // Opens the decoder of `stream` (nullptr: none, which also forgets what was there). The
    // canvas is the video's size, for picture subtitles that do not give one. `inputStart` is
    // the input's start time, subtracted from every time. Reading thread.
    bool open(const AVStream* stream, int canvasWidth, int canvasHeight, int64_t inputStart);
    int streamIndex() const { return index_; }
    // One packet of the stream; true when it made a subtitle shown at `clockUs`. Reading thread.
    bool decode(const AVPacket* pkt, int64_t clockUs);
    // A seek: what was decoded is dropped with what the decoder held. Reading thread.
    void flush();

    // The subtitle shown at `us`, or null. Any thread.
    std::shared_ptr<const PlayerSubtitle> at(int64_t us) const;

private:
    void store(std::shared_ptr<PlayerSubtitle> sub, bool openEnded, int64_t clockUs);
    void endOpen(int64_t us);

    CodecContextPtr ctx_;
    int index_ = -1;
    int canvasW_ = 0, canvasH_ = 0;
    int64_t inputStart_ = 0;

    mutable std::mutex m_;
    // By start time. A subtitle whose stream gave no end is shown until the next one starts.
    struct Entry {
        std::shared_ptr<const PlayerSubtitle> sub;
        bool openEnded = false;
    };
    std::deque<Entry> list_;
};

} // namespace brindle::engine::player
