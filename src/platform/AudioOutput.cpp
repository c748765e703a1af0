#include "AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace brindle::audio {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t, Clock::time_point now)
{
    return std::chrono::duration<double>(now - t).count();
}

// SDL's subsystem start and stop are not safe to run on two threads at once.
std::mutex& sdlInitMutex()
{
    static std::mutex m;
    return m;
}

bool startSdlAudio(std::string* error)
{
    std::lock_guard lock(sdlInitMutex());
    // The program handles SIGINT, SIGTERM and SIGHUP itself (a stop request that cleans up);
    // SDL's own handlers would swallow them once audio is up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    return true;
}

void stopSdlAudio()
{
    std::lock_guard lock(sdlInitMutex());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A buffer of whole frames between the writer and the device.
class Ring {
public:
    void reset(size_t bytes)
    {
        data_.assign(bytes, 0);
        head_ = size_ = 0;
    }
    size_t capacity() const { return data_.size(); }
    size_t size() const { return size_; }
    size_t room() const { return data_.size() - size_; }
    size_t put(const uint8_t* src, size_t n)
    {
        n = std::min(n, room());
        size_t tail = (head_ + size_) % std::max<size_t>(data_.size(), 1);
        size_t first = std::min(n, data_.size() - tail);
        std::memcpy(data_.data() + tail, src, first);
        std::memcpy(data_.data(), src + first, n - first);
        size_ += n;
        return n;
    }
    // Hands up to n bytes to `take` in at most two pieces.
    template <typename F>
    size_t get(size_t n, F take)
    {
        n = std::min(n, size_);
        size_t first = std::min(n, data_.size() - head_);
        take(data_.data() + head_, first, 0);
        if (n > first)
            take(data_.data(), n - first, first);
        head_ = (head_ + n) % data_.size();
        size_ -= n;
        return n;
    }
    void clear() { head_ = size_ = 0; }

private:
    std::vector<uint8_t> data_;
    size_t head_ = 0, size_ = 0;
};

// What both outputs share: their lock, and the writer's wait that wake() ends.
class LockedOutput : public AudioOutput {
public:
    void wake() override
    {
        {
            std::lock_guard lock(m_);
            woken_ = true;
        }
        cv_.notify_all();
    }

protected:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool woken_ = false;
};

class SdlOutput final : public LockedOutput {
public:
    ~SdlOutput() override { close(); }

    bool open(const AudioFormat& want, AudioFormat& have, std::string& error) override
    {
        close();
        if (!startSdlAudio(&error))
            return false;
        SDL_AudioSpec spec{};
        spec.freq = want.sampleRate;
        spec.format = AUDIO_S16SYS;
        spec.channels = static_cast<Uint8>(std::clamp(want.channels, 1, 8));
        spec.samples = 1024;
        spec.callback = &SdlOutput::callback;
        spec.userdata = this;
        SDL_AudioSpec got{};
        // No allowed changes: SDL converts from what we write to whatever the device needs.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &spec, &got, 0);
        if (device_ == 0) {
            error = SDL_GetError();
            stopSdlAudio();
            return false;
        }
        format_.sampleRate = got.freq;
        format_.channels = got.channels;
        have = format_;
        {
            std::lock_guard lock(m_);
            // About a fifth of a second: enough to ride out a busy machine, short enough that a
            // seek or a stream change is heard soon.
            ring_.reset(size_t(std::max(got.freq / 5, int(got.samples) * 2)) * size_t(format_.bytesPerFrame()));
            deviceFrames_ = got.samples;
            handed_ = 0;
            chunks_.clear();
            lastPlayed_ = 0;
            paused_ = true;
            woken_ = false;
        }
        return true;
    }

    void close() override
    {
        if (device_ == 0)
            return;
        SDL_CloseAudioDevice(device_); // waits for a callback under way
        device_ = 0;
        stopSdlAudio();
    }

    bool isOpen() const override { return device_ != 0; }

    size_t write(const uint8_t* data, size_t bytes) override
    {
        std::lock_guard lock(m_);
        const size_t bpf = size_t(format_.bytesPerFrame());
        return ring_.put(data, std::min(bytes, ring_.room()) / bpf * bpf);
    }

    void waitForRoom(size_t bytes, int timeoutMs) override
    {
        std::unique_lock lock(m_);
        bytes = std::min(bytes, ring_.capacity());
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return woken_ || ring_.room() >= bytes; });
        woken_ = false;
    }

    size_t capacity() const override
    {
        std::lock_guard lock(m_);
        return ring_.capacity();
    }

    size_t bufferedBytes() const override
    {
        std::lock_guard lock(m_);
        const int64_t inDevice = std::max<int64_t>(0, handed_ - playedLocked(Clock::now()));
        return ring_.size() + size_t(inDevice) * size_t(format_.bytesPerFrame());
    }

    int64_t playedFrames() const override
    {
        std::lock_guard lock(m_);
        return playedLocked(Clock::now());
    }

    void pause(bool paused) override
    {
        if (device_ == 0)
            return;
        {
            std::lock_guard lock(m_);
            if (paused == paused_)
                return;
            const auto now = Clock::now();
            if (paused)
                pausedAt_ = now;
            else
                for (Chunk& c : chunks_)
                    c.at += now - pausedAt_; // the device did not move while paused
            paused_ = paused;
        }
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
    }

    void flush() override
    {
        if (device_ != 0)
            SDL_LockAudioDevice(device_);
        {
            std::lock_guard lock(m_);
            ring_.clear();
            handed_ = 0;
            chunks_.clear();
            lastPlayed_ = 0;
        }
        if (device_ != 0)
            SDL_UnlockAudioDevice(device_);
        cv_.notify_all();
    }

    void setVolume(int volume) override { volume_ = std::clamp(volume, 0, SDL_MIX_MAXVOLUME); }
    void setMute(bool mute) override { mute_ = mute; }
    const char* backendName() const override { return "sdl"; }

private:
    // A period handed to the device at t starts sounding one period later (the one handed before
    // it is still in the driver) and is heard at the sample rate from then on.
    int64_t playedLocked(Clock::time_point now) const
    {
        if (paused_)
            now = pausedAt_;
        const double rate = format_.sampleRate;
        const double period = double(deviceFrames_) / rate;
        int64_t played = chunks_.empty() ? handed_ : chunks_.front().before;
        for (const Chunk& c : chunks_) {
            const double on = secondsSince(c.at, now) - period;
            if (on <= 0)
                break;
            played = c.before + std::min<int64_t>(c.frames, int64_t(on * rate));
        }
        played = std::clamp<int64_t>(played, lastPlayed_, handed_);
        lastPlayed_ = played;
        return played;
    }

    static void callback(void* userdata, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlOutput*>(userdata);
        std::memset(stream, 0, size_t(len));
        const int volume = self->mute_ ? 0 : self->volume_.load();
        size_t got = 0;
        {
            std::lock_guard lock(self->m_);
            got = self->ring_.get(size_t(len), [&](const uint8_t* src, size_t n, size_t at) {
                if (volume == SDL_MIX_MAXVOLUME)
                    std::memcpy(stream + at, src, n);
                else if (volume > 0)
                    SDL_MixAudioFormat(stream + at, src, AUDIO_S16SYS, Uint32(n), volume);
            });
            const int64_t frames = int64_t(got) / self->format_.bytesPerFrame();
            if (frames > 0) {
                if (self->chunks_.size() == kChunks)
                    self->chunks_.erase(self->chunks_.begin());
                self->chunks_.push_back({Clock::now(), frames, self->handed_});
                self->handed_ += frames;
            }
        }
        self->cv_.notify_all();
    }

    SDL_AudioDeviceID device_ = 0;
    AudioFormat format_;
    Ring ring_;
    struct Chunk {
        Clock::time_point at;
        int64_t frames;
        int64_t before; // frames handed before it
    };
    static constexpr size_t kChunks = 4;
    std::vector<Chunk> chunks_; // the last periods handed, oldest first
    int64_t handed_ = 0; // frames given to the device since open or flush
    int64_t deviceFrames_ = 1024;
    mutable int64_t lastPlayed_ = 0;
    Clock::time_point pausedAt_ = Clock::now();
    bool paused_ = true;
    std::atomic<int> volume_{SDL_MIX_MAXVOLUME};
    std::atomic<bool> mute_{false};
};

// Keeps the time a device would: what is written is "heard" at the sample rate (times the
// clock rate), and nothing is heard while the buffer is empty or the output paused.
class NullOutput final : public LockedOutput {
public:
    NullOutput(double rate, OutputClock clock)
        : rate_(rate > 0 ? rate : 1.0), now_(clock ? std::move(clock) : OutputClock(&Clock::now)), last_(now_())
    {}

    bool open(const AudioFormat& want, AudioFormat& have, std::string&) override
    {
        std::lock_guard lock(m_);
        format_.sampleRate = std::max(want.sampleRate, 1);
        format_.channels = std::clamp(want.channels, 1, 8);
        have = format_;
        capacityFrames_ = std::max(format_.sampleRate / 5, 2048);
        written_ = 0;
        consumed_ = 0;
        paused_ = true;
        open_ = true;
        woken_ = false;
        last_ = now_();
        return true;
    }
    void close() override
    {
        std::lock_guard lock(m_);
        open_ = false;
    }
    bool isOpen() const override
    {
        std::lock_guard lock(m_);
        return open_;
    }

    size_t write(const uint8_t*, size_t bytes) override
    {
        std::lock_guard lock(m_);
        update(now_());
        const int64_t room = capacityFrames_ - (written_ - int64_t(consumed_));
        const int64_t frames =
            std::clamp<int64_t>(int64_t(bytes) / format_.bytesPerFrame(), 0, std::max<int64_t>(room, 0));
        written_ += frames;
        return size_t(frames) * size_t(format_.bytesPerFrame());
    }

    void waitForRoom(size_t bytes, int timeoutMs) override
    {
        std::unique_lock lock(m_);
        // The time-out is real time; the room comes from the output's clock.
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        const int64_t want = std::min<int64_t>(int64_t(bytes) / format_.bytesPerFrame(), capacityFrames_);
        while (!woken_) {
            const auto now = Clock::now();
            update(now_());
            const int64_t buffered = written_ - int64_t(consumed_);
            const int64_t missing = want - (capacityFrames_ - buffered);
            if (missing <= 0 || buffered <= 0 || now >= until)
                break;
            // Room grows only with time; while paused only wake() or the time-out ends the wait.
            auto next = until;
            if (!paused_)
                next = std::min(
                    until,
                    now +
                        std::chrono::microseconds(int64_t(1e6 * double(missing) / (format_.sampleRate * rate_)) + 200));
            cv_.wait_until(lock, next);
        }
        woken_ = false;
    }

    size_t capacity() const override
    {
        std::lock_guard lock(m_);
        return size_t(capacityFrames_) * size_t(format_.bytesPerFrame());
    }
    size_t bufferedBytes() const override
    {
        std::lock_guard lock(m_);
        update(now_());
        return size_t(written_ - int64_t(consumed_)) * size_t(format_.bytesPerFrame());
    }
    int64_t playedFrames() const override
    {
        std::lock_guard lock(m_);
        update(now_());
        return int64_t(consumed_);
    }
    void pause(bool paused) override
    {
        std::lock_guard lock(m_);
        update(now_());
        paused_ = paused;
        cv_.notify_all();
    }
    void flush() override
    {
        std::lock_guard lock(m_);
        last_ = now_();
        written_ = 0;
        consumed_ = 0;
        cv_.notify_all();
    }
    void setVolume(int) override {}
    void setMute(bool) override {}
    double clockRate() const override { return rate_; }
    const char* backendName() const override { return "null"; }

private:
    void update(Clock::time_point now) const
    {
        if (!paused_)
            consumed_ = std::min(double(written_), consumed_ + secondsSince(last_, now) * format_.sampleRate * rate_);
        last_ = now;
    }

    const double rate_;
    const OutputClock now_;
    AudioFormat format_;
    int64_t capacityFrames_ = 8820;
    int64_t written_ = 0;
    mutable double consumed_ = 0;
    mutable Clock::time_point last_;
    bool paused_ = true, open_ = false;
};

// The device when there is one; the null output's clock when there is not. Until it opens it
// is a null output, so that every call has an output to go to.
class DefaultOutput final : public AudioOutput {
public:
    bool open(const AudioFormat& want, AudioFormat& have, std::string& error) override
    {
        const char* force = std::getenv("BRINDLE_AUDIO");
        std::unique_ptr<AudioOutput> sdl;
        if (!(force && std::strcmp(force, "null") == 0))
            sdl = makeSdlAudioOutput();
        out_ = sdl && sdl->open(want, have, error) ? std::move(sdl) : makeNullAudioOutput();
        // Volume and mute set before the open belong to the output it chose.
        out_->setVolume(volume_);
        out_->setMute(mute_);
        return out_->isOpen() || out_->open(want, have, error);
    }
    void close() override { out_->close(); }
    bool isOpen() const override { return out_->isOpen(); }
    size_t write(const uint8_t* data, size_t bytes) override { return out_->write(data, bytes); }
    void waitForRoom(size_t bytes, int timeoutMs) override { out_->waitForRoom(bytes, timeoutMs); }
    void wake() override { out_->wake(); }
    size_t capacity() const override { return out_->capacity(); }
    size_t bufferedBytes() const override { return out_->bufferedBytes(); }
    int64_t playedFrames() const override { return out_->playedFrames(); }
    void pause(bool paused) override { out_->pause(paused); }
    void flush() override { out_->flush(); }
    void setVolume(int volume) override { out_->setVolume(volume_ = volume); }
    void setMute(bool mute) override { out_->setMute(mute_ = mute); }
    double clockRate() const override { return out_->clockRate(); }
    const char* backendName() const override { return out_->backendName(); }

private:
    std::unique_ptr<AudioOutput> out_ = makeNullAudioOutput();
    int volume_ = 128;
    bool mute_ = false;
};

} // namespace

std::unique_ptr<AudioOutput> makeSdlAudioOutput() { return std::make_unique<SdlOutput>(); }
std::unique_ptr<AudioOutput> makeNullAudioOutput(double clockRate, OutputClock clock)
{
    return std::make_unique<NullOutput>(clockRate, std::move(clock));
}
std::unique_ptr<AudioOutput> makeDefaultAudioOutput() { return std::make_unique<DefaultOutput>(); }

AudioCheck checkAudio(std::string* detail)
{
    // Linked at build time, but an older shared library may be found at run time.
    SDL_version built;
    SDL_VERSION(&built);
    SDL_version running;
    SDL_GetVersion(&running);
    if (running.major != built.major || running.minor < built.minor) {
        if (detail)
            *detail = "SDL " + std::to_string(running.major) + "." + std::to_string(running.minor) + " (built for " +
                std::to_string(built.major) + "." + std::to_string(built.minor) + ")";
        return AudioCheck::LibraryTooOld;
    }
    if (!startSdlAudio(detail))
        return AudioCheck::NoAudio;
    stopSdlAudio();
    return AudioCheck::Ok;
}

} // namespace brindle::audio
