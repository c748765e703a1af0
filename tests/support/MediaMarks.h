#pragma once
// What a conversion kept of a marked clip, read by decoding it with the FFmpeg libraries: the
// clips the tests make flash white (two pictures) and beep at 1 kHz on every whole second, and here are the
// times (seconds on the file's own time line) where the flashes and the beeps begin.
#include <string>
#include <vector>

namespace testsupport {

struct MediaMarks {
    int pictures = 0;
    double videoEnd = 0; // the end of the last picture
    double audioEnd = 0; // the end of the last sample
    std::vector<double> flashes;
    std::vector<double> beeps;
    // The median of each beep's distance to the nearest flash; 0 for a clip in step.
    double beepMinusFlash() const;
};

MediaMarks readMarks(const std::string& path);

// ffmpeg input arguments of the marked clip: a 160x120 picture at 25 fps and 48 kHz sound, the
// sound beginning `audioLateSeconds` after the picture or the picture `pictureLateSeconds` after
// the sound (the flashes and beeps stay on the whole seconds).
std::string markedInputs(double audioLateSeconds = 0, double pictureLateSeconds = 0);

} // namespace testsupport
