/*
 * Reads the profile catalogue, format.dat, into a list of TFormat. loadCatalogue() reads the file
 * within a size limit and passes its text to parseCatalogue(), which splits it into lines, runs
 * Reader over them and then sorts and renumbers the categories. Reader goes by line position
 * rather than parsing markup, so the order of its reads is the file format. The first mismatch
 * throws and ends the whole read; the caller then gets an error text and no partial list.
 */
#include "Catalogue.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

#include "AsciiText.h"
#include "BoundedFile.h"

namespace brindle {

namespace {

constexpr const char* EndMarker = "</Product>";

// Thrown inside the reader only; parseCatalogue turns it into the result's error text.
struct CatalogueError {
    std::string text;
};

// Accepts both line endings, and a final line break adds no empty line: "a\r\nb\n" gives "a" and
// "b". Empty lines inside the text are kept, as entries are read by line count.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A cursor over the lines. `at_` is the next line to read; take() moves it on, and everything that
// reads a value goes through take(). Methods that can complain about a line note `at_` before
// taking it, so the message names that line and not the one after.
class Reader {
public:
    explicit Reader(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    std::vector<TFormat> readAll()
    {
        std::vector<TFormat> out;
        at_ = 1; // the first line is never examined
        for (;;) {
            if (at_ >= lines_.size())
                fail(at_, std::string("expected an entry or the end marker \"") + EndMarker + "\", but the file ends");
            // The marker may stand anywhere in the line, and nothing after that line is read. It
            // is looked for only between entries.
            if (lines_[at_].find(EndMarker) != std::string::npos)
                break;
            out.push_back(readEntry());
        }
        if (out.empty())
            fail(at_, "the catalogue holds no profiles");
        return out;
    }

private:
    // A line of the file as an error message shows it: bytes that are not printable ASCII as
    // "\\xNN" (a damaged file may hold anything), and no longer than a message line should be.
    static std::string shown(const std::string& line)
    {
        static const char* const hex = "0123456789abcdef";
        constexpr size_t Longest = 160;
        std::string out;
        for (size_t i = 0; i < line.size() && out.size() < Longest; ++i) {
            // Unsigned, so that a byte from 0x80 up does not become a negative index into `hex`:
            // 0xe9 is shown as \xe9.
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c >= 0x20 && c < 0x7f) {
                out += static_cast<char>(c);
            } else {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        if (out.size() >= Longest)
            out += "...";
        return out;
    }

    [[noreturn]] void fail(size_t index, const std::string& what) const
    {
        // `index` counts from 0, the message from 1.
        throw CatalogueError{"format.dat line " + std::to_string(index + 1) + ": " + what};
    }

    // The reference stays valid because lines_ is not changed after construction. `what` serves
    // only the error message; the content of the line is not checked here.
    const std::string& take(const char* what)
    {
        if (at_ >= lines_.size())
            fail(at_, std::string("expected ") + what + ", but the file ends");
        return lines_[at_++];
    }

    void skip(const char* what) { take(what); }

    // Looks without moving the cursor, and is false at the end of the file, so an optional line
    // can be tested for at any point.
    bool nextContains(const char* tag) const
    {
        return at_ < lines_.size() && lines_[at_].find(tag) != std::string::npos;
    }

    // Takes the text between the first ">" and the next "<" of one line: "<Width>640</Width>"
    // gives "640". The tag name is not compared with `what`, and the value may be empty, which
    // suits the text fields but fails in number().
    std::string value(const char* what)
    {
        const size_t index = at_;
        const std::string& line = take(what);
        size_t open = line.find('>');
        size_t close = open == std::string::npos ? std::string::npos : line.find('<', open + 1);
        if (close == std::string::npos)
            fail(index,
                 std::string("expected ") + what + " as a value between \">\" and \"<\", found \"" + shown(line) +
                     "\"");
        return line.substr(open + 1, close - open - 1);
    }

    int64_t number(const std::string& text, size_t index, const char* what, int64_t lo, int64_t hi) const
    {
        std::string t = ascii::trim(text, ascii::Blanks);
        int64_t v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // The number must fill the trimmed text and lie in the range, so "12a", an empty value
        // and, for 32 bits, 2147483648 are all errors instead of being cut or wrapped.
        if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v < lo || v > hi)
            fail(index, std::string("expected a whole number for ") + what + ", found \"" + shown(text) + "\"");
        return v;
    }

    int64_t int64Value(const char* what)
    {
        const size_t index = at_;
        return number(value(what), index, what, std::numeric_limits<int64_t>::min(),
                      std::numeric_limits<int64_t>::max());
    }

    int32_t int32Value(const char* what)
    {
        // Noted before value() moves the cursor on.
        const size_t index = at_;
        return static_cast<int32_t>(
            number(value(what), index, what, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    }

    void header(TFormat& f)
    {
        const size_t index = at_;
        const std::string& line = take("an entry header");
        std::vector<std::string> quoted;
        size_t pos = 0;
        // The five values are told apart by their order alone; the attribute names around them are
        // not looked at.
        while (quoted.size() < 5) {
            size_t open = line.find('"', pos);
            size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
            if (close == std::string::npos)
                fail(index,
                     "expected an entry header with five double-quoted values (Number, Ext, Label, Picture, "
                     "CategoryId), found \"" +
                         shown(line) + "\"");
            quoted.push_back(line.substr(open + 1, close - open - 1));
            // Goes past the closing quote, which would otherwise be taken as the opening quote of
            // the next value.
            pos = close + 1;
        }
        f.Number = static_cast<int32_t>(number(quoted[0], index, "Number", std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
        f.Ext = quoted[1];
        f.Label = quoted[2];
        f.Picture = quoted[3];
        f.CategoryId = static_cast<int32_t>(number(quoted[4], index, "CategoryId", std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
    }

    // Reads one entry from its header to its two closing lines. Each step takes exactly one line
    // unless it is guarded by nextContains(), so adding, dropping or moving a step shifts every
    // later field of the entry.
    TFormat readEntry()
    {
        TFormat f;
        header(f);
        f.Name = value("Name");
        skip("the line after Name");
        f.Remark = value("Remark");
        f.Resolutions = value("Resolutions");
        f.FrameRates = value("FrameRates");
        f.VideoBitrates = value("VideoBitrates");
        f.AudioBitrates = value("AudioBitrates");
        f.SampleRates = value("SampleRates");
        f.ChannelChoices = value("ChannelChoices");
        // An optional list comes with a value, as an empty element, or not at all. The tag is
        // matched with its closing bracket, so the two forms are not confused; in the last two
        // cases the field keeps its default.
        if (nextContains("<AudioEnclist>"))
            f.AudioEncoders = value("AudioEncoders");
        if (nextContains("<AudioEnclist/>"))
            ++at_;
        if (nextContains("<VideoEnclist>"))
            f.VideoEncoders = value("VideoEncoders");
        if (nextContains("<VideoEnclist/>"))
            ++at_;
        skip("the line before Width");
        f.Width = int32Value("Width");
        skip("the line after Width");
        f.Height = int32Value("Height");
        f.Video_Bitrate = int64Value("Video_Bitrate");
        // Stored as whole thousandths: 29970 becomes 29.97.
        f.Frame_Rate = static_cast<double>(int64Value("Frame_Rate (thousandths)")) / 1000.0;
        f.Sample_Rate = int64Value("Sample_Rate");
        f.Audio_Bitrate = int64Value("Audio_Bitrate");
        f.Channels = int32Value("Channels");
        f.Interpolation = int32Value("Interpolation");
        f.ResizeStyle = int32Value("ResizeStyle");
        f.Zoom = int32Value("Zoom");
        if (nextContains("<AudioEncoder>"))
            f.AudioEncoder = value("AudioEncoder");
        if (nextContains("<AudioEncoder/>"))
            ++at_;
        if (nextContains("<VideoEncoder>"))
            f.VideoEncoder = value("VideoEncoder");
        if (nextContains("<VideoEncoder/>"))
            ++at_;
        // Absent in some entries; the field then keeps its default and no line is used up.
        if (nextContains("<Norm>"))
            f.Norm = int32Value("Norm");
        if (nextContains("<Formate>"))
            f.Formate = int32Value("Formate");
        skip("the first closing line of the entry");
        skip("the second closing line of the entry");
        return f;
    }

    std::vector<std::string> lines_;
    size_t at_ = 0;
};

} // namespace

void sortAndRenumber(std::vector<TFormat>& profiles)
{
    // Stable, so profiles of one category stay in the order of the file.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const TFormat& a, const TFormat& b) { return a.CategoryId < b.CategoryId; });
    int distinct = 0;
    int32_t previous = 0;
    for (size_t i = 0; i < profiles.size(); ++i) {
        // Kept before it is overwritten, because the next profile must be compared with the number
        // from the file, not the new one.
        const int32_t original = profiles[i].CategoryId;
        // The test for the first profile is needed because its category may be 0, the starting
        // value of `previous`.
        if (i == 0 || original != previous)
            ++distinct;
        previous = original;
        // The lowest category keeps its number and the following ones become 3, 4 and so on: 1, 1,
        // 5, 9 turns into 1, 1, 3, 4.
        if (distinct >= 2)
            profiles[i].CategoryId = distinct + 1;
    }
}

CatalogueResult parseCatalogue(const std::string& text)
{
    CatalogueResult result;
    try {
        result.profiles = Reader(splitLines(text)).readAll();
    } catch (const CatalogueError& e) {
        result.error = e.text;
        return result;
    }
    // Reached only when every entry was read, so the renumbering sees the complete list.
    sortAndRenumber(result.profiles);
    result.ok = true;
    return result;
}

CatalogueResult loadCatalogue(const std::filesystem::path& file)
{
    // The catalogue holds a few hundred profiles in well under a megabyte.
    constexpr uint64_t maxBytes = uint64_t(16) << 20;
    std::string text;
    const BoundedRead read = readBoundedFile(file, maxBytes, text);
    if (read == BoundedRead::Ok)
        return parseCatalogue(text);
    // A file that could not be read is reported with its path, whereas errors from parsing name a
    // line.
    CatalogueResult r;
    if (read == BoundedRead::Missing)
        r.error = "format.dat cannot be opened: " + file.string();
    else
        r.error = "format.dat cannot be read: " + file.string() + ": " + boundedReadReason(read, maxBytes);
    return r;
}

} // namespace brindle
