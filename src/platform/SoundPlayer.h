#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brindle {

enum class SoundResult {
    Started, // play() accepted the file; the outcome follows on the worker thread
    Finished, // played to its end
    Interrupted, // cut short by a newer play(), stop() or the player's destruction
    FileMissing, // no such file
    BadFile, // not a WAV file SDL can read
    NoDevice, // no audio driver or device could be opened
};

// Plays WAV files (the completion sound) without making the caller wait for the sound card.
// Owned by one object on the user-interface thread, which calls play()/stop(). The file is read
// on the calling thread; everything touching SDL's audio (its initialisation, the device) happens
// on the player's own worker thread, which is started by the first play and ends with the player.
// A play while another sound is playing replaces it: the older one ends as Interrupted.
class SoundPlayer {
public:
    // Called on the worker thread with Finished, Interrupted or NoDevice once for every Started
    // play, in the order of the plays. It must outlive the player.
    using DoneHandler = std::function<void(SoundResult)>;

    explicit SoundPlayer(DoneHandler onDone = {});
    ~SoundPlayer(); // interrupts the sound and waits for the device to be closed
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Started, FileMissing or BadFile; returns as soon as the file is read.
    SoundResult play(const std::string& wavPath);
    void stop();
    // Until nothing is playing or waiting to play; false when the time ran out first.
    bool waitIdle(std::chrono::milliseconds timeout);
    // The outcome of the last play that has ended (Finished when none has).
    SoundResult lastResult() const;

private:
    struct Clip;
    void run();
    SoundResult playClip(const Clip& clip);
    bool interruptRequested() const; // with mutex_ held

    DoneHandler onDone_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::unique_ptr<Clip> pending_;
    int dropped_ = 0; // plays replaced or stopped before the worker took them
    bool busy_ = false;
    bool stopRequested_ = false;
    bool quit_ = false;
    SoundResult last_ = SoundResult::Finished;
    std::thread worker_;
};

} // namespace brindle
