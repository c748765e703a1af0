/*
 * Maps the results of the engine and audio checks to a StartupFailure, and a StartupFailure to its
 * fixed message. Both checks hand `detail` on unchanged.
 */
#include "StartUp.h"

#include "AudioOutput.h"
#include "Engine.h"

namespace brindle {

// None breaks out of the switch to the empty string, so the result is never null.
const char* startupMessage(StartupFailure failure)
{
    switch (failure) {
    case StartupFailure::Engine:
        return "Initialization failed, please reinstall! Code=001";
    case StartupFailure::Playback:
        return "Initialization failed, please reinstall! Code=002";
    case StartupFailure::Audio:
        return "Initialization failed, please reinstall! Code=002-1";
    case StartupFailure::Catalogue:
        return "Initialization failed, please reinstall! Code=003";
    case StartupFailure::None:
        break;
    }
    return "";
}

StartupFailure checkEngine(std::string* detail)
{
    return engine::engineLoad(detail) ? StartupFailure::None : StartupFailure::Engine;
}

StartupFailure checkPlayback(std::string* detail)
{
    // Too old a library and missing sound stay apart, giving codes 002 and 002-1.
    switch (audio::checkAudio(detail)) {
    case audio::AudioCheck::LibraryTooOld:
        return StartupFailure::Playback;
    case audio::AudioCheck::NoAudio:
        return StartupFailure::Audio;
    case audio::AudioCheck::Ok:
        break;
    }
    return StartupFailure::None;
}

} // namespace brindle
