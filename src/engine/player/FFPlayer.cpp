#include "FFPlayer.h"

#include "AudioOutput.h"

namespace brindle::engine {

struct TFFPlayer::Impl {
    MakeOutput makeOutput;
    EventPoster poster;
    PlayerFileInfo info;
    std::string lastError;
    int volume = 128;
    bool mute = false;
};

TFFPlayer::TFFPlayer() : TFFPlayer(MakeOutput(&audio::makeDefaultAudioOutput)) {}
TFFPlayer::TFFPlayer(MakeOutput makeOutput) : d(std::make_shared<Impl>()) { d->makeOutput = std::move(makeOutput); }
TFFPlayer::~TFFPlayer() = default;
void TFFPlayer::setEventPoster(EventPoster poster) { d->poster = std::move(poster); }
bool TFFPlayer::open(const std::string&)
{
    d->lastError = "not built yet";
    return false;
}
void TFFPlayer::pause() {}
void TFFPlayer::resume() {}
void TFFPlayer::seek(int64_t, int, bool) {}
void TFFPlayer::stop(bool) {}
void TFFPlayer::close() {}
bool TFFPlayer::selectAudioStream(int) { return false; }
bool TFFPlayer::selectSubtitleStream(int) { return false; }
void TFFPlayer::setAudioVolume(int volume) { d->volume = volume < 0 ? 0 : volume > 128 ? 128 : volume; }
int TFFPlayer::audioVolume() const { return d->volume; }
void TFFPlayer::setMute(bool mute) { d->mute = mute; }
bool TFFPlayer::mute() const { return d->mute; }
void TFFPlayer::setDisplaySize(int, int) {}
bool TFFPlayer::takeFrame(Bitmap&, int64_t*) { return false; }
TPlayState TFFPlayer::state() const { return psClosed; }
bool TFFPlayer::pausedOrClosed() const { return true; }
int64_t TFFPlayer::position() const { return 0; }
int64_t TFFPlayer::duration() const { return 0; }
const PlayerFileInfo& TFFPlayer::fileInfo() const { return d->info; }
bool TFFPlayer::busy() const { return false; }
const std::string& TFFPlayer::lastError() const { return d->lastError; }

} // namespace brindle::engine
