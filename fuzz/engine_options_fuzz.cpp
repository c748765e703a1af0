// The engine's option strings: the input and output option parsers and the target presets.
#include <cstdint>
#include <string>

#include "EngineOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)brindle::engine::splitOptionString(text);
    std::string error;
    brindle::engine::InputOptions in;
    (void)brindle::engine::parseInputOptions(text, in, error);
    brindle::engine::OutputOptions out;
    if (brindle::engine::parseOutputOptions(text, out, error)) {
        for (double fps : {25.0, 29.97, 23.976, 0.0})
            (void)brindle::engine::resolveTargetNorm(out, fps, error);
    }
    (void)brindle::engine::parseStrictness(text);
    return 0;
}
