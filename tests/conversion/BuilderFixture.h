#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CommandBuilder.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

namespace brindle::conversion::test {

using Tweak = std::function<void(TDVDItem&)>;

// A file task as adding "movie.mp4" makes it: H.264 320x240 at 25 fps with 128 kbit/s stereo AAC,
// two seconds long, with a profile that keeps or picks automatically every value.
inline TaskPtr baseTask()
{
    auto t = std::make_shared<TDVDItem>();
    t->ProfileName = "MP4 Video";
    t->OutExt = ".mp4";
    t->SourcePath = "/media/movie.mp4";
    t->OutputBase = t->OutputName = "movie_mp4_Output_1";
    t->InWidth = t->SrcWidth = 320;
    t->InHeight = t->SrcHeight = 240;
    t->OutWidth = t->OutHeight = -1;
    t->AspectClass = 999;
    t->SrcFormat = "MP4";
    t->SrcVideoBitrate = 500000;
    t->SrcFps = 25;
    t->SrcSampleRate = 44100;
    t->SrcAudioBitrate = 128000;
    t->SrcChannels = 2;
    t->SrcAspect = "1.33333333333333";
    t->SrcAudioCodec = "aac";
    t->SrcVideoCodec = "h264";
    t->OutVideoBitrate = -1;
    t->OutFps = -1;
    t->OutSampleRate = -1;
    t->OutAudioBitrate = -1;
    t->OutChannels = -1;
    t->Volume = -1;
    t->AudioList = {"English aac, 44100 Hz, stereo,1"};
    t->SubtitleList = {"None"};
    t->VideoStreamCount = 1;
    t->AudioStreamCount = 1;
    t->Duration = t->TrimEnd = 2000000;
    return t;
}

inline TaskPtr task(const Tweak& tweak)
{
    TaskPtr t = baseTask();
    if (tweak)
        tweak(*t);
    return t;
}

inline size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1))
        ++n;
    return n;
}

// The value written after `option` ("-b:v " -> "500k"), or "" when the option is absent.
inline std::string valueOf(const std::string& options, const std::string& option)
{
    const size_t p = options.find(" " + option);
    if (p == std::string::npos)
        return "";
    const size_t b = p + 1 + option.size();
    return options.substr(b, options.find(' ', b) - b);
}

// Output and merge folders in a temporary program folder, so builds never touch the build tree.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setProgramFolder(dir_.path());
        out_ = dir_.file("out") + "/";
        std::filesystem::create_directories(out_);
        settings_.outputDir = out_;
    }
    void TearDown() override { setProgramFolder({}); }

    OutputOptions build(TDVDItem& t, const RunSettings& rs)
    {
        auto o = buildOutputOptions(t, rs, state_);
        EXPECT_TRUE(o.has_value());
        if (!o)
            return {};
        EXPECT_EQ(occurrences(o->options, "-t "), 1u) << o->options;
        return *o;
    }
    OutputOptions build(TDVDItem& t) { return build(t, settings_); }
    std::string options(const Tweak& tweak, const RunSettings* rs = nullptr)
    {
        TaskPtr t = task(tweak);
        return build(*t, rs ? *rs : settings_).options;
    }
    void touch(const std::string& path) { std::ofstream(path).put('x'); }

    testsupport::TempDir dir_;
    std::string out_;
    RunSettings settings_;
    RunState state_;
};

} // namespace brindle::conversion::test
