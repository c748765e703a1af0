#pragma once
// Where the editor's previews get their pictures. Files are read by the engine's probing decoder;
// another source (a DVD title served through a memory input) plugs in through the same interface.
#include "Bitmap.h"
#include "FFDecoder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brindle::editing {

// One opened source. Used by one owner on the user-interface thread.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual bool hasVideo() const = 0;
    // Makes the first picture at or after `us` current (the last one when `us` is past the end).
    virtual bool seekTo(int64_t us) = 0;
    // Makes the next picture current; false at the end.
    virtual bool next() = 0;
    // Makes the picture before the current one current; false at the first.
    virtual bool previous() = 0;
    virtual bool copyPicture(Bitmap& out) = 0;
    // Time of the current picture.
    virtual std::optional<int64_t> position() const = 0;
    virtual bool eof() const = 0;
};

// A source the probing decoder opens by name (a file, or "memory:%d:%s").
class DecoderFrameSource : public FrameSource {
public:
    // Opens `name`; check isOpen().
    explicit DecoderFrameSource(const std::string& name);
    bool isOpen() const { return decoder_.isOpen(); }
    bool hasVideo() const override;
    bool seekTo(int64_t us) override;
    bool next() override;
    bool previous() override;
    bool copyPicture(Bitmap& out) override;
    std::optional<int64_t> position() const override;
    bool eof() const override;

private:
    engine::TFFDecoder decoder_;
    int64_t frameTime_ = 40000; // one picture's length, for landing on a time
};

} // namespace brindle::editing
