#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "IniFile.h"

namespace brindle {

// The [ProFiles] keys as one value: what the profile list reads and a pick changes.
struct ProfileChoices {
    static constexpr int RecentCount = 16;
    int defaultProfile = 0; // "Default"
    std::array<int, RecentCount> recent; // "Recent_1" (newest) .. "Recent_16"; -1 for an empty slot
    ProfileChoices() { recent.fill(-1); }
    bool operator==(const ProfileChoices&) const = default;
};

// What a conversion batch reads of [Setup], taken once when the batch is built.
struct RunValues {
    std::string outputDir; // "OutputDIR", its default applied
    std::string soundFile;
    bool sound = true;
    int batchCount = 0; // index of "Auto", "1".."10"
    int threadMode = 3;
    int cpuCore = 0; // encoder threads - 1
    bool keepSourceTags = true;
    std::optional<double> loudness; // LUFS each output is brought to; none = left as it is
};

// What a conversion runner keeps in [Setup] over its life: the batch's values, read afresh as each
// batch starts, and the merge tip, shown once ("Merge_Tip").
struct RunStore {
    std::function<RunValues()> runValues;
    std::function<bool()> mergeTipShown;
    std::function<void()> noteMergeTipShown;
};

// "Se001.ini" in settingsFolder() (ProgramFolder.h). One typed accessor per key, each holding the key's
// default, so a default lives in exactly one place. Every get reads the file; every set
// writes it at once. Used on the user-interface thread only.
class Settings {
public:
    Settings(); // settingsFile("Se001.ini")
    explicit Settings(std::filesystem::path file) : ini_(std::move(file)) {}

    IniFile& ini() { return ini_; }

    static constexpr int RecentCount = ProfileChoices::RecentCount;

    // [Setup]
    std::string outputDir() const; // default: defaultOutputDir()
    void setOutputDir(const std::string& v);
    std::string soundFile() const; // default: the shipped "Complete.wav" (programFile())
    void setSoundFile(const std::string& v);
    bool sound() const; // default true
    void setSound(bool v);
    int batchCount() const; // index of "Auto", "1".."10"; default 0
    void setBatchCount(int v);
    int threadMode() const; // "Idle".."Highest"; default 3 ("Normal")
    void setThreadMode(int v);
    int cpuCore() const; // encoder threads - 1; default processors - 1
    void setCpuCore(int v);
    int downloadThread() const; // downloads at once - 1; default 4
    void setDownloadThread(int v);
    bool updata() const; // default true
    void setUpdata(bool v);
    int autoupdata() const; // "Every Day", "Every Week", "Every Month"; default 1
    void setAutoupdata(int v);
    std::string date() const; // default "2010-02-02"
    void setDate(const std::string& v);
    int dateCount() const; // default 0
    void setDateCount(int v);
    bool loadDvdTip() const; // default true
    void setLoadDvdTip(bool v);
    bool loadDvdMode() const; // default true
    void setLoadDvdMode(bool v);
    std::string mergeTip() const; // "1" once shown; default "0"
    void setMergeTip(const std::string& v);
    // The watched folder: every media file that lands in "WatchDIR" is converted while the
    // program runs, when "Watch" is on; default off, no folder.
    bool watch() const;
    void setWatch(bool v);
    std::string watchDir() const;
    void setWatchDir(const std::string& v);
    // The source's tags, chapters and file time go to its output; default true.
    bool keepSourceTags() const;
    void setKeepSourceTags(bool v);
    // Each output brought to one loudness in two passes; default off, target -16 LUFS.
    bool normalizeLoudness() const;
    void setNormalizeLoudness(bool v);
    static constexpr double DefaultLoudness = -16;
    double loudnessTarget() const; // "LoudnessTarget", kept within -70 .. -5 LUFS

    // [ProFiles]
    int defaultProfile() const; // default 0
    void setDefaultProfile(int v);
    int recent(int slot) const; // slot 1..16; default -1 (empty)
    void setRecent(int slot, int v);
    ProfileChoices profileChoices() const;
    // "Default" and every "Recent_" key in one replacement of the file.
    void setProfileChoices(const ProfileChoices& v);
    // "Catalogue": the catalogue generation the [ProFiles] indexes number; absent: 1, the first.
    int profileCatalogue() const;
    // Passes every [ProFiles] index the file holds through `upgrade` and sets "Catalogue" to
    // `generation`, in one replacement of the file.
    void upgradeProfileIndexes(int generation, const std::function<int(int)>& upgrade);
    // [LastClick]: the page shown and the profile picked there (written on every pick, never read).
    void setLastClick(const std::string& pageName, int index);
    // A pick as the picker makes it (ProfileList::pick moved `choices`): "LastClick" always, and
    // "Default" with the recent list when they differ from the stored ones.
    void storePick(const std::string& pageName, int index, const ProfileChoices& choices);

    RunValues runValues() const;
    // The runner's keys, over this store, which must outlive what holds them.
    RunStore runStore();

    // [Download]: where the video sites and the relay pages live. A site's key and default host
    // are its row of the site table (siteRules() in src/download/core/LinkRules.h). Relay
    // addresses have no scheme; hosts may carry a port and a path prefix ("127.0.0.1:8080/vimeo").
    std::string siteHost(const std::string& hostKey, const std::string& defaultHost) const;
    std::string youtubeRelay() const; // default "relay.quillmoor.com/youtube.php"
    std::string generalRelay() const; // default "relay.quillmoor.com/download.php"
    // "VideoInfo", default "http://" + the YouTube site's host + "/get_video_info?"
    std::string videoInfo(const std::string& youtubeHost) const;
    void setDownloadValue(const std::string& key, const std::string& v); // any of the keys above

    // The output folder where OutputDIR is absent: defaultOutputFolder() of ProgramFolder.h.
    static std::string defaultOutputDir();

private:
    IniFile ini_;
};

} // namespace brindle
