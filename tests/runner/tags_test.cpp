// The source's tags, stream languages, chapters and file time reach the output, per container,
// as ffprobe reads them; and nothing of them when the choice is off.
#include "RunnerFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace runnertest {
namespace {

namespace fs = std::filesystem;

// A 3-second clip with file tags, a language on each stream and two chapters.
std::string taggedSource(const fs::path& folder)
{
    const fs::path meta = folder / "tags.txt";
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before ffmpeg reads it. The time base of 1/1000 makes the chapter marks milliseconds: 0
    // to 1.5 s and 1.5 to 3 s, together the length of the clip.
    std::ofstream(meta) << ";FFMETADATA1\n"
                           "title=Harbour at dawn\nartist=Ada Quill\nalbum=Sea studies\ndate=2019\n"
                           "creation_time=2019-05-04T10:20:30.000000Z\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Boats\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Gulls\n";
    const fs::path out = folder / "tagged.mkv";
    // Inputs count from 0: test picture, tone, tags file. That is why -map_metadata and
    // -map_chapters both name 2. The languages are set per stream, as the tags file holds none.
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                            "testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 -i " +
        testsupport::quote(meta.string()) +
        " -map 0:v -map 1:a -map_metadata 2 -map_chapters 2 -metadata:s:v:0 language=eng "
        "-metadata:s:a:0 language=fra -c:v mpeg4 -c:a aac " +
        testsupport::quote(out.string()) + " 2>&1";
    // A failed ffmpeg gives an empty path, which the tests assert on before they go further.
    return testsupport::run(cmd) == 0 ? out.string() : std::string();
}

int chapterCount(const std::string& path)
{
    std::string out;
    // The csv form without section names prints one line per chapter, so counting the lines that
    // aren't empty counts the chapters.
    testsupport::run("ffprobe -v error -show_chapters -of csv=p=0 " + testsupport::quote(path), &out);
    std::istringstream lines(out);
    int n = 0;
    for (std::string l; std::getline(lines, l);)
        n += !l.empty();
    return n;
}

std::string tag(const std::string& path, const std::string& key, const std::string& streams = "")
{
    // Without a stream selector the tag is read from the file as a whole; with one such as "a:0"
    // it is read from that stream.
    return testsupport::probe(path, (streams.empty() ? "format_tags=" : "stream_tags=") + key, streams);
}

class TagsTest : public RunnerTest {
protected:
    int profileNamed(const std::string& name) const
    {
        for (int i = 0; i < profiles.size(); ++i)
            if (profiles[i].Name == name)
                return i;
        // The failure is recorded without leaving the function. Returning 0 lets the caller carry
        // on with an index, but the test has already failed.
        ADD_FAILURE() << "no profile " << name;
        return 0;
    }
    // Converts `source` with the profile and returns the output file.
    std::string convert(const std::string& source, const std::string& profileName)
    {
        auto t = addFile(source, profileNamed(profileName));
        // The order matters: the task is tested before it is used, and the list of outputs is
        // known to hold something before back() is called. Any failed step gives an empty path.
        if (!t || !runToEnd() || !t->Converted || runner->summary().outputs.empty())
            return {};
        return runner->summary().outputs.back();
    }
};

} // namespace

TEST_F(TagsTest, TagsLanguagesChaptersAndTheFileTimeReachEachContainer)
{
    const std::string source = taggedSource(dir.path());
    ASSERT_FALSE(source.empty());
    // 400 days back, so the output can only carry this time if it was copied from the source, not
    // by having just been written.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(source, then);

    struct Case {
        const char* profile;
        bool pictures; // a video stream with its language
        bool chapters;
        bool creationTime;
    };
    // MP3 is the one case not checked for a creation time. The two audio profiles also skip the
    // language checks, those of the sound stream included.
    for (const Case& c : {Case{"MP4 Video (H.264)", true, true, true}, Case{"MKV Video (H.264)", true, true, true},
                          Case{"MP3 Audio", false, true, false}, Case{"M4A Audio", false, true, true}}) {
        SCOPED_TRACE(c.profile);
        // Takes the previous case's task off the list, so each run converts just the one file.
        tasks.clearAll();
        const std::string out = convert(source, c.profile);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(tag(out, "title"), "Harbour at dawn");
        EXPECT_EQ(tag(out, "artist"), "Ada Quill");
        EXPECT_EQ(tag(out, "album"), "Sea studies");
        EXPECT_EQ(tag(out, "date"), "2019");
        if (c.creationTime) {
            // The first 19 characters end at the seconds, so the fraction and the "Z" after them
            // may be written differently.
            EXPECT_EQ(tag(out, "creation_time").substr(0, 19), "2019-05-04T10:20:30");
        }
        if (c.pictures) {
            EXPECT_EQ(tag(out, "language", "v:0"), "eng");
            EXPECT_EQ(tag(out, "language", "a:0"), "fra");
        }
        if (c.chapters) {
            EXPECT_EQ(chapterCount(out), 2);
        }
        EXPECT_EQ(fs::last_write_time(out), then);
    }
}

TEST_F(TagsTest, WithTheChoiceOffNothingOfTheSourceIsKept)
{
    const std::string source = taggedSource(dir.path());
    ASSERT_FALSE(source.empty());
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(source, then);
    // Has to be set before convert, which builds and runs the task in one go.
    settings.setKeepSourceTags(false);

    const std::string out = convert(source, "MKV Video (H.264)");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(tag(out, "title"), "");
    EXPECT_EQ(tag(out, "artist"), "");
    EXPECT_EQ(chapterCount(out), 0);
    // The output should carry the time of its own writing, about 400 days after `then`. One day of
    // margin is enough to tell it from a copied time.
    EXPECT_GT(fs::last_write_time(out), then + std::chrono::hours(24));
}

} // namespace runnertest
