#pragma once
#include <array>
#include <cstdint>

#include <QImage>
#include <QPixmap>
#include <QRect>

namespace brindle {

// A control picture is a horizontal strip of four frames of equal width.
enum VelFrame { FrameNormal = 0, FrameHover = 1, FramePressed = 2, FrameDisabled = 3 };
constexpr int kVelFrames = 4;

// Source rectangle of one frame of a strip picture of the given size.
QRect velFrameRect(const QSize& strip, int frame);

// (i * j) >> 8 for i in 0..255 and j in -255..255, so that a fade never multiplies per pixel.
class BlendTable {
public:
    static const BlendTable& instance();
    int at(int level, int diff) const
    {
        return table_[static_cast<size_t>(level) * 511 + static_cast<size_t>(diff + 255)];
    }

private:
    BlendTable();
    std::array<int, 256 * 511> table_{};
};

// base := base + ((over - base) * level >> 8) on every byte of every pixel. Both images are
// converted to premultiplied ARGB so that strips with transparent edges blend correctly; on
// opaque pictures this is the plain per-colour blend. Level is clamped to 0..255.
QImage velBlend(const QImage& base, const QImage& over, int level);

// The hover fade shared by the buttons and the scroll bar: a level 0..255 that a 10 ms timer
// moves by 10 towards the hover frame (in) or the normal frame (out).
class VelFade {
public:
    enum class Direction { None, In, Out };

    // What one tick asks to be shown: a blend at `blendLevel`, or, once the fade has run
    // past its end, the final frame (1 after in, 0 after out) with the timer to stop.
    struct Step {
        int blendLevel = -1;
        int finalFrame = -1;
        bool finished = false;
    };

    int level() const { return level_; }
    Direction direction() const { return direction_; }
    void setDirection(Direction d) { direction_ = d; }
    // A press: no direction and full level, so the fade after it ends at the next tick.
    void halt(int level)
    {
        direction_ = Direction::None;
        level_ = level;
    }
    Step tick();

private:
    int level_ = 0;
    Direction direction_ = Direction::None;
};

// Nearest integer of num / den with halves to even; den must be positive.
int velRoundDiv(long long num, long long den);

} // namespace brindle
