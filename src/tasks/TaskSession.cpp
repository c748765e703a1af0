/*
 * Turns the task list into text and back, and keeps that text on disk with the thumbnails beside
 * it. One field visitor, storedFields, drives both directions: Writer emits a "key=value" line per
 * field, and Reader takes one parsed line and sets the field whose name matches.
 * SessionStore::save builds the text, skips the write when nothing changed, and otherwise writes
 * pictures, then the list, then drops pictures that are no longer named. SessionStore::load reads
 * within a size limit, parses, and attaches the pictures last. The text must come out the same for
 * the same state, because save compares it with what it wrote before.
 */
#include "TaskSession.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "BoundedFile.h"
#include "IniFile.h"
#include "TaskList.h"
#include "ProgramFolder.h"

namespace brindle::session {

namespace fs = std::filesystem;

namespace {

// The first line of the file must equal this exactly, so changing it makes every list already
// saved read as Damaged.
constexpr const char* Header = "Quillmoor Brindle task list";

// Every stored field of a task, by its own name. Progress and remaining times are left out:
// a task that was converting starts again, and leaving them out keeps the text still while a
// batch runs, so nothing is written for them.
template <typename Visit>
void storedFields(TDVDItem& t, Visit&& v)
{
    // These strings are the file format. A renamed key is passed over when an older file is read,
    // and the field keeps its fresh value. The order here sets the order of the lines, but reading
    // goes by name. A field of a new type needs an overload in both Writer and Reader.
    v("SrcWidth", t.SrcWidth);
    v("SrcHeight", t.SrcHeight);
    v("AspectClass", t.AspectClass);
    v("DurationText", t.DurationText);
    v("OutputBase", t.OutputBase);
    v("Ticked", t.Ticked);
    v("Converted", t.Converted);
    v("AudioIndex", t.AudioIndex);
    v("SubtitleIndex", t.SubtitleIndex);
    v("AudioList", t.AudioList);
    v("SubtitleList", t.SubtitleList);
    v("VideoStreamCount", t.VideoStreamCount);
    v("FirstVideoStream", t.FirstVideoStream);
    v("AudioStreamCount", t.AudioStreamCount);
    v("MainMovie", t.MainMovie);
    v("Probed", t.Probed);
    v("ProbeOK", t.ProbeOK);
    v("TitleNumber", t.TitleNumber);
    v("VobPath", t.VobPath);
    v("VobCount", t.VobCount);
    v("TitleSize", t.TitleSize);
    v("StartSector", t.StartSector);
    v("DiscTimeText", t.DiscTimeText);
    v("SourcePath", t.SourcePath);
    v("SourceSizeText", t.SourceSizeText);
    v("ProfileName", t.ProfileName);
    v("OutputSizeText", t.OutputSizeText);
    v("StateText", t.StateText);
    v("OutputName", t.OutputName);
    v("Duration", t.Duration);
    v("ProfileIndex", t.ProfileIndex);
    v("InWidth", t.InWidth);
    v("InHeight", t.InHeight);
    v("ProfileLabel", t.ProfileLabel);
    v("OutExt", t.OutExt);
    v("OutWidth", t.OutWidth);
    v("OutHeight", t.OutHeight);
    v("AspectChoice", t.AspectChoice);
    v("SrcFormat", t.SrcFormat);
    v("SrcVideoBitrate", t.SrcVideoBitrate);
    v("SrcFps", t.SrcFps);
    v("SrcSampleRate", t.SrcSampleRate);
    v("SrcAudioBitrate", t.SrcAudioBitrate);
    v("SrcChannels", t.SrcChannels);
    v("SrcAspect", t.SrcAspect);
    v("SrcAudioCodec", t.SrcAudioCodec);
    v("SrcVideoCodec", t.SrcVideoCodec);
    v("SrcHdr", t.SrcHdr);
    v("OutVideoBitrate", t.OutVideoBitrate);
    v("OutFps", t.OutFps);
    v("OutSampleRate", t.OutSampleRate);
    v("OutAudioBitrate", t.OutAudioBitrate);
    v("OutChannels", t.OutChannels);
    v("Interpolation", t.Interpolation);
    v("ResizeStyle", t.ResizeStyle);
    v("Zoom", t.Zoom);
    v("OutAudioCodec", t.OutAudioCodec);
    v("OutVideoCodec", t.OutVideoCodec);
    v("Norm", t.Norm);
    v("Volume", t.Volume);
    v("Formate", t.Formate);
    v("Deinterlace", t.Deinterlace);
    v("PictureEdited", t.PictureEdited);
    visitStoredEffects(t.Effects, v);
    v("MergeThis", t.MergeThis);
    v("TrimStart", t.TrimStart);
    v("TrimEnd", t.TrimEnd);
    v("CropOn", t.Effects.CropOn);
    v("CropRectLeft", t.CropRectLeft);
    v("CropRectRight", t.CropRectRight);
    v("CropRectTop", t.CropRectTop);
    v("CropRectBottom", t.CropRectBottom);
    v("CropBoxLeft", t.CropBoxLeft);
    v("CropBoxRight", t.CropBoxRight);
    v("CropBoxTop", t.CropBoxTop);
    v("CropBoxBottom", t.CropBoxBottom);
    v("PreviewScaleX", t.PreviewScaleX);
    v("PreviewScaleY", t.PreviewScaleY);
    v("CropLeft", t.CropLeft);
    v("CropRight", t.CropRight);
    v("CropTop", t.CropTop);
    v("CropBottom", t.CropBottom);
    v("Downloading", t.Downloading);
    v("MediaUrl", t.MediaUrl);
    v("PageUrl", t.PageUrl);
}

// A value on one line: "\" , line breaks and carriage returns escaped.
std::string escape(const std::string& s)
{
    // The result holds no line break, so parseSession can read one value per getline. "=" needs no
    // escape, since the parser splits at the first one only.
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The reverse of escape(). False for a backslash at the very end or before any character other
// than a backslash, n or r; `out` then holds only the part read so far.
bool unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // Steps onto the character after the backslash; the loop's own ++i then moves past the
        // pair.
        if (++i == s.size())
            return false;
        switch (s[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// The whole string must be the number: "12" reads, while "12x", " 12", "+12" and an empty string
// fail, as does a value too large for the type. from_chars ignores the locale, so a file reads the
// same under any language setting.
template <typename Number>
bool parseNumber(const std::string& s, Number& v)
{
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Uses to_chars for the same reason parseNumber uses from_chars: the decimal point stays "." in
// every locale. The buffer is not null-terminated, so the string's end comes from r.ptr.
std::string numberText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v); // shortest text that reads back the same
    return std::string(buf, r.ptr);
}

// Visitor that appends one line per field to `out`. It takes its values by non-const reference
// only because storedFields is shared with Reader; it changes none of them.
struct Writer {
    std::string& out;
    void line(const char* key, const std::string& value) { out.append(key).append("=").append(escape(value)) += '\n'; }
    void operator()(const char* key, int& v) { line(key, std::to_string(v)); }
    void operator()(const char* key, int64_t& v) { line(key, std::to_string(v)); }
    void operator()(const char* key, bool& v) { line(key, v ? "1" : "0"); }
    void operator()(const char* key, double& v) { line(key, numberText(v)); }
    void operator()(const char* key, std::string& v) { line(key, v); }
    void operator()(const char* key, std::vector<std::string>& v)
    {
        // A list of two becomes "AudioList.count=2" followed by two "AudioList=" lines. The count
        // line is what records an empty list, which has no entry lines at all.
        line((std::string(key) + ".count").c_str(), std::to_string(v.size()));
        for (const auto& e : v)
            line(key, e);
    }
};

// Sets the field named `key` from `value`; false when the value does not read as its type.
struct Reader {
    // A Reader lives for one line of the file. `key` and `value` refer to the parser's strings,
    // and `listsSeen` to a set that outlasts the Reader, since a list is spread over several
    // lines.
    const std::string& key;
    const std::string& value;
    bool ok = true;
    bool matched = false;
    std::set<std::string>& listsSeen;
    template <typename Number>
    void number(const char* k, Number& v)
    {
        if (key != k)
            return;
        matched = true;
        // An unmatched key never gets here, so `ok` stays true for names that are not known.
        ok = parseNumber(value, v);
    }
    void operator()(const char* k, int& v) { number(k, v); }
    void operator()(const char* k, int64_t& v) { number(k, v); }
    void operator()(const char* k, double& v) { number(k, v); }
    void operator()(const char* k, bool& v)
    {
        if (key != k)
            return;
        matched = true;
        // Stricter than the switches in the file's head, which take any number: here "2" or "true"
        // makes the line unreadable.
        ok = value == "0" || value == "1";
        v = value == "1";
    }
    void operator()(const char* k, std::string& v)
    {
        if (key != k)
            return;
        matched = true;
        v = value;
    }
    void operator()(const char* k, std::vector<std::string>& v)
    {
        if (key != k)
            return;
        matched = true;
        // The first entry of a list within a task replaces what the fresh task held, and later
        // ones append. With "AudioList=a" then "AudioList=b", only the first insert succeeds, so
        // the result is a, b.
        if (listsSeen.insert(k).second)
            v.clear();
        v.push_back(value);
    }
};

// FNV-1a, 64 bits. Passing an earlier result as `h` continues the hash over another block. The
// results name files and folders that later runs look up, so they must not change between runs,
// which std::hash does not promise.
uint64_t fnv1a(uint64_t h, const void* data, size_t n)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// A list of thousands of tasks takes a few megabytes; a thumbnail a few hundred kilobytes.
constexpr uint64_t MaxSessionBytes = uint64_t(64) << 20;
constexpr uint64_t MaxThumbnailBytes = uint64_t(16) << 20;

// A thumbnail file: "W H DEPTH\n" and the rows.
std::string thumbnailBytes(const Bitmap& b)
{
    std::string out = std::to_string(b.width) + " " + std::to_string(b.height) + " " + std::to_string(b.depth) + "\n";
    out.append(reinterpret_cast<const char*>(b.data.data()), b.data.size());
    return out;
}

// Reverse of thumbnailBytes(). Whatever does not fit the format gives back the default Bitmap, so
// a bad picture file costs only the picture and not the task.
Bitmap thumbnailFrom(const std::string& bytes)
{
    Bitmap b;
    const size_t nl = bytes.find('\n');
    // The size line is short, so a line break further in than this means the file is something
    // else.
    if (nl == std::string::npos || nl > 32)
        return b;
    int w = 0, h = 0, d = 0;
    if (std::sscanf(bytes.substr(0, nl).c_str(), "%d %d %d", &w, &h, &d) != 3)
        return b;
    // Checked before the casts below: a negative number would turn into a huge size_t. With these
    // limits the product is at most 4096 x 4096 x 4 bytes.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || (d != 24 && d != 32))
        return b;
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(d / 8);
    // The rest of the file must be exactly the pixels. "160 120 24" is 10 characters, so nl is 10,
    // and 160 x 120 x 3 = 57600 bytes must follow the line break.
    if (bytes.size() - nl - 1 != size)
        return b;
    b.allocate(w, h, d);
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(nl + 1), bytes.end(), b.data.begin());
    return b;
}

} // namespace

// Tasks with identical pictures get the same name and so share one file.
std::string thumbnailName(const Bitmap& b)
{
    if (b.empty())
        return {};
    uint64_t h = 14695981039346656037ull;
    const int dims[3] = {b.width, b.height, b.depth};
    // The dimensions go into the hash first, so that the same bytes laid out as 2 x 8 and as 8 x 2
    // get different names.
    h = fnv1a(h, dims, sizeof dims);
    h = fnv1a(h, b.data.data(), b.data.size());
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.thumb", static_cast<unsigned long long>(h));
    return name;
}

// Everything before the first "[task]" line is read back as the head of the file, so a
// session-wide value must be written above the loop. Every entry's `task` must be set, as it is
// dereferenced unchecked.
std::string sessionText(const TaskSession& s)
{
    std::string out;
    out.reserve(4096 * (s.tasks.size() + 1));
    out += Header;
    out += '\n';
    Writer w{out};
    // Local copies, here and below, because Writer takes non-const references and the session is
    // const.
    int version = SessionVersion;
    w("version", version);
    bool batch = s.batchRunning, merge = s.merge, dvd = s.dvdMode;
    int current = s.currentIndex, catalogue = s.catalogue, count = static_cast<int>(s.tasks.size());
    w("batch", batch);
    w("merge", merge);
    w("dvd", dvd);
    w("current", current);
    w("catalogue", catalogue);
    w("tasks", count);
    for (const SessionEntry& e : s.tasks) {
        out += "[task]\n";
        TDVDItem& t = *e.task;
        storedFields(t, w);
        // Only the picture's name is stored. It is a hash of the content, so a changed picture
        // also changes the text and makes save() write again.
        w.line("Thumbnail", thumbnailName(t.Thumbnail));
        // A running download's progress moves all the time and comes back once it resumes.
        if (e.download.target.empty()) {
            const TDVDItem::DownloadSnapshot p = t.downloadProgress();
            int percent = p.percent;
            w("DownloadPercent", percent);
            w.line("DownloadState", p.state);
        } else {
            // With these lines in place of the download progress, a reloaded task keeps the
            // progress values of a fresh record.
            w.line("Resume.Target", e.download.target);
            int64_t size = e.download.expectedSize;
            w("Resume.Size", size);
        }
        if (!e.outputFile.empty())
            w.line("Output.File", e.outputFile);
    }
    // The closing line repeats the count from the head; parseSession takes a file without it as
    // cut short.
    w("end", count);
    return out;
}

// Reads line by line; `entry` is null while in the head and afterwards points to the task being
// filled. On a result other than Ok, `s` may be partly filled, and the caller has to discard it.
ParseResult parseSession(const std::string& text, TaskSession& s, std::string& error)
{
    s = TaskSession();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != Header) {
        error = "it is not a task list";
        return ParseResult::Damaged;
    }
    // No list has this length, so a file that never gives its count cannot pass the check at
    // "end".
    int announced = -1;
    bool ended = false;
    SessionEntry* entry = nullptr;
    std::set<std::string> listsSeen;
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (ended) {
            error = "it goes on after its end";
            return ParseResult::Damaged;
        }
        if (line == "[task]") {
            s.tasks.push_back({TaskList::newTask(), {}, {}, {}});
            // Taken anew after each push_back, because growing the vector may move the entries and
            // leave the old pointer dangling.
            entry = &s.tasks.back();
            listsSeen.clear();
            continue;
        }
        // Splits at the first "=", so a value such as "x?a=b" stays whole. A line with no "=",
        // even a blank one, is damage.
        const size_t eq = line.find('=');
        std::string value;
        if (eq == std::string::npos || !unescape(line.substr(eq + 1), value)) {
            error = "line " + std::to_string(lineNo) + " cannot be read";
            return ParseResult::Damaged;
        }
        const std::string key = line.substr(0, eq);
        bool ok = true;
        if (!entry) {
            int n = 0;
            // Every head value is a number, so it is parsed before the key is looked at. An
            // unknown key is passed over here too, provided its value is a number.
            ok = parseNumber(value, n);
            if (key == "version") {
                // The version is the first line after the header, so a newer file is reported as
                // Newer before any of its other lines could be taken for damage.
                if (ok && n > SessionVersion) {
                    error = "it was written by a newer version of the program";
                    return ParseResult::Newer;
                }
                ok = ok && n >= 1;
            } else if (key == "batch") {
                s.batchRunning = n != 0;
            } else if (key == "merge") {
                s.merge = n != 0;
            } else if (key == "dvd") {
                s.dvdMode = n != 0;
            } else if (key == "current") {
                s.currentIndex = n;
            } else if (key == "catalogue") {
                s.catalogue = n;
            } else if (key == "tasks") {
                announced = n;
            }
        } else if (key == "end") {
            int n = -1;
            // All three counts must agree. If "end=12" were cut to "end=1", the 1 would differ
            // from the announced 12.
            ended = parseNumber(value, n) && n == announced && n == static_cast<int>(s.tasks.size());
            if (!ended) {
                error = "its tasks are incomplete";
                return ParseResult::Damaged;
            }
        } else if (key == "Thumbnail") {
            entry->thumbnail = value;
        } else if (key == "DownloadPercent") {
            ok = parseNumber(value, entry->task->DownloadPercent);
        } else if (key == "DownloadState") {
            entry->task->DownloadState = value;
        } else if (key == "Resume.Target") {
            entry->download.target = value;
        } else if (key == "Resume.Size") {
            ok = parseNumber(value, entry->download.expectedSize);
        } else if (key == "Output.File") {
            entry->outputFile = value;
        } else if (key.size() > 6 && key.compare(key.size() - 6, 6, ".count") == 0) {
            // A list's length: an empty list has no entries to clear it with.
            std::vector<std::string>* list = key == "AudioList.count" ? &entry->task->AudioList
                : key == "SubtitleList.count"                         ? &entry->task->SubtitleList
                                                                      : nullptr;
            // Only a count of 0 acts here. For a longer list, the first entry line does the
            // clearing through `listsSeen`.
            size_t n = 0;
            ok = parseNumber(value, n);
            if (list && ok && n == 0)
                list->clear();
        } else {
            Reader r{key, value, true, false, listsSeen};
            storedFields(*entry->task, r);
            ok = r.ok; // a key this version does not know is passed over
        }
        if (!ok) {
            error = "line " + std::to_string(lineNo) + " has a value that is not its kind";
            return ParseResult::Damaged;
        }
    }
    if (!ended) {
        error = "it is cut short";
        return ParseResult::Damaged;
    }
    // Progress is not stored, so it is derived: a converted task shows 100, and any other starts
    // again from 0.
    for (SessionEntry& e : s.tasks)
        e.task->Progress = e.task->Converted ? 100 : 0;
    // -1 stands for no current task and is kept. Other values outside the list fall back to the
    // first task: 5 with three tasks becomes 0.
    if (s.currentIndex < -1 || s.currentIndex >= static_cast<int>(s.tasks.size()))
        s.currentIndex = s.tasks.empty() ? -1 : 0;
    return ParseResult::Ok;
}

// ---- SessionStore -----------------------------------------------------------------------

SessionStore::SessionStore(fs::path folder) : folder_(std::move(folder)) {}

// The error_code form does not throw for a file system error; a folder that cannot be examined
// counts as having no file.
bool SessionStore::exists() const
{
    std::error_code ec;
    return fs::exists(file(), ec);
}

void SessionStore::remove()
{
    std::error_code ec;
    fs::remove(file(), ec);
    fs::remove_all(folder_ / ThumbnailFolderName, ec);
    // An empty text together with lastKnown_ means "no file", which lets save() skip the removal
    // when the list is empty again.
    lastText_.clear();
    lastKnown_ = true;
}

bool SessionStore::save(const TaskSession& session)
{
    if (session.tasks.empty()) {
        // A new store has lastKnown_ false, so its first save of an empty list does remove what an
        // earlier run left behind.
        if (!(lastKnown_ && lastText_.empty()))
            remove();
        return true;
    }
    std::string text = sessionText(session);
    if (lastKnown_ && text == lastText_)
        return true;
    std::error_code ec;
    const fs::path thumbs = folder_ / ThumbnailFolderName;
    fs::create_directories(thumbs, ec);
    removeStaleTemporaries(folder_, ".session");
    removeStaleTemporaries(thumbs, ".thumb");
    // Pictures first, so the list never names one that is not there.
    std::set<std::string> names;
    for (const SessionEntry& e : session.tasks) {
        const std::string name = thumbnailName(e.task->Thumbnail);
        // The insert comes before the exists test, so `names` also gathers pictures already on
        // disk; the cleanup at the end deletes whatever is not in it. An existing file is not
        // rewritten, as its name stands for its content.
        if (name.empty() || !names.insert(name).second || fs::exists(thumbs / name, ec))
            continue;
        replaceFileAtomically(thumbs / name, thumbnailBytes(e.task->Thumbnail));
    }
    ++writes_;
    if (!replaceFileAtomically(file(), text)) {
        // What the file holds is now uncertain, so the next call must write even if its text
        // equals lastText_.
        lastKnown_ = false;
        return false;
    }
    lastText_ = std::move(text);
    lastKnown_ = true;
    // Done only after the new list is in place. Had the write failed, the previous list might
    // still name these pictures.
    for (const auto& f : fs::directory_iterator(thumbs, ec))
        if (!names.count(f.path().filename().string()))
            fs::remove(f.path(), ec);
    return true;
}

// Being const, this leaves lastText_ and lastKnown_ alone, so loading does not count as knowing
// the file: the first save of a new store still writes.
SessionStore::Loaded SessionStore::load() const
{
    Loaded l;
    std::string text;
    const BoundedRead read = readBoundedFile(file(), MaxSessionBytes, text);
    if (read == BoundedRead::Missing)
        return l;
    if (read != BoundedRead::Ok) {
        l.status = Loaded::Status::Damaged;
        l.error = file().string() + ": " + boundedReadReason(read, MaxSessionBytes);
        return l;
    }
    switch (parseSession(text, l.session, l.error)) {
    case ParseResult::Ok:
        l.status = Loaded::Status::Ok;
        break;
    case ParseResult::Damaged:
        l.status = Loaded::Status::Damaged;
        // Drops the tasks read before the fault, so a caller never sees half a list.
        l.session = TaskSession();
        return l;
    case ParseResult::Newer:
        l.status = Loaded::Status::Newer;
        l.session = TaskSession();
        return l;
    }
    for (SessionEntry& e : l.session.tasks) {
        const std::string& name = e.thumbnail;
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
            continue;
        std::string bytes;
        // A picture that is missing, too large or unreadable is passed over; the task itself is
        // kept.
        if (readBoundedFile(folder_ / ThumbnailFolderName / name, MaxThumbnailBytes, bytes) == BoundedRead::Ok)
            e.task->Thumbnail = thumbnailFrom(bytes);
    }
    return l;
}

// A path cannot serve as one folder name because of its separators, so its hash does. The hash
// covers the path's text: two spellings of one folder give two session folders, and a change to
// the hash would leave earlier lists unfound.
fs::path sessionFolderFor(const fs::path& dataFolder, const fs::path& programFolder)
{
    const std::string key = programFolder.string();
    const uint64_t h = fnv1a(14695981039346656037ull, key.data(), key.size());
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    return dataFolder / "sessions" / name;
}

// One list per installation: two copies in different folders may run at once.
fs::path defaultSessionFolder() { return sessionFolderFor(userDataFolder(), programFolder()); }

} // namespace brindle::session
