#pragma once
#include "CancelToken.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brindle::engine {

// A virtual input served by the application: the engine opens "memory:<id>:<private data>"
// and calls the adapter registered under <id>. Calls arrive on the engine thread that reads
// the input, one at a time; that thread waits for each answer (an adapter that must work on
// the UI thread hands the call over and blocks there).
// close() follows every open() that returned true, once, when the input is closed; a failed
// open() gets no close(). The adapter must stay registered and alive while an input opened
// from it is open. An adapter serves one open input at a time.
//
// Cancelling: read and seek get the token of the work that reads (the task, the probe, the
// playback). Once it is cancelled, a call must return promptly (-1), and a call that waits
// (for a disc, for the UI thread) must wait on the token too, for instance with a CancelWake.
// stop() says the same from outside: it is called on the cancelling thread (often the UI
// thread) when the token of an open input is cancelled, while a read may be under way on the
// engine thread; it must not block and must not wait for the engine thread.
class MemoryAccessAdapter {
public:
    virtual ~MemoryAccessAdapter() = default;
    // privateData is everything after the second ':' (later colons included).
    // Set `streamed` to true when the input cannot seek.
    virtual bool open(const std::string& privateData, bool& streamed) = 0;
    // Bytes placed in buf; 0 at the end; -1 on error or once `cancel` is cancelled.
    virtual int read(uint8_t* buf, int size, const CancelToken& cancel) = 0;
    // whence: SEEK_SET, SEEK_CUR, SEEK_END. Returns the new position or -1.
    virtual int64_t seek(int64_t offset, int whence, const CancelToken& cancel) = 0;
    virtual void close() = 0;
    // The reading work was cancelled: end a read that is waiting. Optional.
    virtual void stop() {}
};

// Registry of adapters by identity number. Thread-safe. The registry does not own the
// adapter; the caller keeps it alive until it unregisters it.
int registerMemoryAdapter(MemoryAccessAdapter* adapter); // returns the identity
void unregisterMemoryAdapter(int id);
std::string memoryInputName(int id, const std::string& privateData); // "memory:%d:%s"

// Raw signed 16-bit audio fed by the application ("-f waveinput", the input name is the
// adapter's identity in decimal, "-ar", "-ac" and "-sample_fmt s16" give the layout).
// Called on the engine thread that reads the input; the input is endless until the adapter
// returns 0, so the output's duration ("-t") bounds it. bufferSize is always a whole number
// of sample frames. Same lifetime rule as for memory adapters.
class WaveInputAdapter {
public:
    virtual ~WaveInputAdapter() = default;
    // Fill up to bufferSize bytes of interleaved s16 samples for `channels` channels;
    // return the bytes written (0 = end, -1 = error). readCount counts the calls from 0.
    virtual int readWaveData(int64_t readCount, uint8_t* buffer, int bufferSize, int channels) = 0;
};

int registerWaveAdapter(WaveInputAdapter* adapter);
void unregisterWaveAdapter(int id);

} // namespace brindle::engine
