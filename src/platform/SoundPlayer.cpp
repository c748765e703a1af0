#include "SoundPlayer.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

namespace brindle {

struct SoundPlayer::Clip {
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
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
        if (pending_)
            ++dropped_;
        pending_ = std::move(clip);
        stopRequested_ = false;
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

bool SoundPlayer::interruptRequested() const { return quit_ || stopRequested_ || pending_ != nullptr; }

void SoundPlayer::run()
{
    bool audioUp = false;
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
            if (!audioUp) {
                // The program handles SIGINT, SIGTERM and SIGHUP itself (a stop request that
                // cleans up); SDL's own handlers would swallow them once audio is up.
                SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
                audioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
            }
            result = audioUp ? playClip(*clip) : SoundResult::NoDevice;
            clip.reset();
            if (onDone_)
                onDone_(result);
        }

        lock.lock();
        busy_ = false;
        if (played || dropped > 0)
            last_ = result;
        idle_.notify_all();
        if (quit)
            break;
    }
    lock.unlock();
    if (audioUp)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundResult SoundPlayer::playClip(const Clip& clip)
{
    SDL_AudioSpec want = clip.spec;
    want.callback = nullptr;
    want.userdata = nullptr;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts from the file's format to whatever the device needs.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        return SoundResult::NoDevice;
    if (SDL_QueueAudio(device, clip.data, clip.length) != 0) {
        SDL_CloseAudioDevice(device);
        return SoundResult::NoDevice;
    }
    SDL_PauseAudioDevice(device, 0);

    auto interrupted = [this](std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, wait, [this] { return interruptRequested(); });
    };
    bool cut = false;
    while (!cut && SDL_GetQueuedAudioSize(device) > 0)
        cut = interrupted(std::chrono::milliseconds(10));
    // The queue is empty once the device has taken the last buffer; let that buffer sound out.
    if (!cut && have.freq > 0)
        cut = interrupted(std::chrono::milliseconds(1000LL * have.samples / have.freq + 20));
    SDL_CloseAudioDevice(device);
    return cut ? SoundResult::Interrupted : SoundResult::Finished;
}

} // namespace brindle
