#include "FramePainter.h"

#include <QElapsedTimer>

namespace brindle::editing {

namespace {

// While the pictures lag far behind the sound (after a seek to a distant key frame), frames are
// decoded without being shown for at most this long per position event.
constexpr int64_t CatchUpBudgetMs = 12;

} // namespace

FramePainter::FramePainter(Bitmap& frame, QObject* parent) : QObject(parent), frame_(frame)
{
    catchUp_.setInterval(0);
    connect(&catchUp_, &QTimer::timeout, this, &FramePainter::catchUpStep);
    decoder_.setBitmapDepth(24);
    // A seek decodes up to a key frame's distance of large pictures: all the threads it can use.
    decoder_.setVideoThreads(0);
}

bool FramePainter::open(const std::string& path)
{
    close();
    if (decoder_.open(path) && decoder_.videoStreamCount() > 0)
        return true;
    decoder_.close();
    return false;
}

void FramePainter::close()
{
    catchUp_.stop();
    decoder_.close();
}

bool FramePainter::paintFor(int64_t us)
{
    const std::optional<int64_t> t = decoder_.currentTime();
    if (t && us - *t > 1000000) {
        // Far behind: catch up without painting, for a short while only.
        QElapsedTimer spent;
        spent.start();
        while (decoder_.decodeNextVideoFrame()) {
            const std::optional<int64_t> now = decoder_.currentTime();
            if (!now || us - *now <= 1000000 || spent.elapsed() >= CatchUpBudgetMs)
                break;
        }
        return false;
    }
    return (!t || *t < us) && decoder_.decodeNextVideoFrame() && decoder_.copyPicture(frame_);
}

void FramePainter::seek(int64_t us)
{
    catchUp_.stop();
    decoder_.seek(us, engine::SeekExact);
    target_ = us;
}

void FramePainter::catchUp() { catchUp_.start(); }

void FramePainter::catchUpStep()
{
    const engine::VideoStreamInfo v = decoder_.videoInfo();
    const int64_t frameUs = v.frameRateNum > 0 ? int64_t(1e6 * v.frameRateDen / v.frameRateNum) : 40000;
    const std::optional<int64_t> at = decoder_.currentTime();
    if (at && *at + frameUs > target_) {
        catchUp_.stop(); // there already (a position event painted it)
        return;
    }
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < CatchUpBudgetMs) {
        if (!decoder_.decodeNextVideoFrame()) {
            catchUp_.stop();
            return;
        }
        const std::optional<int64_t> t = decoder_.currentTime();
        if (!t || *t + frameUs > target_) {
            catchUp_.stop();
            if (decoder_.copyPicture(frame_))
                emit caughtUp();
            return;
        }
    }
}

} // namespace brindle::editing
