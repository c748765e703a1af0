/*
 * Feeds made-up stream listings to readStreamLists and compares the audio and subtitle entries it
 * returns, then checks the languageName table on its own. Each listing is a fixed container header
 * followed by lines the stream() helper builds, so a case spells out just the part it varies. An
 * expected entry joins the name, the details for audio, and the stream number. The name comes from
 * the language, else the title, else "Unknow".
 */
#include <gtest/gtest.h>

#include "StreamList.h"

using namespace brindle;

namespace {

// Lines as the engine writes them: CR LF ends, metadata keys padded to 16.
std::string stream(const std::string& head, const std::vector<std::pair<std::string, std::string>>& meta = {})
{
    std::string s = "  Stream #" + head + "\r\n";
    for (const auto& [k, v] : meta) {
        std::string key = k;
        // resize pads short keys but would also cut one longer than 16, so a test key has to fit:
        // "title" gains 11 spaces and "handler_name" 4.
        key.resize(16, ' ');
        s += "    " + key + ": " + v + "\r\n";
    }
    return s;
}

// The container has a title of its own, ahead of the first stream line. The "neither" case expects
// "Unknow", which fails if that title is taken for a stream's.
const std::string Header = "Format: matroska,webm\r\nFile Size: 1.20 MB\r\n"
                           "  Duration: 00:00:10.000, start: 0.000000, bitrate: 1000 kb/s\r\n"
                           "    title           : Container title\r\n";
// This stream is marked default too, so the cases with two audio streams also show that a video
// flag leaves the audio order alone.
const std::string Video = stream("0, 1/1000: Video: h264 (High), yuv420p, 320x240, 25 fps (default)");
// Of these five comma-separated fields the expected entries keep the first three, "aac, 48000 Hz,
// stereo".
const std::string Aac = "aac, 48000 Hz, stereo, fltp, 128 kb/s";

struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> audio;
    std::vector<std::string> subtitles;
};

} // namespace

TEST(StreamList, ReadsNamesDetailsAndOrder)
{
    // A code missing from the table is kept raw, as with "jpn". In the position case the default
    // audio is stream 3 but the second audio entry, so 3 cannot serve as an index into the audio
    // list; the entry moves to the front and keeps its number.
    const Case cases[] = {
        {"language code from the table",
         Video + stream("1(eng), 1/1000: Audio: " + Aac + " (default)"),
         {"English aac, 48000 Hz, stereo,1"},
         {}},
        {"a code not in the table stays",
         Video + stream("1(jpn), 1/1000: Audio: " + Aac),
         {"jpn aac, 48000 Hz, stereo,1"},
         {}},
        {"title without language",
         Video + stream("1, 1/1000: Audio: " + Aac, {{"title", "Commentary"}}),
         {"Commentary aac, 48000 Hz, stereo,1"},
         {}},
        {"title looked up in the table",
         Video + stream("1, 1/1000: Audio: " + Aac, {{"title", "english"}}),
         {"English aac, 48000 Hz, stereo,1"},
         {}},
        {"language wins over title",
         Video + stream("1(fre), 1/1000: Audio: " + Aac, {{"title", "Director"}}),
         {"French aac, 48000 Hz, stereo,1"},
         {}},
        {"neither",
         Video + stream("1, 1/1000: Audio: " + Aac, {{"handler_name", "SoundHandler"}}),
         {"Unknow aac, 48000 Hz, stereo,1"},
         {}},
        {"titles in Chinese are kept as they are",
         Video + stream("1, 1/1000: Audio: " + Aac, {{"title", "国语"}}),
         {"国语 aac, 48000 Hz, stereo,1"},
         {}},
        {"the default stream goes first",
         Video + stream("1(eng), 1/1000: Audio: " + Aac) + stream("2(jpn), 1/1000: Audio: " + Aac + " (default)"),
         {"jpn aac, 48000 Hz, stereo,2", "English aac, 48000 Hz, stereo,1"},
         {}},
        {"default is found by position, not stream number",
         Video + stream("1(eng), 1/1000: Audio: " + Aac) + stream("2(deu), 1/1000: Subtitle: subrip") +
             stream("3(spa), 1/1000: Audio: " + Aac + " (default)"),
         {"spa aac, 48000 Hz, stereo,3", "English aac, 48000 Hz, stereo,1"},
         {"German,2"}},
        {"audio-only file with the second stream default",
         stream("0, 1/44100: Audio: mp3, 44100 Hz, stereo, fltp, 192 kb/s") +
             stream("1, 1/44100: Audio: mp3, 44100 Hz, mono, fltp, 64 kb/s (default)"),
         {"Unknow mp3, 44100 Hz, mono,1", "Unknow mp3, 44100 Hz, stereo,0"},
         {}},
        {"a value saying default is no flag",
         Video + stream("1, 1/1000: Audio: " + Aac) +
             stream("2, 1/1000: Audio: " + Aac, {{"comment", "not the default"}}),
         {"Unknow aac, 48000 Hz, stereo,1", "Unknow aac, 48000 Hz, stereo,2"},
         {}},
        {"subtitles: language, title, neither",
         Video + stream("1(zho), 1/1000: Subtitle: subrip") +
             stream("2, 1/1000: Subtitle: ass (default)", {{"title", "Signs"}}) + stream("3, 1/1000: Subtitle: subrip"),
         {},
         {"Chinese,1", "Signs,2", "Unknow,3"}},
        {"short audio details end with the line",
         Video + stream("1, 1/1000: Audio: pcm_s16le, 8000 Hz") + stream("2(kor), 1/1000: Audio: " + Aac),
         {"Unknow pcm_s16le, 8000 Hz,1", "Korean aac, 48000 Hz, stereo,2"},
         {}},
        {"language before a stream id",
         stream("1(eng)[0x101], 1/90000: Audio: " + Aac),
         {"English aac, 48000 Hz, stereo,1"},
         {}},
        {"other kinds add nothing",
         Video + stream("1, 1/1000: Data: bin_data") + stream("2, 1/1000: Attachment: ttf"),
         {},
         {}},
        {"no stream lines", Header, {}, {}},
        {"a stream line cut short", Video + "  Stream #1(eng)", {}, {}},
    };
    for (const auto& c : cases) {
        // Header goes in front here, so the "no stream lines" case parses it twice and still
        // expects two empty lists.
        StreamLists lists = readStreamLists(Header + c.text);
        EXPECT_EQ(lists.audio, c.audio) << c.what;
        EXPECT_EQ(lists.subtitles, c.subtitles) << c.what;
    }
}

TEST(StreamList, LanguageTableByFirstTwoCharacters)
{
    // "deu" matches as "de" and "jap" as "ja", while "jpn" starts with "jp" and finds nothing.
    // Upper case does not match, and a code shorter than two characters gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"en", "English"},    {"fra", "French"},   {"es", "Spanish"},    {"deu", "German"},  {"dan", "Danish"},
        {"ita", "Italian"},   {"jap", "Japanese"}, {"pt", "Portuguese"}, {"rus", "Russian"}, {"fin", "Finnish"},
        {"nor", "Norwegian"}, {"tr", "Turkish"},   {"zho", "Chinese"},   {"kor", "Korean"},  {"ara", "Arabic"},
        {"jpn", ""},          {"spa", ""},         {"EN", ""},           {"e", ""},          {"", ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(languageName(code), name) << code;
}
