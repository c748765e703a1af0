#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "BuildSettings.h"
#include "CommandBuilder.h"
#include "SkinWindow.h"
#include "TDVDItem.h"
#include "TFormat.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace brindle {

class Settings;

class ProfileList;
class TaskList;
class TForm_saveof;
class TForm_Tips;
class TVelButton;
struct SettingsDialogLoad;
struct TitleStreamChoices;

// The texts of the output boxes, as one change of any of them applies them to a task.
struct SettingsBoxTexts {
    std::string resolution; // "640*480", "Smart Fit"
    std::string videoBitrate; // "1000 kbps", "Smart Fit"
    std::string audioBitrate; // "128 kbps", "Smart Fit"
    std::string videoEncoder;
    std::string frameRate; // "29.97 fps", "Smart Fit"
    std::string aspect; // "Auto", "4:3", ...
    std::string norm; // "Auto", "PAL", "NTSC"
    std::string audioEncoder;
    std::string sampleRate; // "44100 Hz", "Smart Fit"
    std::string channels; // "2 Channels Stereo", "6 Channels", "Smart Fit"
    std::string volume; // "Keep original", "200"
};

// Writes the boxes' values into one task: size ("Smart Fit" = the source's), bit rates,
// encoders, frame rate, aspect, norm, sample rate, channels (a first digit above 4 means 6),
// volume ("Keep original" = -1), then the size estimate and "Ready". A text that does not read
// as a number keeps the task's old value. The audio encoder item "Default" (a profile without
// an encoder list) is stored as "-1", the container's own encoder.
void applySettingsBoxes(const SettingsBoxTexts& boxes, TDVDItem& task, bool dvdMode);

// The settings dialog (`TForm_Set`, "Setting"): changes the output values of every task of the
// list, restores the profile's values, saves the result as a custom profile. The builder reads
// its VBR, norm and audio encoder boxes at build time (FillRunSettings).
//
// Created once at start and kept; user-interface thread only. It borrows the main window's task
// list and profile list (Attach) and the name prompt and message dialog, all of which outlive it.
class TForm_Set : public TSkinWindow {
    Q_OBJECT
public:
    static constexpr const char* SaveChangesQuestion = "Do you want to save changes?";
    static constexpr int VbrLeft = 488;
    static constexpr int VbrTop = 62;

    struct Hooks {
        std::function<void()> repaintTasks = {};
        std::function<void()> enableRunButton = {};
        std::function<void()> customSaved = {}; // the Custom page is rebuilt
        // The file a profile file is written to (`save`) or read from; empty when the user
        // cancels. A file dialog unless set.
        std::function<QString(bool save, const QString& suggested)> chooseProfileFile = {};
    };

    explicit TForm_Set(QWidget* parent = nullptr);

    void Attach(TaskList* tasks, ProfileList* profiles);
    void SetNamePrompt(TForm_saveof* prompt) { prompt_ = prompt; }
    void SetMessageDialog(TForm_Tips* tips) { tips_ = tips; }
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The store the "Keep source tags and dates" box reads and writes; it must outlive the dialog.
    void AttachSettings(Settings* settings);

    // Fills the boxes from profile `p` and task `t` with the filling flag set (the picker and
    // the default button). An empty encoder in the task becomes "-1", as the box shows it.
    void FillBoxes(int p, TDVDItem& t);
    // What adding files or finishing a download puts into the boxes.
    void Load(const SettingsDialogLoad& load);
    // The stream boxes of the current DVD title (after a load, and when another title becomes
    // current), with the filling flag set; the output boxes stay as they are.
    void LoadTitleStreams(const TitleStreamChoices& streams);
    // The output boxes (not the stream boxes) on or off; clearing the list turns them off.
    void SetOutputControlsEnabled(bool on);

    // The live values the command builder reads.
    conversion::SettingsBoxChoices BuildChoices() const;
    void FillRunSettings(conversion::RunSettings& settings) const;

    bool Changed() const { return changed_; }
    bool Filling() const { return filling_; }
    // The current texts of the output boxes.
    SettingsBoxTexts BoxTexts() const;

    QComboBox* Video_Encoder() const { return videoEncoder_; }
    QComboBox* Video_size1() const { return videoSize_; }
    QComboBox* video_quality1() const { return videoQuality_; }
    QCheckBox* VBR_CHECK() const { return vbrCheck_; }
    QComboBox* Vbr_value() const { return vbrValue_; }
    QComboBox* Video_FrameRate() const { return frameRate_; }
    QComboBox* AspectRatio() const { return aspect_; }
    QComboBox* Audio_Encoder() const { return audioEncoder_; }
    QComboBox* Channels() const { return channels_; }
    QComboBox* audio_quality1() const { return audioQuality_; }
    QComboBox* Audio_SampleRate() const { return sampleRate_; }
    QComboBox* Audio_Volume() const { return volume_; }
    QComboBox* Norm() const { return norm_; }
    QComboBox* audiochannels_item() const { return language_; }
    QComboBox* Subtitle_item() const { return subtitle_; }
    QCheckBox* Deinterlace_check() const { return deinterlace_; }
    QCheckBox* KeepTags_check() const { return keepTags_; }
    QCheckBox* Loudness_check() const { return loudness_; }
    static constexpr const char* KeepTagsText = "Keep source tags and dates";
    static constexpr const char* LoudnessText = "Normalize loudness";
    TVelButton* ok_button() const { return ok_; }
    TVelButton* cancel_button() const { return cancel_; }
    TVelButton* DEFAULT_BUTTON() const { return default_; }
    TVelButton* SAVE_BUTTON() const { return save_; }
    TVelButton* ExportButton() const { return export_; }
    TVelButton* ImportButton() const { return import_; }
    TVelButton* CloseButton() const { return close_; }

    // The buttons' actions (their clicks call these).
    void DefaultClicked();
    void SaveClicked();
    void CancelClicked();
    // Export offers the current task's custom profile and all of them; ExportProfiles writes one
    // (the current task's, when it is a custom profile) or all to the file the user chooses.
    void ExportClicked();
    void ExportProfiles(bool all);
    // Reads a profile file into the custom profiles, asking before one replaces another of its
    // name (declined: imported under a free name).
    void ImportClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;
    void reject() override;

private:
    // What one showing remembers to give back on Cancel.
    struct TaskValues {
        int OutWidth, OutHeight;
        int64_t OutVideoBitrate, OutTargetSize;
        int OutQualityLevel;
        int64_t OutAudioBitrate, OutSampleRate;
        double OutFps;
        int OutChannels, Norm, Volume, AudioIndex, SubtitleIndex;
        bool Deinterlace;
        std::string OutVideoCodec, OutAudioCodec, AspectChoice, OutputSizeText, StateText;
    };
    struct Remembered {
        std::vector<std::pair<QComboBox*, int>> boxes;
        bool vbr = false;
        bool deinterlace = false;
        bool keepTags = true;
        bool loudness = false;
        std::vector<std::pair<TaskRef, TaskValues>> tasks;
    };

    QComboBox* addBox(const QString& label, int column, int row);
    void outputChanged();
    void vbrClicked();
    void streamChanged(QComboBox* box);
    void deinterlaceChanged();
    void remember();
    void restore();
    void setChanged();
    void repaintTasks();
    bool dvdMode() const;
    static void fillBox(QComboBox* box, const std::vector<std::string>& items, int selected);
    void fillOutputBoxes(const SettingsDialogLoad& s);
    QString chooseFile(bool save, const QString& suggested);
    void tell(const QString& text);

    TaskList* tasks_ = nullptr;
    ProfileList* profiles_ = nullptr;
    TForm_saveof* prompt_ = nullptr;
    TForm_Tips* tips_ = nullptr;
    Hooks hooks_;

    bool changed_ = false;
    bool filling_ = false;
    std::optional<Remembered> remembered_;

    QComboBox* videoEncoder_ = nullptr;
    QComboBox* videoSize_ = nullptr;
    QComboBox* videoQuality_ = nullptr;
    QCheckBox* vbrCheck_ = nullptr;
    QComboBox* vbrValue_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QComboBox* aspect_ = nullptr;
    QComboBox* audioEncoder_ = nullptr;
    QComboBox* channels_ = nullptr;
    QComboBox* audioQuality_ = nullptr;
    QComboBox* sampleRate_ = nullptr;
    QComboBox* volume_ = nullptr;
    QComboBox* norm_ = nullptr;
    QComboBox* language_ = nullptr;
    QComboBox* subtitle_ = nullptr;
    QCheckBox* deinterlace_ = nullptr;
    QCheckBox* keepTags_ = nullptr;
    QCheckBox* loudness_ = nullptr;
    Settings* settings_ = nullptr;
    TVelButton* ok_ = nullptr;
    TVelButton* cancel_ = nullptr;
    TVelButton* default_ = nullptr;
    TVelButton* save_ = nullptr;
    TVelButton* export_ = nullptr;
    TVelButton* import_ = nullptr;
    TVelButton* close_ = nullptr;
};

} // namespace brindle
