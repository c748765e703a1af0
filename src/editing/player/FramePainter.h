#pragma once
// The frame painter for a file with video: a decoder of its own, on the user-interface thread,
// that paints a file's pictures in step with the position events of the player, which plays
// only the sound and keeps the clock. After a seek it decodes on toward the time sought in short
// slices on a zero timer, paused or not, and paints that picture once it has it.
//
// Owned by the player window's controller; user-interface thread only. It owns its decoder and
// its timer, and paints into the bitmap it is given, which its owner keeps and must outlive it.
#include "Bitmap.h"
#include "FFDecoder.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <string>

namespace brindle::editing {

class FramePainter : public QObject {
    Q_OBJECT
public:
    explicit FramePainter(Bitmap& frame, QObject* parent = nullptr);

    // True when the file opened and has video to paint; otherwise the painter stays closed.
    bool open(const std::string& path);
    void close();

    // A position event at `us`: paints the next picture once the clock has passed the one
    // painted; far behind, it catches up without painting, for a few milliseconds only. True
    // when a picture was painted into the frame.
    bool paintFor(int64_t us);
    // A seek of the seek bar: the decoder seeks to the picture of `us` exactly.
    void seek(int64_t us);
    // Decodes on toward the time of the last seek in slices, and raises caughtUp() with its
    // picture painted.
    void catchUp();
    void stopCatchingUp() { catchUp_.stop(); }
    bool catchingUp() const { return catchUp_.isActive(); }
    int64_t target() const { return target_; }

signals:
    void caughtUp();

private:
    void catchUpStep();

    Bitmap& frame_;
    engine::TFFDecoder decoder_;
    QTimer catchUp_;
    int64_t target_ = 0;
};

} // namespace brindle::editing
