#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "EffectValues.h"

namespace brindle {

class TDownloadThread; // the download engine's worker; a task refers to it without owning it

// One task: a local file, a DVD title or a web video being downloaded.
// Texts are UTF-8. Times are microseconds, sizes bytes, bit rates bits per second.
//
// Threads: every field is read and written on the user-interface thread, except
// DownloadPercent, DownloadState and StatusText, which the task's download thread writes
// through setDownloadProgress() while the painter reads them through downloadProgress();
// both hold DownloadLock. The download thread holds only a std::weak_ptr to the task, so a
// task removed from the list is freed once the thread's short write (if any) has ended and
// is never written after that.
// The constant-quality levels, in the rate-factor scale: lower is better, 18 to 28 the usual range.
inline constexpr int MinQualityLevel = 0, MaxQualityLevel = 51;
// A file task's SubtitleIndex for an output without subtitles.
inline constexpr int NoSubtitles = -1;

struct TDVDItem {
    int SrcWidth = 0;
    int SrcHeight = 0;
    int AspectClass = 0; // 0 = 4:3, 1 = 16:9, 999 = file task
    std::string DurationText;
    std::string OutputBase;
    bool Ticked = false;
    bool Converted = false;
    int AudioIndex = 0;
    int SubtitleIndex = 0;
    std::vector<std::string> AudioList; // owned
    std::vector<std::string> SubtitleList; // owned; starts with "None"
    int VideoStreamCount = 0;
    int FirstVideoStream = 0;
    int AudioStreamCount = 0;
    Bitmap Thumbnail; // owned; 130 x 100
    bool MainMovie = false;
    bool Probed = false;
    bool ProbeOK = false;
    int TitleNumber = 0;
    std::string VobPath;
    int VobCount = 0;
    int64_t TitleSize = 0;
    int64_t StartSector = 0;
    std::string DiscTimeText;
    std::string SourcePath;
    std::string SourceSizeText;
    std::string ProfileName;
    std::string OutputSizeText;
    std::string StateText;
    std::string OutputName;
    int64_t Duration = 0;
    int ProfileIndex = 0;
    int InWidth = 0;
    int InHeight = 0;
    std::string ProfileLabel;
    std::string OutExt;
    int OutWidth = 0;
    int OutHeight = 0;
    std::string AspectChoice;
    int Progress = 0;
    int64_t DoneTime = 0;
    int64_t TotalTime = 0;
    int64_t Elapsed = 0;
    std::string StatusText;
    std::string SrcFormat;
    int64_t SrcVideoBitrate = 0;
    double SrcFps = 0;
    int64_t SrcSampleRate = 0;
    int64_t SrcAudioBitrate = 0;
    int SrcChannels = 0;
    std::string SrcAspect;
    std::string SrcAudioCodec;
    std::string SrcVideoCodec;
    std::string SrcHdr; // "PQ" or "HLG" for an HDR picture, else ""
    int64_t OutVideoBitrate = 0;
    int64_t OutTargetSize = 0; // bytes the whole output should take; 0: the bit rates decide
    // A constant quality instead of a rate (MinQualityLevel to MaxQualityLevel); -1: the rate decides.
    int OutQualityLevel = -1;
    double OutFps = 0;
    int64_t OutSampleRate = 0;
    int64_t OutAudioBitrate = 0;
    int OutChannels = 0;
    int Interpolation = 0;
    int ResizeStyle = 0;
    int Zoom = 0;
    std::string OutAudioCodec;
    std::string OutVideoCodec;
    int Norm = 0;
    int Volume = 0; // -1 = unchanged
    int Formate = 0;
    bool Deinterlace = false; // the settings dialog's deinterlace box, for a DVD title
    bool PictureEdited = false;
    EffectValues Effects; // the editor's effects, flips, rotation and crop switch
    bool MergeThis = false;
    int64_t TrimStart = 0;
    int64_t TrimEnd = 0;
    int CropRectLeft = 0, CropRectRight = 0, CropRectTop = 0, CropRectBottom = 0;
    int CropBoxLeft = 0, CropBoxRight = 0, CropBoxTop = 0, CropBoxBottom = 0;
    double PreviewScaleX = 0, PreviewScaleY = 0;
    int CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;
    bool Downloading = false;
    int DownloadPercent = 0;
    std::string DownloadState;
    TDownloadThread* DownloadThread = nullptr; // not owned
    std::string MediaUrl;
    std::string PageUrl;

    // Guards DownloadPercent, DownloadState and StatusText while a download thread runs.
    mutable std::mutex DownloadLock;

    struct DownloadSnapshot {
        int percent = 0;
        std::string state;
        std::string status;
    };
    void setDownloadProgress(int percent, const std::string& state, const std::string& status)
    {
        std::lock_guard<std::mutex> lock(DownloadLock);
        DownloadPercent = percent;
        DownloadState = state;
        StatusText = status;
    }
    DownloadSnapshot downloadProgress() const
    {
        std::lock_guard<std::mutex> lock(DownloadLock);
        return {DownloadPercent, DownloadState, StatusText};
    }

    // Crop or any picture effect, flip or rotation.
    bool hasPictureEdits() const;
    // Picture edits, or a trim.
    bool isEdited() const;
};

using TaskPtr = std::shared_ptr<TDVDItem>;
using TaskRef = std::weak_ptr<TDVDItem>; // what a download thread keeps

// Text form of AspectClass: "TV(4:3)", "HDTV(16:9)" or "Unknown".
std::string aspectClassText(int aspectClass);

} // namespace brindle
