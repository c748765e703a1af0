/*
 * Turns media files into entries of the task list. addFiles settles which files are meant, then
 * sends them one by one through makeFileTask and fillFileTask, which open the file in the decoder,
 * refuse it or read its facts, and derive names, stream lists, durations and output values. Small
 * helpers pick values out of the decoder's information text. One borrowed decoder serves both
 * probing and artwork loading, so each use closes it before the next begins. Window events are
 * processed between and during probes, which is why the controller turns away a nested add.
 */
#include "AddFiles.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "AsciiText.h"
#include "ProgramFolder.h"
#include "SourceFacts.h"
#include "StreamList.h"
#include "TaskThumbnail.h"
#include "TimeText.h"

namespace brindle {

namespace {

constexpr const char* DvdQuestion =
    "If you want load video, you must remove current DVD title.\rAre you sure remove current DVD title?";
// What a single picture reports as its duration.
constexpr std::string_view StillPictureDuration = "00:00:00.040";
// These patterns also decide which files expandSources takes from a folder, through the combined
// filter entry. Entries are joined with ";" there, so the text must not end in one.
constexpr const char* VideoPatterns =
    "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;"
    "*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS";
constexpr const char* AudioPatterns = "*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;"
                                      "*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS";

using ascii::upper;

// The text after the first `marker` of `info` up to the end of its line.
std::string_view afterMarker(std::string_view info, std::string_view marker, std::string_view stops = "\r\n")
{
    size_t at = info.find(marker);
    if (at == std::string_view::npos)
        return {};
    std::string_view rest = info.substr(at + marker.size());
    // Without a stop character find_first_of gives npos and the whole rest is returned. The result
    // is a view into `info`, which has to outlive it.
    return rest.substr(0, rest.find_first_of(stops));
}

bool isStillPicture(std::string_view info)
{
    // 10 is the length of the marker. Only the first "Duration: " in the text counts, and a video
    // lasting exactly 40 ms, one frame at 25 per second, matches as well.
    size_t at = info.find("Duration: ");
    return at != std::string_view::npos && info.substr(at + 10, StillPictureDuration.size()) == StillPictureDuration;
}

// "12.34 MB" -> "12 MB".
std::string sourceSizeText(std::string_view info)
{
    std::string size(afterMarker(info, "File Size: "));
    // The three characters are the dot and two decimals, so the number is cut and not rounded:
    // "12.99 MB" also becomes "12 MB".
    size_t dot = size.find('.');
    if (dot != std::string::npos)
        size.erase(dot, 3);
    return upper(size);
}

// One entry per stream of the kind, the reader's text where it has one, else "<fallback> n".
void mergeStreamList(std::vector<std::string>& list, const std::vector<std::string>& read, int stream,
                     const char* fallback)
{
    // The number in the fallback is the stream's index in the file, while the reader's texts are
    // matched by position in the list. With audio in streams 1 and 2 and one text "English", the
    // list becomes "English", "Language 2". The list must therefore start empty.
    list.push_back(std::string(fallback) + " " + std::to_string(stream));
    if (read.size() >= list.size())
        list.back() = read[list.size() - 1];
}

// A container duration far below what the size and rates suggest is taken for a broken index.
int64_t checkedDuration(int64_t duration, int64_t fileBytes, int64_t videoRate, int64_t audioRate)
{
    // Worked through: 100 MB with rates adding up to 1000000 gives a divisor of 0.1 and an
    // estimate of 1000 * 1e6. A duration of 100000000 is ten times shorter and is replaced; one of
    // 500000000 is only two times shorter and stays. A file size of 0 gives an estimate of 0,
    // which also keeps the duration.
    const double megabytes = static_cast<double>(fileBytes) / (1024.0 * 1024.0);
    const double divisor = static_cast<double>(videoRate + audioRate) / 1000.0 / 10000.0;
    // Written as a negation so that zero, negative and NaN divisors leave here before the
    // division.
    if (!(divisor > 0))
        return duration;
    const double estimate = std::nearbyint(megabytes / divisor) * 1e6;
    // Keeps the estimate within int64_t, since converting a larger double would be undefined.
    if (!(estimate < static_cast<double>(std::numeric_limits<int64_t>::max() / 2)))
        return duration;
    if (estimate / static_cast<double>(duration) > 6)
        return static_cast<int64_t>(estimate);
    return duration;
}

// fillFileTask calls this last, so a new task starts without crop or effects whatever the steps
// before it left in these fields.
void clearEditorFields(TDVDItem& t)
{
    t.Effects = {};
    t.CropRectLeft = t.CropRectRight = t.CropRectTop = t.CropRectBottom = 0;
    t.CropBoxLeft = t.CropBoxRight = t.CropBoxTop = t.CropBoxBottom = 0;
    t.PreviewScaleX = t.PreviewScaleY = 0;
    t.CropLeft = t.CropRight = t.CropTop = t.CropBottom = 0;
}

// Closes the decoder on early returns and exceptions too. It is declared ahead of the try block,
// so the decoder is still open while a handler runs.
struct CloseOnExit {
    engine::TFFDecoder& decoder;
    ~CloseOnExit() { decoder.close(); }
};

} // namespace

const std::vector<FileFilter>& addFileFilters()
{
    // Built once, on the first call. DefaultFileFilter is an index into this list, so inserting an
    // entry ahead of "All Supported Files" means raising that constant too.
    static const std::vector<FileFilter> filters = {
        {"AVI *.avi;*.avm;*.avs", "*.avi;*.avm;*.avs"},
        {"MPEG *.mpg;*.mpeg;*.m1v;*.mp2;*.DAT", "*.mpg;*.mpeg;*.m1v;*.mp2;*.DAT"},
        {"Windows Media *.wmv;*.wm;*.asf", "*.wmv;*.wm;*.asf"},
        {"DVD *.vob", "*.vob"},
        {"MicroSoft TV *.dvr-ms", "*.dvr-ms"},
        {"RealMedia *.rm;*.rmvb", "*.rm;*.rmvb"},
        {"Flash Video *.flv;*.swf", "*.flv;*.swf"},
        {"QuickTime *.mov", "*.mov"},
        {"Other Video Files *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts",
         "*.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts"},
        {std::string("All Supported Audio Files  ") + AudioPatterns, AudioPatterns},
        {std::string("All Supported Video Files  ") + VideoPatterns, VideoPatterns},
        {"All Supported Files  ...", std::string(VideoPatterns) + ";" + AudioPatterns},
        {"All Files *.*", "*.*"},
    };
    return filters;
}

bool isSupportedMediaName(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string ext = ascii::lower(name.substr(dot));
    // The added ";" closes the last pattern, so the search below compares whole entries:
    // "clip.MP4" looks for "*.mp4;" and is found, while "clip.mp" looks for "*.mp;" and is not.
    const std::string patterns = ascii::lower(addFileFilters()[DefaultFileFilter].patterns + ";");
    return patterns.find("*" + ext + ";") != std::string::npos;
}

// Works with error codes, so an unreadable folder yields the names read up to that point instead
// of an exception. The order of `paths` is kept and duplicates stay in; addFiles skips those.
std::vector<std::string> expandSources(const std::vector<std::string>& paths)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<std::string> inFolder;
            for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                // Has its own error code, because a failed check of one entry in `ec` would end
                // the walk through the folder.
                std::error_code fileEc;
                if (name.front() != '.' && isSupportedMediaName(name) && it->is_regular_file(fileEc))
                    inFolder.push_back(it->path().string());
            }
            // Directory iteration has no defined order. The comparison is by bytes: "Z.avi" sorts
            // before "a.avi", and "clip10.avi" before "clip2.avi".
            std::sort(inFolder.begin(), inFolder.end());
            out.insert(out.end(), inFolder.begin(), inFolder.end());
        } else if (fs::exists(path, ec)) {
            out.push_back(path);
        }
    }
    return out;
}

bool fillFileTask(engine::TFFDecoder& decoder, const std::string& path, TDVDItem& task, const FileTaskContext& context)
{
    CloseOnExit closer{decoder};
    try {
        if (!decoder.open(path))
            return false;
        const bool hasVideo = decoder.videoStreamCount() > 0;
        // Decoding one picture proves that the video can be read. This check is skipped when the
        // caller wants no pictures.
        if (hasVideo && context.pictures && !decoder.decodeNextVideoFrame())
            return false;
        const std::string info = decoder.informationText();
        if (isStillPicture(info))
            return false;

        std::error_code ec;
        int64_t fileBytes = static_cast<int64_t>(std::filesystem::file_size(std::filesystem::path(path), ec));
        // A size of 0 makes checkedDuration keep the decoder's duration.
        if (ec)
            fileBytes = 0;

        task.SourcePath = path;
        task.Ticked = true;
        task.Downloading = false;
        task.Duration = decoder.duration();
        // checkedDuration divides by this value, so it must not be zero.
        if (task.Duration <= 0)
            task.Duration = 1;
        task.SourceSizeText = sourceSizeText(info);
        StreamLists read = readStreamLists(info);

        task.Thumbnail = Bitmap();
        if (context.pictures && !hasVideo) {
            task.Thumbnail = context.musicPicture.empty() ? musicThumbnail() : context.musicPicture;
        } else if (context.pictures) {
            // Goes 2 percent into the file: a duration of 600000000 seeks to 12000000. Unlike the
            // decode above, a false result here does not refuse the file.
            decoder.seek(static_cast<int64_t>(std::nearbyint(static_cast<double>(task.Duration) * 0.02)));
            decoder.decodeNextVideoFrame();
            task.Thumbnail = currentThumbnail(decoder);
        }

        // A cover picture shows as the thumbnail only; the task is its sound, as the conversion is.
        const bool coverOnly = hasVideo && decoder.videoInfo().attachedPicture;
        // An empty stream description replaces the cover's. The aspect, the stream count and the
        // first stream index below make the same exception and have to stay in step with it.
        const engine::VideoStreamInfo video = coverOnly ? engine::VideoStreamInfo{} : decoder.videoInfo();
        const SourceFacts facts = readSourceFacts(decoder, video, decoder.audioInfo());
        task.InWidth = task.SrcWidth = facts.width;
        task.InHeight = task.SrcHeight = facts.height;
        task.AspectClass = 999;
        task.Volume = -1;
        task.Progress = 0;
        task.StatusText.clear();
        task.DoneTime = task.TotalTime = 0;
        task.SrcVideoBitrate = facts.videoBitrate.value_or(1000);
        task.SrcVideoCodec = facts.videoCodec;
        task.SrcHdr = facts.hdr;
        task.SrcAudioCodec = facts.audioCodec;
        task.SrcFps = facts.frameRate;
        task.SrcSampleRate = facts.sampleRate;
        task.SrcAudioBitrate = facts.audioBitrate;
        task.SrcChannels = facts.channels;
        task.SrcAspect = decimalText(
            sourceAspectValue(coverOnly ? -1 : decoder.videoInfo(0).displayAspect, task.InWidth, task.InHeight));
        task.OutputBase = outputBaseName(path, context.tasksInList);
        task.OutputName = task.OutputBase;
        task.SrcFormat = upper(std::filesystem::path(path).extension().string());
        // A file without an extension gives an empty text, on which front() must not be called.
        if (!task.SrcFormat.empty() && task.SrcFormat.front() == '.')
            task.SrcFormat.erase(0, 1);

        // mergeStreamList uses the list length as its position in the reader's texts, so entries
        // from an earlier fill would shift them.
        task.AudioList.clear();
        task.SubtitleList.clear();
        for (int i = 0; i < decoder.streamCount(); ++i) {
            if (decoder.isAudioStream(i))
                mergeStreamList(task.AudioList, read.audio, i, "Language");
            if (decoder.isSubtitleStream(i))
                mergeStreamList(task.SubtitleList, read.subtitles, i, "Subtitle");
        }
        if (task.AudioList.empty())
            task.AudioList.push_back("None");
        // Inserted after the loop to keep those positions right. Subtitle index 0 therefore means
        // no subtitle and the first real one is at 1, whereas audio has "None" only when there is
        // no audio stream, so index 0 is the first track.
        task.SubtitleList.insert(task.SubtitleList.begin(), "None");

        task.Converted = false;
        task.AudioIndex = 0;
        task.SubtitleIndex = 0;
        task.VideoStreamCount = coverOnly ? 0 : decoder.videoStreamCount();
        task.FirstVideoStream = coverOnly ? -1 : decoder.firstVideoStream();
        task.AudioStreamCount = decoder.audioStreamCount();

        // Needs both source bitrates, and has to precede the duration text, the trim end and the
        // profile step, which would otherwise work from the uncorrected value.
        task.Duration = checkedDuration(task.Duration, fileBytes, task.SrcVideoBitrate, task.SrcAudioBitrate);
        task.DurationText = timeText(task.Duration);
        task.TrimEnd = task.Duration;
        task.TrimStart = 0;
        task.MergeThis = false;

        // Output values of the profile, the size estimate and "Ready".
        if (!context.profiles || !ApplyProfile(*context.profiles, context.profileIndex, task, false)) {
            // Reached when there is no profile list or ApplyProfile returns false.
            task.OutputSizeText = EstimateSize(task, false);
            task.StateText = "Ready";
        }
        clearEditorFields(task);

        // The decoder is still open here, so an add started by one of these events would disturb
        // it. The running_ flag in addFiles prevents that.
        if (context.processEvents)
            context.processEvents();
        return true;
    } catch (const std::exception&) {
        // Whatever broke, this file is not added and nothing else is lost.
        return false;
    }
}

TaskPtr makeFileTask(engine::TFFDecoder& decoder, const std::string& path, const FileTaskContext& context)
{
    TaskPtr task = TaskList::newTask();
    return fillFileTask(decoder, path, *task, context) ? task : nullptr;
}

Bitmap loadPictureFile(engine::TFFDecoder& decoder, const std::filesystem::path& file)
{
    CloseOnExit closer{decoder};
    Bitmap picture;
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            return {};
        if (!decoder.open(file.string()) || !decoder.decodeNextVideoFrame())
            return {};
        // The decoder is borrowed and is used for probing afterwards, so its depth is put back
        // once the picture is copied.
        const int depth = decoder.bitmapDepth();
        decoder.setBitmapDepth(24);
        if (!decoder.copyPicture(picture))
            picture = Bitmap();
        decoder.setBitmapDepth(depth);
    } catch (const std::exception&) {
        return {};
    }
    return picture;
}

std::filesystem::path musicArtworkPath() { return programFolder() / "Skin" / "thumb_music.png"; }

AddFilesController::AddFilesController(TaskList& tasks, const ProfileList& profiles, engine::TFFDecoder& decoder,
                                       AddFilesWindow& window)
    : tasks_(tasks), profiles_(profiles), decoder_(decoder), window_(window)
{}

// A non-empty result here keeps addFiles from reading the artwork file.
void AddFilesController::setMusicPicture(const Bitmap& picture) { music_ = musicThumbnail(picture); }

AddFilesResult AddFilesController::addFiles(const std::vector<std::string>& paths)
{
    AddFilesResult result;
    // Pending events are processed while files are probed; a second add (a drop, say) must
    // not start inside this one.
    if (running_) {
        result.cancelled = true;
        return result;
    }
    // The destructor clears the flag on each way out, including the cancelled returns and
    // exceptions, so that later adds are not blocked.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(running_);

    if (!tasks_.empty() && tasks_.dvdMode() && !window_.confirm(DvdQuestion)) {
        result.cancelled = true;
        return result;
    }
    std::vector<std::string> files = paths;
    if (files.empty()) {
        std::optional<std::vector<std::string>> chosen = window_.chooseFiles(addFileFilters(), DefaultFileFilter);
        if (!chosen || chosen->empty()) {
            result.cancelled = true;
            return result;
        }
        files = std::move(*chosen);
    }

    {
        // However this ends, the window gets its controls, cursor and no wait window back.
        struct Busy {
            AddFilesWindow& w;
            explicit Busy(AddFilesWindow& window) : w(window)
            {
                w.setWaitCursor(true);
                w.disableControls();
                w.showWaitWindow();
            }
            ~Busy()
            {
                w.restoreControls();
                w.closeWaitWindow();
                w.setWaitCursor(false);
            }
        } busy(window_);

        // The DVD title is cleared only now, after files were chosen, so cancelling the dialog
        // leaves it in place. The merge switch can be enabled at this point because
        // disableControls leaves it out and restoring does not undo it.
        if (tasks_.dvdMode()) {
            tasks_.clearAll();
            window_.enableMergeSwitch();
        }
        // Loaded at most once while music_ stays filled, and before the loop because it opens and
        // closes the same decoder.
        if (music_.empty() && pictures_)
            music_ = musicThumbnail(loadPictureFile(decoder_, musicArtworkPath()));
        FileTaskContext context;
        context.pictures = pictures_;
        context.profiles = &profiles_;
        context.profileIndex = profiles_.current();
        context.musicPicture = music_;
        context.processEvents = [this] { window_.processEvents(); };
        for (const std::string& path : files) {
            window_.processEvents();
            // Accepted files are appended at once, so a path given twice in one call is added the
            // first time and skipped the second.
            if (tasks_.countBySourcePath(path) > 0) {
                result.skipped.push_back(path);
                continue;
            }
            // Counted anew for each file, since the output name is built from it and the list
            // grows during the loop.
            context.tasksInList = tasks_.count();
            if (TaskPtr task = makeFileTask(decoder_, path, context)) {
                tasks_.append(std::move(task));
                result.added.push_back(path);
            } else {
                result.refused.push_back(path);
                // The engine's text names the file first; the reason is what follows.
                std::string why = decoder_.lastError();
                // rfind with position 0 tests the start of the text: for a file a.avi, "a.avi: no
                // data" becomes "no data". The 2 covers the colon and the space.
                if (why.rfind(path + ": ", 0) == 0)
                    why.erase(0, path.size() + 2);
                result.refusedWhy.push_back(std::move(why));
            }
        }
    }

    // Runs after Busy has ended, because restoring the controls would put back the old state of
    // the Clear and Convert buttons. It also runs when no file was added but the list already had
    // tasks, and then moves the selection to the last one.
    if (!tasks_.empty()) {
        window_.hideEmptyListPicture();
        tasks_.setCurrentIndex(tasks_.count() - 1);
        tasks_.at(0).Ticked = true;
        window_.repaintList();
        const TDVDItem& current = *tasks_.current();
        window_.setPlayerSource(current.SourcePath, current.Duration);
        window_.stopPreview();
        window_.enableClearAndConvert();
        window_.loadSettingsDialog(current);
    }
    return result;
}

} // namespace brindle
