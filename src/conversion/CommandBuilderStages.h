#pragma once
// The working values of one build and the helpers its stages share. Private to the builder's
// files: CommandBuilder.cpp runs the stages, CommandBuilderRates/Encoders/Container/Picture.cpp
// hold them.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "AsciiText.h"
#include "CommandBuilder.h"
#include "EncoderNames.h"
#include "FormatQuery.h"
#include "RuleHelpers.h"

namespace brindle::conversion::detail {

using engine::MediaKind;

using ascii::lower;
using ascii::upper;

using rules::contains;
using rules::encoderUnset;
using rules::oneOf;
using rules::rounded;

// Whether `part` occurs within `text`; an empty part occurs nowhere.
inline bool occursWithin(const std::string& part, const std::string& text)
{
    return !part.empty() && contains(text, part);
}

int toInt(int64_t v);

inline int roundedInt(double x) { return toInt(rounded(x)); }

inline int even(int x) { return x / 2 * 2; }

inline double ratio(double a, double b) { return a / b; }

// A whole text read as a decimal number with "." as separator.
std::optional<double> readDecimal(const std::string& text);

// The codec name up to its first "(".
inline std::string codecStem(const std::string& codec) { return codec.substr(0, codec.find('(')); }

// The working values of one build.
class Build {
public:
    Build(TDVDItem& task, const RunSettings& settings, RunState& state, BuildPurpose purpose)
        : t_(task), rs_(settings), state_(state), purpose_(purpose)
    {}

    std::optional<OutputOptions> run();

private:
    void append(const std::string& option)
    {
        options_ += ' ';
        options_ += option;
    }
    void appendFilter(const std::string& filter)
    {
        if (!filters_.empty())
            filters_ += ',';
        filters_ += filter;
    }

    // A DVD title's sound and a merge's cannot be read twice, so they are left as they are.
    bool normalised() const { return rs_.loudness && !rs_.dvdMode && !rs_.mergeMode; }
    // The parts of a merge keep their rates: a target is the whole file's.
    bool targeted() const { return t_.OutTargetSize > 0 && !t_.MergeThis && t_.OutWidth + t_.OutHeight > 0; }
    // A hardware encoder has no quality scale of ours: it keeps the rate.
    bool qualityMode() const
    {
        return t_.OutQualityLevel >= 0 && !targeted() && t_.OutWidth + t_.OutHeight > 0 &&
            !isHardwareVideoKey(t_.OutVideoCodec);
    }
    void normalise();
    void channels();
    void textsAndRates();
    void videoBitrate();
    void audioBitrate();
    void targetSize();
    void qualityLevel();
    void chooseEncoders();
    void videoCopy();
    void audioCopy();
    void containerRules();
    void enterTargetMode(const std::string& target);
    void vobTarget();
    void audioVideoOptions();
    void geometry();
    double displayAspect() const;
    void bars();
    std::string outputPath();
    void cutAndStreams();
    void threads();

    TDVDItem& t_;
    const RunSettings& rs_;
    RunState& state_;
    BuildPurpose purpose_;

    OutputOptions out_;
    std::string options_;
    std::string ext_;
    std::string defaultVideo_, defaultAudio_;
    std::string channelText_, sampleRateText_, sizeText_, rateText_, aspectText_;
    std::string video_, audio_; // chosen encoders
    std::string videoCodec_, audioCodec_; // the task's names, upper case, then the encoder keys
    int targetW_ = 0, targetH_ = 0;
    int srcW_ = 0, srcH_ = 0; // working source size
    bool forcedScaling_ = false;
    int normW_ = 0, normH_ = 0;
    std::string filters_;
    // Where the automatic rate from the source's rate stands in options_, so that the encoder,
    // known only later, can lower it.
    size_t derivedRateAt_ = std::string::npos, derivedRateLength_ = 0;
    int64_t derivedRate_ = 0;
    int64_t audioRate_ = 0; // the sound's -b:a
};

} // namespace brindle::conversion::detail
