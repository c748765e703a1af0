/*
 * Feeds a looping video clip to the frame effects one picture at a time: next() drops a picture,
 * has decode() fetch the following one, starting over when decoding fails, and hands it out at the
 * size asked for.
 */
#include "OldFilmOverlay.h"

#include "ProgramFolder.h"

namespace brindle::editing {

std::string oldFilmPath() { return programFile("Data/oldfilm.dat"); }

bool OldFilmOverlay::open(const std::string& path)
{
    error_.clear();
    if (!decoder_.open(path)) {
        error_ = decoder_.lastError();
        return false;
    }
    // A file can open and still hold no video; closing it keeps isOpen() false, which next()
    // tests.
    if (decoder_.firstVideoStream() < 0) {
        decoder_.close();
        error_ = "no picture in " + path;
        return false;
    }
    decoder_.setBitmapDepth(24);
    return true;
}

void OldFilmOverlay::rewind()
{
    if (decoder_.isOpen())
        decoder_.seek(0, engine::SeekBackward);
}

bool OldFilmOverlay::decode()
{
    // Two rewinds without a picture mean the clip gives none: give up rather than spin.
    for (int rewinds = 0; rewinds < 2; ++rewinds) {
        if (decoder_.decodeNextVideoFrame())
            return true;
        rewind();
    }
    return false;
}

bool OldFilmOverlay::next(int width, int height, Bitmap& out)
{
    if (!decoder_.isOpen() || width <= 0 || height <= 0)
        return false;
    // A failure here can simply be the clip's end, which decode() then handles by rewinding.
    decoder_.decodeNextVideoFrame(); // the look moves two overlay pictures per frame
    if (!decode() || !decoder_.copyPicture(picture_))
        return false;
    if (picture_.width == width && picture_.height == height && picture_.depth == 24)
        out = picture_;
    else
        resizeBilinear(picture_, width, height, out);
    return true;
}

} // namespace brindle::editing
