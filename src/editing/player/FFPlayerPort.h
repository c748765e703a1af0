#pragma once
// The player component as the player window's controller sees it. The component's events are
// posted to the controller's thread (the user-interface thread); the sound thread's time goes
// through the controller's postAudioTime().
//
// Owned next to the player it borrows (PlayerFeature); user-interface thread only. connect()
// must come before the first open(), and the player must be destroyed (its threads joined)
// before the controller goes.
#include "FFPlayer.h"
#include "PlayerController.h"

namespace brindle::editing {

class FFPlayerPort final : public PlaybackPort {
public:
    explicit FFPlayerPort(engine::TFFPlayer& player) : p_(player) {}

    void connect(PlayerController& controller);

    bool open(const std::string& name) override { return p_.open(name); }
    void stop(bool wait) override { p_.stop(wait); }
    void pause() override { p_.pause(); }
    void resume() override { p_.resume(); }
    bool paused() const override { return p_.state() == engine::psPause; }
    bool pausedOrClosed() const override { return p_.pausedOrClosed(); }
    void seek(int64_t us, int flags, bool wait) override { p_.seek(us, flags, wait); }
    bool selectAudioStream(int index) override { return p_.selectAudioStream(index); }
    bool selectSubtitleStream(int index) override { return p_.selectSubtitleStream(index); }
    bool selectSubpictureTrack(int track) override { return p_.selectSubpictureTrack(track); }
    std::shared_ptr<const engine::PlayerSubtitle> subtitleAt(int64_t us) const override { return p_.subtitleAt(us); }
    void setVideo(bool disableVideo, bool disableDisplay, bool audioHook) override;
    void setStartTime(int64_t us) override { p_.StartTime = us; }
    void repositionVideo(int w, int h) override { p_.repositionVideo(w, h); }
    void setVolume(int volume) override { p_.setAudioVolume(volume); }
    int volume() const override { return p_.audioVolume(); }
    void setMute(bool mute) override { p_.setMute(mute); }
    bool takeFrame(Bitmap& out, FramePlace& picture) override;

private:
    engine::TFFPlayer& p_;
};

} // namespace brindle::editing
