#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OutputRates.h"
#include "TDVDItem.h"

namespace brindle::conversion {

// What the engine opens for one task: the input file and its option string (" -vn -ss 12.5").
struct InputOptions {
    std::string fileName;
    std::string options;
};

// What the engine writes for one task. The option string is in ffmpeg command-line syntax and
// starts with a space.
struct OutputOptions {
    std::string path;
    // The path the same rule gives now: for when another program took `path` since it was chosen.
    std::function<std::string()> nextFreePath;
    std::string options;
    bool videoInputHook = false; // draw the editor's effects on the decoded picture
    bool videoOutputHook = false; // ... or on the scaled one, whichever is smaller
    bool join = false; // join every input into this one output
    int hookDepth = 24; // bits per pixel of the bitmaps handed to the hooks
};

enum class VbrLevel { Highest, Medium, Lowest };

// The level box's item text ("Highest", "Medium", "Lowest"); nothing for any other text.
std::optional<VbrLevel> vbrLevelFromText(const std::string& text);

// The live choices of the settings and options dialogs a build reads, copied by the caller
// just before it builds. The defaults are those of freshly opened dialogs.
struct RunSettings {
    bool vbr = false; // the settings dialog's VBR box
    VbrLevel vbrLevel = VbrLevel::Medium; // its level box
    int normIndex = 0; // norm box: 0 "Auto", 1 "PAL", 2 "NTSC"
    std::string normText = "Auto"; // the norm box's item text
    int audioEncoderIndex = 0; // index in the settings dialog's audio encoder box
    int coreCount = 1; // options dialog: encoder threads per task
    std::string outputDir; // the output folder ("OutputDIR")
    bool dvdMode = false; // the task list holds the titles of a DVD
    bool mergeMode = false; // "Merge into one file" is on
    std::optional<double> loudness; // LUFS the sound is brought to; the sound is then never copied
};

// Values one batch gathers across its builds. Owned by the conversion runner and used on
// the user-interface thread only; the runner resets it before each batch.
struct RunState {
    int threadDemand = 0; // encoder threads the batch's tasks ask for
    std::vector<std::string> mergeList; // part files, in build order, for the final join
};

enum class BuildPurpose {
    Convert, // the task is about to be converted
    CommonValues // built only to read the values a merge shares; adds nothing to the merge list
};

// The engine's output options for one task, from its profile values, edits and source facts.
// Nothing for a task whose profile is "---". Writes back into the task the output size
// (-1 resolved to the source's), the normalised encoder names and PictureEdited.
// Apart from looking at which output files already exist, it depends only on its arguments.
// User-interface thread, like every other writer of task fields.
std::optional<OutputOptions> buildOutputOptions(TDVDItem& task, const RunSettings& settings, RunState& state,
                                                BuildPurpose purpose = BuildPurpose::Convert);

InputOptions buildInputOptions(const TDVDItem& task);

using brindle::encodedAudioRate;

// The options that hold `encoder` at quality `level`: a rate factor where it has one, its
// quantiser scale otherwise; `rate` (bit/s) is the profile's, VP8's ceiling is made from it.
// Empty for a hardware encoder or a level out of range.
std::string qualityLevelOptions(const std::string& encoder, int level, int64_t rate);

// folder + base + ext, or, when that file exists, folder + base + "_(new_k)" + ext with the
// smallest k from 1 whose file does not exist. `folder` ends with a separator.
std::string freeOutputPath(const std::string& folder, const std::string& base, const std::string& ext);

// The folder text with a trailing "/" (an empty folder stays empty).
std::string withTrailingSeparator(const std::string& folder);

// The folder the parts of a merge are written to: mergeWorkFolder() with a trailing "/".
std::string mergeFolder();

} // namespace brindle::conversion
