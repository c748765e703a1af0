/*
 * Plays WAV files one at a time on a worker thread and reports how they ended. play() loads the
 * file on the caller's thread and leaves it in pending_, the single waiting slot; run() takes it
 * from there, and playClip() converts it and feeds the audio output. A new play(), stop() or the
 * destructor cuts the current clip short through state guarded by mutex_ and a signal on wake_.
 * The done handler runs on the worker with the mutex released, so it may call play() or stop().
 */
#include "SoundPlayer.h"

#include "AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <filesystem>
#include <system_error>

namespace brindle {

struct SoundPlayer::Clip {
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    // The buffer comes from SDL_LoadWAV and has to go back through SDL_FreeWAV.
    ~Clip()
    {
        if (data)
            SDL_FreeWAV(data);
    }
};

SoundPlayer::SoundPlayer(DoneHandler onDone) : onDone_(std::move(onDone)) {}

SoundPlayer::~SoundPlayer()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

SoundResult SoundPlayer::play(const std::string& wavPath)
{
    std::error_code ec;
    if (wavPath.empty() || !std::filesystem::is_regular_file(wavPath, ec))
        return SoundResult::FileMissing;
    auto clip = std::make_unique<Clip>();
    if (!SDL_LoadWAV(wavPath.c_str(), &clip->spec, &clip->data, &clip->length) || clip->length == 0)
        return SoundResult::BadFile;
    {
        std::lock_guard lock(mutex_);
        // With A playing and B waiting, a play of C replaces B and counts it here, so run() still
        // reports B as Interrupted.
        if (pending_)
            ++dropped_;
        pending_ = std::move(clip);
        stopRequested_ = false;
        // Started by the first play that loads, under the lock so that two callers cannot both
        // start it.
        if (!worker_.joinable())
            worker_ = std::thread(&SoundPlayer::run, this);
    }
    wake_.notify_all();
    return SoundResult::Started;
}

void SoundPlayer::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (pending_)
            ++dropped_;
        pending_.reset();
        stopRequested_ = true;
    }
    wake_.notify_all();
}

bool SoundPlayer::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return !busy_ && !pending_ && dropped_ == 0; });
}

SoundResult SoundPlayer::lastResult() const
{
    std::lock_guard lock(mutex_);
    return last_;
}

// Call with mutex_ held. A waiting clip counts as an interruption, which is how a new play
// replaces the current one.
bool SoundPlayer::interruptRequested() const { return quit_ || stopRequested_ || pending_ != nullptr; }

void SoundPlayer::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || pending_ || dropped_ > 0; });
        const bool quit = quit_;
        std::unique_ptr<Clip> clip = std::move(pending_);
        // Plays replaced before they reached the device still get their outcome, and so does a
        // play still waiting when the player goes.
        int dropped = dropped_ + (quit && clip ? 1 : 0);
        dropped_ = 0;
        if (quit)
            clip.reset();
        busy_ = true;
        lock.unlock();

        const bool played = clip != nullptr;
        SoundResult result = SoundResult::Interrupted;
        for (int i = 0; i < dropped; ++i)
            if (onDone_)
                onDone_(SoundResult::Interrupted);
        if (played) {
            result = playClip(*clip);
            clip.reset();
            if (onDone_)
                onDone_(result);
        }

        lock.lock();
        busy_ = false;
        // A round that only reported dropped plays leaves Interrupted as the last result.
        if (played || dropped > 0)
            last_ = result;
        idle_.notify_all();
        if (quit)
            break;
    }
}

SoundResult SoundPlayer::playClip(const Clip& clip)
{
    // The output takes 16-bit samples; the file's own rate and channels are kept.
    const int channels = clip.spec.channels;
    const int rate = clip.spec.freq;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, clip.spec.format, Uint8(channels), rate, AUDIO_S16SYS, Uint8(channels), rate) < 0)
        return SoundResult::NoDevice;
    // SDL converts in place, so the buffer must hold the largest intermediate size, len_mult times
    // the input.
    std::vector<uint8_t> pcm(size_t(clip.length) * size_t(std::max(cvt.len_mult, 1)));
    std::memcpy(pcm.data(), clip.data, clip.length);
    cvt.buf = pcm.data();
    cvt.len = int(clip.length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0)
        return SoundResult::NoDevice;
    // 1000 bytes of 8-bit samples end up as 2000 bytes here.
    pcm.resize(cvt.needed ? size_t(cvt.len_cvt) : clip.length);

    auto output = audio::makeSdlAudioOutput();
    audio::AudioFormat have;
    std::string error;
    if (!output->open({rate, channels}, have, error))
        return SoundResult::NoDevice;

    // Waits on wake_ instead of sleeping, so a stop takes effect without sitting out the interval.
    auto interrupted = [this](std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, wait, [this] { return interruptRequested(); });
    };
    size_t written = 0;
    bool cut = false;
    while (!cut && written < pcm.size()) {
        // The output may take only part of the data; the rest is offered again after a short wait.
        written += output->write(pcm.data() + written, pcm.size() - written);
        output->pause(false);
        if (written < pcm.size())
            cut = interrupted(std::chrono::milliseconds(10));
    }
    // Written is not heard: wait until the device has played the last of it.
    while (!cut && output->bufferedBytes() > 0)
        cut = interrupted(std::chrono::milliseconds(10));
    output->close();
    return cut ? SoundResult::Interrupted : SoundResult::Finished;
}

} // namespace brindle
