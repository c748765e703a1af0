#pragma once
// A DVD title as the editor's pictures: the preview adapter (MAA) registered with the engine and
// the probing decoder opened on its memory input.
#include <memory>

#include "FrameSource.h"
#include "TDVDItem.h"
#include "TitleReader.h"

namespace brindle::dvd {

// Used by one owner on the user-interface thread; the decoder reads on that thread too, and the
// adapter reads the disc itself, so nothing waits for another thread. The adapter stays
// registered until the decoder has closed its input.
class TitleFrameSource final : public editing::FrameSource {
public:
    // Opens the title's first part (from its start sector); check isOpen().
    explicit TitleFrameSource(const TDVDItem& task);
    ~TitleFrameSource() override;
    TitleFrameSource(const TitleFrameSource&) = delete;
    TitleFrameSource& operator=(const TitleFrameSource&) = delete;

    bool isOpen() const { return decoder_ && decoder_->isOpen(); }
    bool hasVideo() const override { return decoder_ && decoder_->hasVideo(); }
    bool seekTo(int64_t us) override { return decoder_ && decoder_->seekTo(us); }
    bool next() override { return decoder_ && decoder_->next(); }
    bool previous() override { return decoder_ && decoder_->previous(); }
    bool copyPicture(Bitmap& out) override { return decoder_ && decoder_->copyPicture(out); }
    std::optional<int64_t> position() const override { return decoder_ ? decoder_->position() : std::nullopt; }
    bool eof() const override { return !decoder_ || decoder_->eof(); }

    // The editor's source factory for DVD mode: nullptr when the title cannot be opened.
    static std::unique_ptr<editing::FrameSource> open(const TDVDItem& task);

private:
    std::unique_ptr<TitleReader> reader_;
    int id_ = -1;
    std::unique_ptr<editing::DecoderFrameSource> decoder_;
};

} // namespace brindle::dvd
