#include "StartUp.h"

#include <SDL.h>

#include "Engine.h"

namespace brindle {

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
    // Linked at build time, but an older shared library may be found at run time.
    SDL_version built;
    SDL_VERSION(&built);
    SDL_version running;
    SDL_GetVersion(&running);
    if (running.major != built.major || running.minor < built.minor) {
        if (detail)
            *detail = "SDL " + std::to_string(running.major) + "." + std::to_string(running.minor) + " (built for " +
                std::to_string(built.major) + "." + std::to_string(built.minor) + ")";
        return StartupFailure::Playback;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the program's stop signals stay its own
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (detail)
            *detail = SDL_GetError();
        return StartupFailure::Audio;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return StartupFailure::None;
}

} // namespace brindle
