/*
 * Connects the player's callbacks to the controller and carries video settings and pictures
 * across. The event callbacks call the controller directly because the poster queues them; the
 * audio hook uses postAudioTime(), which does its own queueing.
 */
#include "FFPlayerPort.h"

#include <QMetaObject>

namespace brindle::editing {

void FFPlayerPort::connect(PlayerController& controller)
{
    PlayerController* c = &controller;
    // Queued calls to a controller that has gone are dropped by Qt; the player itself goes first.
    p_.setEventPoster(
        [c](std::function<void()> f) { QMetaObject::invokeMethod(c, std::move(f), Qt::QueuedConnection); });
    p_.OnFileOpen = [c](const engine::PlayerFileInfo&) { c->fileOpened(); };
    p_.OnPosition = [c](int64_t us) { c->position(us); };
    p_.OnVideoFrame = [c] { c->videoFrame(); };
    p_.OnStop = [c](const engine::PlayerStopInfo& info) {
        // Only a natural end counts: play() stops the player before reopening, and reporting that
        // stop would bring back the play button.
        if (info.reason == engine::PlayEnd::Ended)
            c->ended();
    };
    p_.OnAudioHook = [c](int64_t pts, const int16_t*, int, int) { c->postAudioTime(pts); };
}

void FFPlayerPort::setVideo(bool disableVideo, bool disableDisplay, bool audioHook)
{
    p_.DisableVideo = disableVideo;
    p_.DisableDisplay = disableDisplay;
    p_.AudioHook = audioHook;
}

bool FFPlayerPort::takeFrame(Bitmap& out, FramePlace& picture)
{
    engine::TFFPlayer::PictureRect r;
    // Without a picture to take, `picture` keeps its previous value.
    if (!p_.takeFrame(out, nullptr, &r))
        return false;
    picture = {r.x, r.y, r.width, r.height};
    return true;
}

} // namespace brindle::editing
