// The player's calls (on the UI thread) and the events its playbacks raise through it.
#include "PlayerSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace brindle::engine {

using std::chrono::milliseconds;

// Set at the start of each playback's main thread to the `Impl` it plays for; on a thread that
// never sets it, it stays null. The destructor compares it with its own `Impl` to tell whether it
// runs inside one of that player's events.
thread_local const void* player::tPlayerOfThread = nullptr;

// Merges bursts: while an event of this kind is still queued, further calls do nothing, so a slow
// receiver finds one event waiting, not a backlog.
template <typename F>
void Session::postOnce(std::atomic<bool> Session::*pending, F raise)
{
    if ((this->*pending).exchange(true))
        return;
    const uint64_t sid = id;
    // A weak pointer, so a queued event does not keep an ended playback alive. The id check then
    // drops events of a playback that has been stopped or replaced.
    std::weak_ptr<Session> weak = weak_from_this();
    impl->post([sid, weak, pending, raise](TFFPlayer::Impl& p) {
        auto s = weak.lock();
        if (!s || p.currentId != sid)
            return;
        (s.get()->*pending) = false;
        // Raised after the flag is cleared, so something new that arrives while the handler runs
        // can queue another event.
        raise(*p.self, *s);
    });
}

void Session::postFrame()
{
    // A window that takes its pictures at position events gets one as each picture is due.
    if (disableDisplay)
        postPosition();
    else
        postOnce(&Session::framePosted, [](TFFPlayer& player, Session&) {
            if (player.OnVideoFrame)
                player.OnVideoFrame();
        });
}

void Session::postPosition()
{
    // The clock is read when the event is delivered, not when it was queued, so a merged or late
    // event still carries the present position.
    postOnce(&Session::positionPosted, [](TFFPlayer& player, Session& s) {
        if (player.OnPosition)
            player.OnPosition(s.clock.now());
    });
}

void Session::runTicker()
{
    int64_t last = kNoTarget;
    while (!cancelled()) {
        {
            // The wait has no predicate: any notification ends it early, and an event may then
            // come sooner than `positionMs`. The lock ends with the block, so posting happens
            // without `m` held.
            std::unique_lock lock(m);
            cv.wait_for(lock, milliseconds(positionMs));
        }
        if (cancelled())
            break;
        const int64_t now = clock.now();
        // A clock that stands still, as in a pause, raises no repeated events.
        if (now == last)
            continue;
        last = now;
        postPosition();
    }
}

TFFPlayer::TFFPlayer() : TFFPlayer(MakeOutput(&audio::makeDefaultAudioOutput)) {}

TFFPlayer::TFFPlayer(MakeOutput makeOutput) : d(std::make_shared<Impl>())
{
    d->self = this;
    d->makeOutput = std::move(makeOutput);
}

TFFPlayer::~TFFPlayer()
{
    // From an event raised on a playback's thread (no poster) that thread would have to join
    // itself, and would then go on in freed state: refused outright, in every build.
    if (tPlayerOfThread == d.get()) {
        std::fputs("TFFPlayer destroyed on one of its own threads (inside one of its events)\n", stderr);
        std::abort();
    }
    // Every session's token is a child of the root, so this also cancels playbacks that were
    // replaced but have not finished. The joins come last, once all of them have been told to end.
    d->root->cancel();
    d->current.reset();
    d->currentId = 0;
    d->lastOpenedId = 0;
    d->joinAll();
}

void TFFPlayer::setEventPoster(EventPoster poster) { d->poster = std::move(poster); }

bool TFFPlayer::open(const std::string& name)
{
    d->reap();
    // Comes before the checks below, so a failed open ends the previous playback too. It does not
    // wait: the old thread may still be winding down while the new one starts.
    stop(false);
    std::error_code ec;
    if (name.empty()) {
        d->lastError = "No input";
        return false;
    }
    // Memory inputs have no file to look for. With `ec` a file system error does not throw but
    // counts as not found.
    if (name.rfind("memory:", 0) != 0 && !std::filesystem::exists(name, ec)) {
        d->lastError = "File not found: " + name;
        return false;
    }
    auto s = std::make_shared<Session>();
    s->id = ++d->nextId;
    s->impl = d.get();
    s->token = CancelToken::child(d->root);
    s->name = name;
    s->disableVideo = DisableVideo;
    s->disableDisplay = DisableDisplay;
    s->audioHook = AudioHook;
    s->onAudioHook = OnAudioHook;
    s->startTime = std::max<int64_t>(StartTime, 0);
    // At least 1 ms, so that an interval of 0 or less cannot turn the ticker into a busy loop.
    s->positionMs = std::max(PositionIntervalMs, 1);
    s->makeOutput = d->makeOutput;
    s->volume = d->volume;
    s->mute = d->mute;
    s->displayW = d->displayW;
    s->displayH = d->displayH;
    Session* raw = s.get();
    // Captures the raw pointer: the session holds `cancelWake`, so a shared pointer in it would be
    // a cycle that keeps the session alive for good.
    s->cancelWake = s->token->onCancel([raw] { raw->wakeAll(); });
    d->info = PlayerFileInfo();
    d->lastError.clear();
    d->current = s;
    d->sessions.push_back(s);
    // Set before the thread starts, or the first events of the new playback could be dropped as
    // belonging to another one.
    d->currentId = s->id;
    d->lastOpenedId = s->id;
    s->main = std::thread([raw] {
        tPlayerOfThread = raw->impl;
        raw->run();
    });
    return true;
}

void TFFPlayer::pause()
{
    auto& s = d->current;
    if (!s)
        return;
    std::lock_guard lock(s->pauseM);
    s->paused = true;
    // Only a playing session changes state; in any other state the pause is just remembered in
    // `paused`.
    if (s->state == psPlay)
        s->state = psPause;
    if (s->outputReady)
        s->output->pause(true);
    s->clock.setPaused(true);
}

void TFFPlayer::resume()
{
    auto& s = d->current;
    if (!s)
        return;
    bool behind = false;
    {
        // Pictures decoded ahead for a seek that no exact seek followed: back to the clock.
        std::lock_guard lock(s->m);
        behind = s->prerolled && !s->seekPending;
    }
    // Requested while the clock is still paused, so the target is the position where playback
    // stood.
    if (behind)
        s->requestSeek(s->clock.now(), PlaySeekAnyFrame, true);
    {
        std::lock_guard lock(s->pauseM);
        s->paused = false;
        if (s->state == psPause)
            s->state = psPlay;
        s->clock.setPaused(false);
    }
    s->wakeAll(); // the sound thread starts the output again
}

void TFFPlayer::seek(int64_t positionUs, int flags, bool wait)
{
    // A copy of the pointer, not a reference, keeps the session alive during the wait below.
    auto s = d->current;
    if (!s || s->state == psEnd || s->state == psClosed)
        return;
    const int expect = s->requestSeek(positionUs, flags, false);
    if (!wait)
        return;
    std::unique_lock lock(s->m);
    // Serials grow, so a later seek also satisfies the wait: expecting 5, a finished 6 will do.
    // After one second it gives up without telling the caller.
    s->cv.wait_for(lock, milliseconds(1000),
                   [&] { return s->seekDoneSerial >= expect || s->cancelled() || s->finished; });
}

void TFFPlayer::stop(bool wait)
{
    // Moving leaves `current` empty and the id goes to 0, so events already queued are dropped
    // before the cancel begins.
    std::shared_ptr<Session> s = std::move(d->current);
    d->currentId = 0;
    if (!s)
        return;
    s->token->cancel();
    // A thread cannot join itself, so a stop from an event on the playback's own thread returns
    // without waiting. The session then stays in `sessions` until it is reaped or joined.
    if (wait && s->main.joinable() && s->main.get_id() != std::this_thread::get_id()) {
        s->main.join();
        d->reap();
    }
}

void TFFPlayer::close()
{
    stop(false);
    // What sets this apart from a plain stop, which leaves the file's information readable.
    d->info = PlayerFileInfo();
}

bool TFFPlayer::selectAudioStream(int index)
{
    auto s = d->current;
    if (!s || !d->acceptsStream(index, AVMEDIA_TYPE_AUDIO))
        return false;
    if (s->opened && index >= 0 && !s->output)
        return false; // opened without sound: there is no output to play it on
    bool reseek = false;
    {
        std::lock_guard lock(s->m);
        s->wantAudio = index;
        // Once the streams are chosen, a switch needs a seek to the present position; before that,
        // or for the stream already playing, storing the wish is enough.
        reseek = s->choiceFixed && index != s->audioStream && s->output;
    }
    if (reseek)
        seek(position(), PlaySeekAnyFrame);
    return true;
}

bool TFFPlayer::selectSubtitleStream(int index)
{
    auto s = d->current;
    if (!s || !d->acceptsStream(index, AVMEDIA_TYPE_SUBTITLE))
        return false;
    // Tracks count from 1, so 0 means that no subpicture is wanted.
    s->wantSubpicture = 0;
    s->wantSubtitle = index;
    s->subtitleChanged = true;
    s->wakeAll();
    return true;
}

bool TFFPlayer::selectSubpictureTrack(int track)
{
    auto s = d->current;
    // Before the input is open the track cannot be checked against its streams, so any number from
    // 1 up is accepted.
    if (!s || track < 1 || (s->opened && subpictureStream(s->demux->context(), track) < 0))
        return false;
    s->wantSubpicture = track;
    s->subtitleChanged = true;
    s->wakeAll();
    return true;
}

std::shared_ptr<const PlayerSubtitle> TFFPlayer::subtitleAt(int64_t us) const
{
    return d->current ? d->current->subtitles.at(us) : nullptr;
}

void TFFPlayer::setAudioVolume(int volume)
{
    // Kept in the player as well, so the next opened playback starts with it; 200 becomes 128.
    d->volume = std::clamp(volume, 0, 128);
    if (auto& s = d->current) {
        s->volume = d->volume;
        if (s->outputReady)
            s->output->setVolume(d->volume);
    }
}

int TFFPlayer::audioVolume() const { return d->volume; }

void TFFPlayer::setMute(bool mute)
{
    d->mute = mute;
    if (auto& s = d->current) {
        s->mute = mute;
        if (s->outputReady)
            s->output->setMute(mute);
    }
}

bool TFFPlayer::mute() const { return d->mute; }

void TFFPlayer::setDisplaySize(int width, int height)
{
    d->displayW = std::max(width, 0);
    d->displayH = std::max(height, 0);
    if (auto& s = d->current) {
        s->displayW = d->displayW;
        s->displayH = d->displayH;
        // Without a video stream no decoded picture would bring the new size, so the black one is
        // made again.
        if (s->opened && s->videoStream < 0)
            s->publishBlack();
    }
}

bool TFFPlayer::takeFrame(Bitmap& out, int64_t* ptsUs, PictureRect* picture)
{
    auto& s = d->current;
    if (!s)
        return false;
    std::lock_guard lock(s->frameM);
    // Each picture is handed out once: false means nothing new since the last call, and `out` is
    // left untouched.
    if (!s->fresh)
        return false;
    out.width = s->ready.width;
    out.height = s->ready.height;
    out.depth = s->ready.depth;
    out.data.assign(s->ready.data.begin(), s->ready.data.end());
    if (ptsUs)
        *ptsUs = s->readyPts;
    if (picture)
        *picture = {s->readyRect.x, s->readyRect.y, s->readyRect.w, s->readyRect.h};
    s->fresh = false;
    return true;
}

TPlayState TFFPlayer::state() const { return d->current ? TPlayState(d->current->state.load()) : psClosed; }

bool TFFPlayer::pausedOrClosed() const
{
    const TPlayState st = state();
    return st == psClosed || st == psPause;
}

int64_t TFFPlayer::position() const { return d->current ? d->current->clock.now() : 0; }
int64_t TFFPlayer::duration() const { return d->current ? d->current->durationUs.load() : 0; }
const PlayerFileInfo& TFFPlayer::fileInfo() const { return d->info; }

bool TFFPlayer::busy() const
{
    // Finished sessions are cleared first, so what remains besides the current one is a stopped
    // playback still winding down.
    d->reap();
    for (const auto& s : d->sessions)
        if (s != d->current)
            return true;
    return false;
}

int64_t TFFPlayer::shownFrames() const { return d->current ? d->current->shown.load() : 0; }
int64_t TFFPlayer::droppedFrames() const { return d->current ? d->current->dropped.load() : 0; }

const std::string& TFFPlayer::lastError() const { return d->lastError; }

} // namespace brindle::engine
