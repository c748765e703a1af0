#pragma once
// The generated files the decoder tests probe, each made once per test run.
#include "TestSupport.h"

#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace media {

inline std::string mp4() { return testsupport::makeClip("dec.mp4", "-c:v libx264 -g 12 -c:a aac"); }

// 30000/1001 fps, no audio.
inline std::string silentAvi()
{
    return testsupport::makeMedia("dec_silent.avi",
                                  "-f lavfi -i testsrc2=size=352x288:rate=30000/1001:duration=2 -c:v mpeg4 -q:v 3");
}

inline std::string mp3()
{
    return testsupport::makeMedia("dec.mp3",
                                  "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 "
                                  "-c:a libmp3lame -b:a 128k");
}

// Video, an English track, a Japanese commentary flagged default, and an English subtitle.
inline std::string twoAudioMkv()
{
    // Tests run side by side: write the subtitles once, whole, before any ffmpeg reads them.
    const auto srt = std::filesystem::temp_directory_path() / "brindle-decoder-test.srt";
    if (!std::filesystem::exists(srt)) {
        auto tmp = srt;
        tmp += "." + std::to_string(::getpid());
        std::ofstream(tmp) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n";
        std::filesystem::rename(tmp, srt);
    }
    return testsupport::makeMedia(
        "dec_two.mkv",
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000:duration=2 "
        "-f lavfi -i sine=frequency=880:sample_rate=48000:duration=2 -i " +
            testsupport::quote(srt.string()) +
            " -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -c:a aac -ac 2 -c:s srt "
            "-metadata:s:a:0 language=eng -metadata:s:a:1 language=jpn -metadata:s:a:1 title=Commentary "
            "-metadata:s:s:0 language=eng -disposition:v:0 default -disposition:a:0 0 -disposition:a:1 default "
            "-disposition:s:0 0");
}

// A DVD-like program stream: MPEG-2 video [0x1e0] and AC-3 audio [0x80].
inline std::string vob() { return testsupport::makeClip("dec.vob", "-c:v mpeg2video -c:a ac3 -f vob"); }

// Every value of an ffprobe entry, one per stream or line.
inline std::vector<std::string> probeAll(const std::string& path, const std::string& entry)
{
    std::string out;
    testsupport::run("ffprobe -v error -show_entries " + entry + " -of default=noprint_wrappers=1:nokey=1 " +
                         testsupport::quote(path),
                     &out);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace media
