#pragma once
#include <vector>

#include <QImage>
#include <QString>

namespace brindle::art {

// Writes an endlessly looping animated GIF (GIF89a, one global palette of up to 256 colours
// chosen over all frames by median cut, LZW-compressed frames). All frames must have the
// size of the first. delayCs is the frame time in hundredths of a second.
bool writeGif(const QString& path, const std::vector<QImage>& frames, int delayCs, QString* error = nullptr);

// The palette writeGif would choose for these frames, and each frame mapped onto it; exposed
// so that a reader's result can be compared with what was meant to be written.
std::vector<QRgb> gifPalette(const std::vector<QImage>& frames);
QImage gifQuantize(const QImage& frame, const std::vector<QRgb>& palette);

} // namespace brindle::art
