#pragma once
// One subtitle as the player hands it to the window: a picture subtitle (a DVD's subpictures)
// as pieces on the video's canvas, or a text subtitle as plain lines. Immutable once made, so
// that the window may keep it while the player makes the next.
#include <cstdint>
#include <string>
#include <vector>

namespace brindle::engine {

struct PlayerSubtitle {
    int64_t startUs = 0, endUs = 0; // shown from start up to (not including) end

    // Picture subtitles: pieces placed on a canvasWidth x canvasHeight picture (the video's
    // size), stretched with it wherever the video is shown.
    struct Piece {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint8_t> rgba; // width * height * 4 bytes, R,G,B,A, not premultiplied
    };
    int canvasWidth = 0, canvasHeight = 0;
    std::vector<Piece> pieces;

    // Text subtitles: UTF-8 lines, styling codes removed.
    std::vector<std::string> lines;

    bool covers(int64_t us) const { return us >= startUs && us < endUs; }
};

} // namespace brindle::engine
