#pragma once
// The player component: plays one input (a file or "memory:%d:%s") with its sound on an audio
// output, and hands its pictures to the window in step with the sound.
//
// Threading contract
// - Every method is called on one controlling thread, the application's UI thread. None of
//   them waits for a player thread that could wait for that thread: opening, reading, decoding
//   and ending all happen on the player's own threads, and those never wait for the UI thread.
// - OnFileOpen, OnPosition, OnVideoFrame and OnStop are handed to the event poster, which runs
//   them on the UI thread in the order they were raised. The window installs a queued call, as
//   the runner does for the encoder's events:
//       player.setEventPoster([this](std::function<void()> f) {
//           QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); });
//   Events of a playback that open() or stop() has since replaced are dropped when they arrive
//   (OnStop excepted: a stop is reported unless a newer open() came first), and nothing arrives
//   once the player is destroyed. Without a poster the events are called on player threads,
//   and then an event must not destroy the player: the destructor joins the player's threads,
//   which cannot join themselves, so it aborts the program when called on one of them.
// - OnAudioHook is called on the player's sound thread for every block of sound handed to the
//   output, with that block's time. It must be short and must not call the player.
// - Pictures: with video on (DisableVideo false) the player decodes the pictures and keeps the
//   one due at the sound's clock. With the display on (DisableDisplay false) it raises
//   OnVideoFrame when a new one is due; with the display off the window takes one at most once
//   per OnPosition. Either way takeFrame() hands it over (24-bit B,G,R, see Bitmap.h), fitted
//   into the display size when one is set. An input without pictures gives one black picture.
// - The clock is the sound's: what the output reports as heard, not what was written to it. An
//   input without sound (or with its sound switched off) plays on a real-time clock.
// - Ownership: the player owns its threads, its audio output, its decoders and the pictures it
//   keeps. stop() and close() return at once: they cancel the playback's CancelToken, which ends
//   every blocking call of its threads (reads of files and memory adapters, the output's wait),
//   and the threads then end by themselves; OnStop reports it. The destructor cancels and joins.
// - Set the callbacks and the DisableVideo / DisableDisplay / AudioHook / StartTime fields
//   before open(); they are read by open() and not again while playing.
#include "Bitmap.h"
#include "CancelToken.h"
#include "PlayerSubtitle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brindle::audio {
class AudioOutput;
}

namespace brindle::engine {

enum TPlayState {
    psClosed, // nothing open (never opened, stopped, or the open failed)
    psOpening, // open() was called; OnFileOpen follows
    psPlay,
    psPause,
    psEnd, // played to its end; the last picture stays
};

// Flags of TFFPlayer::seek: the libraries' seek flags. Without PlaySeekAnyFrame a seek lands on
// the key frame at or before the time (fast); with it, on the exact frame (the decoding from
// the key frame up to it is done without showing it).
enum PlayerSeekFlags : int { PlaySeekAnyFrame = 4 };

struct PlayerFileInfo {
    bool ok = false;
    std::string error; // why the open failed
    int64_t durationUs = 0; // 0 when unknown
    int videoStream = -1; // engine stream indexes; -1 for none
    int audioStream = -1;
    int subtitleStream = -1;
    int width = 0, height = 0; // of the pictures; 0 without video
    double frameRate = 0;
    int sampleRate = 0, channels = 0; // of the sound as played; 0 without sound
};

enum class PlayEnd { Stopped, Ended, Failed };

struct PlayerStopInfo {
    PlayEnd reason = PlayEnd::Stopped;
    std::string error; // for Failed
    int64_t positionUs = 0; // where the playback was
};

class TFFPlayer {
public:
    using MakeOutput = std::function<std::unique_ptr<audio::AudioOutput>()>;
    using EventPoster = std::function<void(std::function<void()>)>;

    // The sound card, or the null output where no device opens.
    TFFPlayer();
    // Each open() makes its playback's output with `makeOutput` (tests pass the null output).
    explicit TFFPlayer(MakeOutput makeOutput);
    ~TFFPlayer();
    TFFPlayer(const TFFPlayer&) = delete;
    TFFPlayer& operator=(const TFFPlayer&) = delete;

    void setEventPoster(EventPoster poster);

    std::function<void(const PlayerFileInfo&)> OnFileOpen;
    // About every PositionIntervalMs; with the display off also as each picture falls due.
    std::function<void(int64_t positionUs)> OnPosition;
    std::function<void()> OnVideoFrame; // a new picture is due: takeFrame() gives it
    std::function<void(const PlayerStopInfo&)> OnStop; // the playback's threads have ended
    // Sound thread: a block's time, its samples (s16 interleaved, before volume) and size.
    std::function<void(int64_t ptsUs, const int16_t* samples, int frames, int channels)> OnAudioHook;

    bool DisableVideo = false; // no picture is decoded
    bool DisableDisplay = false; // no OnVideoFrame; takeFrame() still works while video is on
    bool AudioHook = false; // raise OnAudioHook
    int64_t StartTime = 0; // where open() starts, microseconds from the input's start
    int PositionIntervalMs = 20;

    // Stops what plays and starts opening `name`; playback starts once it is open. The outcome
    // comes with OnFileOpen (ok false and an error for a bad input). false at once only when
    // `name` is empty or names no file (lastError() says why); then no event follows.
    bool open(const std::string& name);
    void pause();
    void resume();
    // microseconds from the input's start. The seek runs on the player's threads; with wait the
    // call returns once its first picture (or, without video, its sound) is ready, or after at
    // most a second. A newer seek replaces one still running.
    void seek(int64_t positionUs, int flags = 0, bool wait = false);
    // Ends the playback; returns at once. OnStop follows once its threads have ended. With wait,
    // returns only then (the threads never wait for the caller, so this wait is short).
    void stop(bool wait = false);
    // stop() and forget the input.
    void close();

    // Engine stream index; -1 for none. Before or during playback (during: from the clock on).
    // Once the input is open, an index that is not a stream of that kind is refused (false) and
    // the current choice stays; a choice made before is checked when the input opens, and the
    // player's own choice stays when it names no such stream.
    bool selectAudioStream(int index);
    bool selectSubtitleStream(int index);
    // A DVD title's subpicture track, numbered from 1 as the title's labels number them.
    bool selectSubpictureTrack(int track);
    // The chosen subtitle stream's subtitle shown at `us` (the clock's time), or null. The
    // subtitles are decoded as the input is read; one that falls due while the clock stands
    // (paused, after a seek) raises OnPosition, so the window may look again.
    std::shared_ptr<const PlayerSubtitle> subtitleAt(int64_t us) const;

    void setAudioVolume(int volume); // 0..128, applies at once
    int audioVolume() const;
    void setMute(bool mute);
    bool mute() const;

    // Pictures handed over by takeFrame() are fitted into w x h (aspect kept, centred on black);
    // 0 x 0: their own size. The window calls it when its panel changes size.
    void setDisplaySize(int width, int height);
    void repositionVideo(int width, int height) { setDisplaySize(width, height); }

    // The picture due now that was not taken yet, into `out` (its buffer is reused); false when
    // there is none new. `ptsUs` gets its time, `picture` where the video lies in `out`.
    struct PictureRect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    bool takeFrame(Bitmap& out, int64_t* ptsUs = nullptr, PictureRect* picture = nullptr);

    TPlayState state() const;
    bool pausedOrClosed() const;
    int64_t position() const; // the clock, microseconds
    int64_t duration() const; // of the open input, 0 when unknown
    const PlayerFileInfo& fileInfo() const; // of the last OnFileOpen
    // A stopped playback's threads are still ending.
    bool busy() const;
    // Pictures of the current playback handed over so far, and those decoded too late to show.
    int64_t shownFrames() const;
    int64_t droppedFrames() const;
    const std::string& lastError() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace brindle::engine
