#pragma once
// Sound output for everything that plays: the player's sound, the completion chime and the
// start-up check. Two backends: SDL2 (the sound card) and a null output that plays nothing but
// keeps time like a card would, so playback works on a machine without sound and in tests.
//
// Samples are always signed 16-bit, interleaved, native byte order.
//
// Threading: an output belongs to one thread at a time (the player's sound thread, the chime's
// worker), except wake(), playedFrames(), bufferedBytes(), pause(), setVolume() and setMute(),
// which any thread may call at any time. The SDL backend's own device thread only takes buffered samples;
// it never waits for anything but the output's short lock.
// Ownership: whoever makes an output owns it; close() (or the destructor) closes the device.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brindle::audio {

struct AudioFormat {
    int sampleRate = 44100;
    int channels = 2;
    int bytesPerFrame() const { return channels * 2; }
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens the device paused. `have` is what it plays (the rate and channels the samples must
    // be written in). false with `error` when no device can be opened.
    virtual bool open(const AudioFormat& want, AudioFormat& have, std::string& error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Copies up to `bytes` (whole frames) into the output's buffer; the bytes taken, 0 when it
    // is full. Never blocks.
    virtual size_t write(const uint8_t* data, size_t bytes) = 0;
    // Waits until `bytes` fit (or the buffer is empty), `timeoutMs` passed, or wake() was called.
    virtual void waitForRoom(size_t bytes, int timeoutMs) = 0;
    // Ends a waitForRoom at once (from any thread; never blocks).
    virtual void wake() = 0;
    // Room of the buffer, in bytes: what write() takes at most when it is empty.
    virtual size_t capacity() const = 0;

    // Written and not yet heard: the buffer plus what the device holds.
    virtual size_t bufferedBytes() const = 0;
    // Frames the listener has heard since open() or flush(): the device's own progress, not what
    // was written. Smooth between the device's periods.
    virtual int64_t playedFrames() const = 0;

    // Paused outputs keep their buffer and their played count.
    virtual void pause(bool paused) = 0;
    // Drops everything buffered and sets the played count back to 0 (after a seek).
    virtual void flush() = 0;
    // 0..128 (128: the samples as written); mute silences without losing the volume.
    virtual void setVolume(int volume) = 0;
    virtual void setMute(bool mute) = 0;

    // How fast the output's clock runs against real time: 1 for a device. Only the null output
    // takes another value, for tests that play long clips quickly.
    virtual double clockRate() const { return 1.0; }
    virtual const char* backendName() const = 0;
};

// The sound card through SDL2 (the driver SDL picks; SDL_AUDIODRIVER chooses another).
std::unique_ptr<AudioOutput> makeSdlAudioOutput();
// Plays nothing; consumes samples at `clockRate` times real time. `clock`, when given, is the
// time it reads instead of the steady clock's (tests hold or step it); waits still time out in
// real time. It is called on the threads that call the output.
using OutputClock = std::function<std::chrono::steady_clock::time_point()>;
std::unique_ptr<AudioOutput> makeNullAudioOutput(double clockRate = 1.0, OutputClock clock = {});
// SDL when a device opens, otherwise the null output (decided at each open()).
// BRINDLE_AUDIO=null in the environment forces the null output.
std::unique_ptr<AudioOutput> makeDefaultAudioOutput();

// The start-up check of the sound side: the SDL library found at run time is the one built
// against, and its audio subsystem starts (it is shut again afterwards).
enum class AudioCheck { Ok, LibraryTooOld, NoAudio };
AudioCheck checkAudio(std::string* detail = nullptr);

} // namespace brindle::audio
