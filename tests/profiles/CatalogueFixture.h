/*
 * Builds catalogue text for the profile tests, so that a test states just the fields it cares
 * about. An Entry holds one profile's values and lines() turns it into a run of text lines;
 * catalogueLines() sets the runs of several entries between an opening and an end line, and join()
 * or catalogue() makes one string of them. Tests that need a damaged or unusual text stop at the
 * line stage, edit lines by index and join afterwards, so the order and number of lines matter to
 * them.
 */
#pragma once
#include <string>
#include <vector>

// Writes small "format.dat" texts in the shipped layout, one line per value.
namespace fixture {

// The defaults describe a complete profile, for which lines() gives 30 lines: header at 0, Width
// at 13, Zoom at 23, Norm at 26. Tests use these offsets, so a line added or moved here shifts
// what they edit.
struct Entry {
    int number = 1;
    std::string ext = ".mp4";
    std::string label = "MP4";
    std::string picture = "mp4";
    int category = 2;
    std::string name = "MP4 Video";
    std::string audioList = "AAC,MP3"; // "" leaves the line out
    std::string videoList = "H264"; // "" leaves the line out
    int width = 640, height = 480;
    long long videoBitrate = 1000000;
    long long frameRate = 25000; // thousandths
    long long sampleRate = 44100, audioBitrate = 128000;
    int channels = 2;
    std::string audioEncoder = "AAC"; // "" leaves the line out
    std::string videoEncoder = "H264";
    std::string norm = "0"; // "" leaves the line out
    std::string formate = "0";

    std::vector<std::string> lines() const
    {
        // Values go in unescaped, so a name such as "Big > Small" puts a bare ">" into the text.
        std::vector<std::string> l = {
            "<Format Number=\"" + std::to_string(number) + "\" Ext=\"" + ext + "\" Label=\"" + label + "\" Picture=\"" +
                picture + "\" CategoryId=\"" + std::to_string(category) + "\">",
            "  <Name>" + name + "</Name>",
            "  <Choices>",
            "    <Remark>remark of " + name + "</Remark>",
            "    <Resolutions>Smart Fit,640*480</Resolutions>",
            "    <FrameRates>Smart Fit,25 fps</FrameRates>",
            "    <VideoBitrates>1000 kbps</VideoBitrates>",
            "    <AudioBitrates>128 kbps</AudioBitrates>",
            "    <SampleRates>44100 Hz</SampleRates>",
            "    <ChannelChoices>2 Channels Stereo</ChannelChoices>",
        };
        // A list left out moves up what follows: with both lists empty, Width sits at 11 instead
        // of 13.
        if (!audioList.empty())
            l.push_back("    <AudioEnclist>" + audioList + "</AudioEnclist>");
        if (!videoList.empty())
            l.push_back("    <VideoEnclist>" + videoList + "</VideoEnclist>");
        l.push_back("  </Choices>");
        l.push_back("  <Width>" + std::to_string(width) + "</Width>");
        l.push_back("  <Defaults>");
        // The temporary vector lives until the loop ends, because the range-for binds it.
        for (auto [tag, v] : std::vector<std::pair<std::string, long long>>{{"Height", height},
                                                                            {"Video_Bitrate", videoBitrate},
                                                                            {"Frame_Rate", frameRate},
                                                                            {"Sample_Rate", sampleRate},
                                                                            {"Audio_Bitrate", audioBitrate},
                                                                            {"Channels", channels},
                                                                            {"Interpolation", 1},
                                                                            {"ResizeStyle", 2},
                                                                            {"Zoom", 3}})
            l.push_back("    <" + tag + ">" + std::to_string(v) + "</" + tag + ">");
        if (!audioEncoder.empty())
            l.push_back("    <AudioEncoder>" + audioEncoder + "</AudioEncoder>");
        if (!videoEncoder.empty())
            l.push_back("    <VideoEncoder>" + videoEncoder + "</VideoEncoder>");
        if (!norm.empty())
            l.push_back("    <Norm>" + norm + "</Norm>");
        if (!formate.empty())
            l.push_back("    <Formate>" + formate + "</Formate>");
        l.push_back("  </Defaults>");
        l.push_back("</Format>");
        return l;
    }
};

// First line, entries, end marker.
inline std::vector<std::string> catalogueLines(const std::vector<Entry>& entries)
{
    // Takes index 0, so the first header is at 1 and, after a default entry, the second at 31.
    std::vector<std::string> l = {"<Product Name=\"test\">"};
    for (const Entry& e : entries)
        for (auto& line : e.lines())
            l.push_back(line);
    l.push_back("</Product>");
    return l;
}

// The last line gets its eol too.
inline std::string join(const std::vector<std::string>& lines, const char* eol = "\n")
{
    std::string s;
    for (const auto& line : lines)
        s += line + eol;
    return s;
}

inline std::string catalogue(const std::vector<Entry>& entries) { return join(catalogueLines(entries)); }

} // namespace fixture
