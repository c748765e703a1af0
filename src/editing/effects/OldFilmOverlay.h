#pragma once
#include "FFDecoder.h"
#include "FrameEffects.h"

#include <string>

namespace brindle::editing {

// "Data/oldfilm.dat" in the program folder: the clip the old-film look multiplies frames with.
std::string oldFilmPath();

// The overlay clip played in a loop through its own probing decoder. Each user of the old-film
// look (the editor, every conversion) owns one, so no two threads ever share a decoder.
class OldFilmOverlay : public OverlaySource {
public:
    // Opens the clip; false with lastError() when it cannot be opened or has no picture.
    bool open(const std::string& path = oldFilmPath());
    bool isOpen() const { return decoder_.isOpen(); }
    const std::string& lastError() const { return error_; }
    // Back to the clip's first picture.
    void rewind();
    // Skips one picture, takes the next (from the start again when the clip has ended) and
    // resizes it to width x height.
    bool next(int width, int height, Bitmap& out) override;

private:
    bool decode();

    engine::TFFDecoder decoder_;
    Bitmap picture_;
    std::string error_;
};

} // namespace brindle::editing
