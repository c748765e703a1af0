// The build's picture: the crop, the bars that keep the shape and the scaling.
#include <string>

#include "CommandBuilderStages.h"
#include "TimeText.h"

namespace brindle::conversion::detail {

// Classes 0 and 1 win over the source's aspect text. Text that is not a plain non-zero number
// falls back to srcW_ by srcH_, which are the cut-out's once geometry has applied a crop.
double Build::displayAspect() const
{
    const int cls = t_.AspectClass;
    if (cls == 0)
        return 4.0 / 3.0;
    if (cls == 1)
        return 16.0 / 9.0;
    const std::optional<double> a = readDecimal(t_.SrcAspect);
    if (a && *a != 0)
        return *a;
    return ratio(srcW_, srcH_);
}

void Build::bars()
{
    const int W = srcW_, H = srcH_, E = targetW_, F = targetH_;
    const double d = displayAspect();
    const double e = ratio(E, F);
    aspectText_ = decimalText(e);
    int P, padW = W, padH = H, x = 0, y = 0;
    // At full target width the picture would be taller than the target, so the bars go left and
    // right. 720x576 shown at 4:3 for 1280x720: 960 > 720, P = (960 - 720) / 2 = 120, and the
    // padded picture is 960x576.
    if (W > H && rounded(E / d) > F) {
        P = even(toInt((rounded(W / d * e) - W) / 2));
        padW = W + 2 * P;
        x = P;
    } else if (W > H) {
        // Otherwise the bars go above and below: 1920x1080 at 16:9 for 720x576 gives P = (1536 -
        // 1080) / 2 = 228 and a height of 1536.
        P = even(toInt((rounded(H * d / e) - H) / 2));
        padH = H + 2 * P;
        y = P;
    } else {
        const double s = ratio(t_.InWidth, t_.InHeight);
        // Upright or square pictures get side bars. With d equal to s the divisor is 1: 720x960
        // for 640x480 gives (1280 - 720) / 2 = 280.
        P = even(roundedInt((e * H - (d - s + 1) * W) / (d - s + 1) / 2));
        padW = W + 2 * P;
        x = P;
    }
    // P can be zero or negative for an upright picture, and pad can only enlarge.
    if (P > 0)
        appendFilter("pad=" + std::to_string(padW) + ":" + std::to_string(padH) + ":" + std::to_string(x) + ":" +
                     std::to_string(y) + ":black");
    if (E > 0 && F > 0) {
        sizeText_ = std::to_string(E) + "x" + std::to_string(F);
        append("-aspect " + aspectText_);
    }
}

void Build::geometry()
{
    if (t_.Effects.CropOn) {
        const int L = t_.CropRectLeft, R = t_.CropRectRight, T = t_.CropRectTop, B = t_.CropRectBottom;
        const bool whole = L <= 0 && T <= 0 && R >= t_.InWidth && B >= t_.InHeight;
        if (!whole)
            appendFilter("crop=" + std::to_string(R - L) + ":" + std::to_string(B - T) + ":" + std::to_string(L) + ":" +
                         std::to_string(T));
        // Taken before srcW_ and srcH_ become the cut-out's. Where it equals the display aspect,
        // the target width below stays as cropped.
        const double r0 = ratio(srcW_, srcH_);
        srcW_ = even(R - L);
        srcH_ = even(B - T);
        targetW_ = srcW_;
        targetH_ = srcH_;
        forcedScaling_ = true;
        const double d = displayAspect();
        // Widen (or narrow) the cut-out so that it keeps the shape it has on screen.
        targetW_ = even(roundedInt(targetW_ * (d - r0) + targetW_));
        sizeText_ = std::to_string(targetW_) + "x" + std::to_string(targetH_);
        aspectText_ = decimalText(ratio(targetW_, targetH_));
    }

    if (t_.OutWidth + t_.OutHeight == 0) {
        append("-vn ");
    } else {
        // The target test relies on containerRules having already added its option.
        const bool plain = (srcW_ == targetW_ && srcH_ == targetH_ && !forcedScaling_ && !rs_.mergeMode &&
                            !oneOf(ext_, {".wmv", ".asf", ".avi"})) ||
            contains(options_, "target") || t_.Effects.CropOn;
        if (plain) {
            const std::string cls = aspectClassText(t_.AspectClass);
            if (cls != "Unknown" && !t_.Effects.CropOn && t_.OutWidth == t_.InWidth && t_.OutHeight == t_.InHeight) {
                aspectText_ = cls.substr(cls.find('(') + 1, cls.find(')') - cls.find('(') - 1);
                append("-aspect " + aspectText_);
            } else if (!aspectText_.empty()) {
                append("-aspect " + aspectText_);
            }
        } else {
            bars();
        }
    }

    if (!sizeText_.empty()) {
        std::string size = sizeText_;
        // The scale filter gets "640:480" for "640x480", and comes after any crop and pad.
        size[size.find('x')] = ':';
        appendFilter("scale=" + size);
    }
}

} // namespace brindle::conversion::detail
