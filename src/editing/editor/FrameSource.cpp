/*
 * Adapts the probing decoder to the editor's frame interface. The constructor opens the source and
 * derives one picture's length, which seekTo uses to judge when it has landed. Without an open
 * video stream, seeking and stepping return false.
 */
#include "FrameSource.h"

namespace brindle::editing {

DecoderFrameSource::DecoderFrameSource(const std::string& name)
{
    if (!decoder_.open(name))
        return;
    decoder_.setBitmapDepth(24);
    const engine::VideoStreamInfo v = decoder_.videoInfo();
    // A rate of 25/1 gives 40000 us; without a positive rate the default length stays.
    if (v.frameRateNum > 0 && v.frameRateDen > 0)
        frameTime_ = static_cast<int64_t>(1000000.0 * v.frameRateDen / v.frameRateNum);
}

bool DecoderFrameSource::hasVideo() const { return decoder_.isOpen() && decoder_.firstVideoStream() >= 0; }

bool DecoderFrameSource::seekTo(int64_t us)
{
    if (!hasVideo())
        return false;
    // The key frame before the time, then forward to the picture that covers it: the index
    // alone would land a whole group of pictures away.
    if (!decoder_.seek(us, engine::SeekBackward) && !decoder_.seek(0, engine::SeekBackward))
        return false;
    bool any = false;
    for (int steps = 0; steps < 1000; ++steps) {
        if (!decoder_.decodeNextVideoFrame())
            return any;
        any = true;
        const std::optional<int64_t> t = decoder_.currentTime();
        // Half a picture of slack accepts a slightly early time: at 40000 us, a picture at 980000
        // satisfies a target of 1000000.
        if (t && *t + frameTime_ / 2 >= us)
            return true;
    }
    return any;
}

bool DecoderFrameSource::next() { return hasVideo() && decoder_.decodeNextVideoFrame(); }

bool DecoderFrameSource::previous() { return hasVideo() && decoder_.previousFrame(); }

bool DecoderFrameSource::copyPicture(Bitmap& out) { return decoder_.copyPicture(out); }

std::optional<int64_t> DecoderFrameSource::position() const { return decoder_.currentTime(); }

bool DecoderFrameSource::eof() const { return decoder_.eof(); }

} // namespace brindle::editing
