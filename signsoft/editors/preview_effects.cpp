#include "signsoft/editors/preview_effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using platform::Bitmap;

namespace {

constexpr int kBytes = 3;  // 24-bit pixels: blue, green, red

inline uint8_t* Pixel(Bitmap& b, int x, int y) { return b.Row(y) + kBytes * x; }
inline const uint8_t* Pixel(const Bitmap& b, int x, int y) { return b.Row(y) + kBytes * x; }

// Clips a block copy to both bitmaps; false when nothing is left.
bool ClipBlock(int& dx, int& dy, int& sx, int& sy, int& w, int& h, const Bitmap& dst, const Bitmap& src) {
    if (dx < 0) sx -= dx, w += dx, dx = 0;
    if (sx < 0) dx -= sx, w += sx, sx = 0;
    if (dy < 0) sy -= dy, h += dy, dy = 0;
    if (sy < 0) dy -= sy, h += sy, sy = 0;
    w = std::min({w, dst.Width() - dx, src.Width() - sx});
    h = std::min({h, dst.Height() - dy, src.Height() - sy});
    return w > 0 && h > 0;
}

// Copies a block between 24-bit bitmaps, or within one (rows in the order that keeps an
// overlapping move intact).
void CopyBlock(Bitmap& dst, int dx, int dy, const Bitmap& src, int sx, int sy, int w, int h) {
    if (!ClipBlock(dx, dy, sx, sy, w, h, dst, src)) return;
    const size_t bytes = static_cast<size_t>(w) * kBytes;
    if (&dst == &src && dy > sy) {
        for (int r = h - 1; r >= 0; --r) std::memmove(Pixel(dst, dx, dy + r), Pixel(src, sx, sy + r), bytes);
    } else {
        for (int r = 0; r < h; ++r) std::memmove(Pixel(dst, dx, dy + r), Pixel(src, sx, sy + r), bytes);
    }
}

void FillBlack(Bitmap& dst, int x, int y, int w, int h) {
    int sx = x, sy = y;
    if (!ClipBlock(x, y, sx, sy, w, h, dst, dst)) return;
    for (int r = 0; r < h; ++r) std::memset(Pixel(dst, x, y + r), 0, static_cast<size_t>(w) * kBytes);
}

bool IsBlack(const uint8_t* p) { return (p[0] | p[1] | p[2]) == 0; }

// 8 x 8 one-bit images, rows top down, bit 7 leftmost, drawn yellow on black.
using Glyph8 = std::array<uint8_t, 8>;
constexpr Glyph8 kBursts[5] = {
    {0x00, 0x00, 0x08, 0x1C, 0x08, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x08, 0x14, 0x08, 0x00, 0x00, 0x00},
    {0x00, 0x2A, 0x00, 0x2A, 0x00, 0x2A, 0x00, 0x00}, {0x49, 0x2A, 0x00, 0x63, 0x00, 0x2A, 0x49, 0x00},
    {0x49, 0x2A, 0x00, 0x63, 0x00, 0x22, 0x41, 0x00},
};
constexpr Glyph8 kPacManRight[2] = {{0x1E, 0x7C, 0xD0, 0xE0, 0xF0, 0x7C, 0x1E, 0x00},
                                    {0x1C, 0x7E, 0xDF, 0xFF, 0xFF, 0x7E, 0x1C, 0x00}};
constexpr Glyph8 kPacManLeft[2] = {{0x78, 0x3E, 0x0B, 0x07, 0x0F, 0x3E, 0x78, 0x00},
                                   {0x38, 0x7E, 0xFB, 0xFF, 0xFF, 0x7E, 0x38, 0x00}};

void DrawGlyph(Bitmap& dst, int x, int y, const Glyph8& glyph) {
    for (int r = 0; r < 8; ++r) {
        if (y + r < 0 || y + r >= dst.Height()) continue;
        for (int c = 0; c < 8; ++c) {
            if (x + c < 0 || x + c >= dst.Width()) continue;
            uint8_t* p = Pixel(dst, x + c, y + r);
            const bool on = glyph[static_cast<size_t>(r)] & (0x80 >> c);
            p[0] = 0;                  // blue
            p[1] = p[2] = on ? 255 : 0;  // green and red: yellow
        }
    }
}

constexpr int kAutoExit[] = {4, 4, 5, 5, 6, 6, 7, 8, 9, 9, 12, 14, 17};
constexpr int kAutoEntry[] = {3, 4, 4, 5, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17};

constexpr int kWaveWidth = 256;
constexpr int kWaveHeight = 32;

// The wave front: in each of the mask's 32 rows the new picture shows left of a boundary
// that swings between columns 192 and 240; right of it the mask is clear, a black band that
// leads. The mask is kept as those boundaries.
std::array<int, kWaveHeight> BuildWaveBoundaries() {
    std::array<int, kWaveHeight> boundaries{};
    const double pi = std::acos(-1.0);
    for (int r = 0; r < kWaveHeight; ++r)
        boundaries[static_cast<size_t>(r)] = 216 + static_cast<int>(std::lround(24 * std::sin(2 * pi * r / kWaveHeight)));
    return boundaries;
}

const std::array<int, kWaveHeight>& WaveBoundaries() {
    static const auto boundaries = BuildWaveBoundaries();
    return boundaries;
}

}  // namespace

// ---- random numbers and Auto

int TPreviewRandom::Next(int n) {
    if (n <= 1) return 0;
    return std::uniform_int_distribution<int>(0, n - 1)(generator_);
}

std::vector<int> TPreviewRandom::Permutation(int n) {
    std::vector<int> order(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    for (int i = n - 1; i > 0; --i) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(Next(i + 1))]);
    return order;
}

void ChooseAutoEffect(bool exit, TPreviewRandom& random, int& kind, int& direction) {
    kind = exit ? kAutoExit[random.Next(static_cast<int>(std::size(kAutoExit)))]
                : kAutoEntry[random.Next(static_cast<int>(std::size(kAutoEntry)))];
    if (kind == ekSlide || kind == ekCover || kind == ekRoll) direction = random.Next(6);
}

// ---- the pause of Flash and Twinkle

int FlashInterval(int level) { return level < 8 ? 498 - 31 * level : 394 - 18 * level; }

int FlashToggles(int32_t pause, int level) {
    if (pause < 0) return -1;
    const int interval = FlashInterval(level);
    return 2 * std::max(1, static_cast<int>((int64_t(pause) + interval) / (2 * interval)));
}

int TwinkleInterval(int level) { return level < 8 ? 26 - 2 * level : 14 - level / 2; }

int TwinkleSteps(int32_t pause, int level) {
    if (pause < 0) return -1;
    const int interval = TwinkleInterval(level);
    return std::max(1, static_cast<int>((int64_t(pause) + interval - 1) / interval));
}

void DrawTwinkle(Bitmap& screen, const Bitmap& picture, int step) {
    CopyBlock(screen, 0, 0, picture, 0, 0, picture.Width(), picture.Height());
    for (int r = 0; r < screen.Height(); ++r) {
        const int first = ((step - r) % 8 + 8) % 8;
        for (int c = first; c < screen.Width(); c += 8) std::memset(Pixel(screen, c, r), 0, kBytes);
    }
}

Bitmap MakeScreenBitmap(int width, int height, platform::COLORREF color) {
    Bitmap b(std::max(width, 0), std::max(height, 0), 24);
    if (color != 0) b.Fill(color);
    return b;
}

// ---- the effects

bool TPreviewEffect::WaveMask(int column, int row) {
    if (column < 0 || column >= kWaveWidth) return false;
    return column < WaveBoundaries()[static_cast<size_t>(((row % kWaveHeight) + kWaveHeight) % kWaveHeight)];
}

int TPreviewEffect::Interval(int kind, int level) {
    const int L = level;
    const bool slow = L < 8;
    switch (kind) {
        case ekSlide:
        case ekInterlacedSlide: return slow ? 498 - 64 * L : 20;
        case ekRoll:
        case ekInterlacedRoll: return slow ? 500 - 50 * L : 188 - 11 * L;
        case ekCover:
        case ekShutter: return slow ? 196 - 22 * L : 20;
        case ekJump: return slow ? 52 - 4 * L : 28 - L;
        case ekShoot: return slow ? 26 - 2 * L : 14 - L / 2;
        case ekSnow:
        case ekPacMan: return slow ? 105 - 10 * L : 41 - 2 * L;
        case ekRandom: return slow ? 50 - 5 * L : 18 - L;
        case ekExplode: return slow ? 57 - 4 * L : 41 - 2 * L;
        default: return 10;
    }
}

void TPreviewEffect::Start(int kind, int level, int direction, int distance, TPreviewRandom& random) {
    kind_ = kind;
    level_ = std::clamp(level, 0, 15);
    direction_ = (direction >= edLeft && direction <= edToCentre) ? direction : edLeft;
    distance_ = std::max(distance, 0);
    random_ = &random;
    position_ = 0;
    started_ = true;
    piece_ = 0;
    pieceX_ = -1;
    order_.clear();
    const int L = level_;
    const bool vertical = direction_ == edUp || direction_ == edDown;
    switch (kind_) {
        case ekSlide:
        case ekCover:
        case ekInterlacedSlide: step_ = L < 8 ? 1 : L - 7; break;
        case ekRoll: step_ = vertical ? 4 : 8; break;
        case ekInterlacedRoll: step_ = 8; break;
        case ekShutter: step_ = std::min(16, L < 8 ? 1 : std::max(1, (L - 7) / 2)); break;
        case ekJump: step_ = 16; break;
        case ekShoot: step_ = 32; break;
        case ekPacMan: step_ = 1; break;
        case ekWave: step_ = 6; break;
        default: step_ = 1; break;
    }
    interval_ = Interval(kind_, L);
}

int TPreviewEffect::Distance(const Bitmap& screen) const {
    if (direction_ == edFromCentre || direction_ == edToCentre) return screen.Width() - screen.Width() / 2;
    if (distance_ > 0) return distance_;
    return (direction_ == edUp || direction_ == edDown) ? screen.Height() : screen.Width();
}

int TPreviewEffect::Step(Bitmap& screen, const Bitmap& next) {
    if (!started_ || position_ < 0) return 10;
    switch (kind_) {
        case ekSlide:
        case ekRoll: return StepSlide(screen, next);
        case ekCover: return StepCover(screen, next);
        case ekInterlacedSlide:
        case ekInterlacedRoll: return StepInterlaced(screen, next);
        case ekShutter: return StepShutter(screen, next);
        case ekJump:
        case ekShoot: return StepTravel(screen, next);
        case ekSnow: return StepSnow(screen, next);
        case ekRandom: return StepRandom(screen, next);
        case ekExplode: return StepExplode(screen, next);
        case ekPacMan: return StepPacMan(screen, next);
        case ekWave: return StepWave(screen, next);
        default:
            CopyBlock(screen, 0, 0, next, 0, 0, screen.Width(), screen.Height());
            position_ = -1;
            return interval_;
    }
}

// The old picture moves on by the step and as much of the new one enters behind it.
int TPreviewEffect::StepSlide(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width(), H = screen.Height();
    const int D = Distance(screen);
    const int p = position_;
    const int s = std::min(step_, D - p);
    if (s > 0) {
        const int c = W / 2, wr = W - c;
        switch (direction_) {
            case edLeft:
                CopyBlock(screen, 0, 0, screen, s, 0, W - s, H);
                CopyBlock(screen, W - s, 0, next, p, 0, s, H);
                break;
            case edRight:
                CopyBlock(screen, s, 0, screen, 0, 0, W - s, H);
                CopyBlock(screen, 0, 0, next, D - p - s, 0, s, H);
                break;
            case edUp:
                CopyBlock(screen, 0, 0, screen, 0, s, W, H - s);
                CopyBlock(screen, 0, H - s, next, 0, p, W, s);
                break;
            case edDown:
                CopyBlock(screen, 0, s, screen, 0, 0, W, H - s);
                CopyBlock(screen, 0, 0, next, 0, D - p - s, W, s);
                break;
            case edFromCentre: {
                const int sl = std::clamp(c - p, 0, s), sr = std::clamp(wr - p, 0, s);
                CopyBlock(screen, 0, 0, screen, sl, 0, c - sl, H);
                CopyBlock(screen, c - sl, 0, next, p, 0, sl, H);
                CopyBlock(screen, c + sr, 0, screen, c, 0, wr - sr, H);
                CopyBlock(screen, c, 0, next, W - p - sr, 0, sr, H);
                break;
            }
            case edToCentre: {
                const int sl = std::clamp(c - p, 0, s), sr = std::clamp(wr - p, 0, s);
                CopyBlock(screen, sl, 0, screen, 0, 0, c - sl, H);
                CopyBlock(screen, 0, 0, next, c - p - sl, 0, sl, H);
                CopyBlock(screen, c, 0, screen, c + sr, 0, wr - sr, H);
                CopyBlock(screen, W - sr, 0, next, c + p, 0, sr, H);
                break;
            }
        }
    }
    position_ = p + std::max(s, 0) >= D ? -1 : p + s;
    return interval_;
}

// The next band of the new picture is copied in place over the old one.
int TPreviewEffect::StepCover(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width(), H = screen.Height();
    const int D = Distance(screen);
    const int p = position_;
    const int s = std::min(step_, D - p);
    if (s > 0) {
        const int c = W / 2;
        auto columns = [&](int from, int to, int lo, int hi) {  // [from, to) within [lo, hi)
            from = std::max(from, lo), to = std::min(to, hi);
            if (to > from) CopyBlock(screen, from, 0, next, from, 0, to - from, H);
        };
        switch (direction_) {
            case edLeft: columns(W - p - s, W - p, 0, W); break;
            case edRight: columns(p, p + s, 0, W); break;
            case edUp: CopyBlock(screen, 0, H - p - s, next, 0, H - p - s, W, s); break;
            case edDown: CopyBlock(screen, 0, p, next, 0, p, W, s); break;
            case edFromCentre:
                columns(c - p - s, c - p, 0, c);
                columns(c + p, c + p + s, c, W);
                break;
            case edToCentre:
                columns(p, p + s, 0, c);
                columns(W - p - s, W - p, c, W);
                break;
        }
    }
    position_ = p + std::max(s, 0) >= D ? -1 : p + s;
    return interval_;
}

// Bands 4 rows high: even bands move right with the new picture entering at the left
// edge, odd bands move left with it entering at the right edge.
int TPreviewEffect::StepInterlaced(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width(), H = screen.Height();
    const int p = position_;
    const int s = std::min(step_, W - p);
    for (int y = 0; s > 0 && y < H; y += 4) {
        const int h = std::min(4, H - y);
        if ((y / 4) % 2 == 0) {
            CopyBlock(screen, s, y, screen, 0, y, W - s, h);
            CopyBlock(screen, 0, y, next, W - p - s, y, s, h);
        } else {
            CopyBlock(screen, 0, y, screen, s, y, W - s, h);
            CopyBlock(screen, W - s, y, next, p, y, s, h);
        }
    }
    position_ = p + std::max(s, 0) >= W ? -1 : p + s;
    return interval_;
}

// Vertical slats 16 pixels wide open from their left column.
int TPreviewEffect::StepShutter(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width(), H = screen.Height();
    const int p = position_;
    const int s = std::min(step_, 16 - p);
    for (int slat = 0; slat < (W + 15) / 16; ++slat) CopyBlock(screen, slat * 16 + p, 0, next, slat * 16 + p, 0, s, H);
    position_ = p + s >= 16 ? -1 : p + s;
    return interval_;
}

// Jump: column blocks 8 wide travel from the right edge to their place, 16 pixels a step.
// Shoot: column blocks 16 wide, each delivered as 16 pieces (one row of every 16-row band,
// the rows in a random order) travelling 32 pixels a step.
int TPreviewEffect::StepTravel(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width(), H = screen.Height();
    const bool shoot = kind_ == ekShoot;
    const int blockWidth = shoot ? 16 : 8;
    const int perBlock = shoot ? 16 : 1;
    if (position_ == 0 && pieceX_ < 0 && piece_ == 0) {
        old_ = screen;
        if (shoot) order_ = random_->Permutation(16);
    }
    if (W <= 0 || H <= 0) {
        position_ = -1;
        return interval_;
    }
    const int block = piece_ / perBlock;
    const int target = block * blockWidth;
    const int row = shoot ? order_[static_cast<size_t>(piece_ % perBlock)] : 0;
    auto inPiece = [&](int y) { return !shoot || y % 16 == row; };

    int x = (pieceX_ < 0 ? W : pieceX_) - step_;
    const bool arrived = x <= target;
    if (arrived) x = target;
    bool blank = true;
    for (int y = 0; y < H; ++y) {
        if (!inPiece(y)) continue;
        if (pieceX_ >= 0) CopyBlock(screen, pieceX_, y, old_, pieceX_, y, blockWidth, 1);
        CopyBlock(screen, x, y, next, target, y, std::min(blockWidth, W - target), 1);
        for (int c = target; c < std::min(target + blockWidth, W); ++c) blank = blank && IsBlack(Pixel(next, c, y));
    }
    ++position_;
    if (arrived) {
        pieceX_ = -1;
        ++piece_;
        if ((piece_ / perBlock) * blockWidth >= W) position_ = -1;
    } else {
        pieceX_ = x;
    }
    return blank ? 1 : interval_;
}

// The new picture falls row by row from its bottom up, each row in 16 flakes (one class
// of columns modulo 16 each), onto a floor that rises one row per delivered row.
int TPreviewEffect::StepSnow(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width(), H = screen.Height();
    if (W <= 0 || H <= 0) {
        position_ = -1;
        return interval_;
    }
    if (position_ == 0) {
        FillBlack(screen, 0, 0, W, H);
        floor_ = H;
        counter_ = H;
    }
    if (position_ % 16 == 0) order_ = random_->Permutation(16);
    const int source = H - 1 - position_ / 16;
    const int cls = order_[static_cast<size_t>(position_ % 16)];
    std::vector<uint8_t> flake(static_cast<size_t>(W) * kBytes, 0);
    for (int x = cls; x < W; x += 16) std::memcpy(&flake[static_cast<size_t>(x) * kBytes], Pixel(next, x, source), kBytes);

    auto mergeInto = [&](uint8_t* dst, const uint8_t* src) {
        for (size_t i = 0; i < static_cast<size_t>(W) * kBytes; ++i) dst[i] |= src[i];
    };
    if (floor_ > 0) {
        if (floor_ < H) mergeInto(Pixel(screen, 0, floor_), Pixel(screen, 0, floor_ - 1));
        if (floor_ > 1) CopyBlock(screen, 0, 1, screen, 0, 0, W, floor_ - 1);
        std::memcpy(Pixel(screen, 0, 0), flake.data(), flake.size());
    } else {
        mergeInto(Pixel(screen, 0, 0), flake.data());
    }
    if (--counter_ == 0) {
        counter_ = 15;
        floor_ = std::max(floor_ - 1, 0);
    }
    position_ = position_ + 1 >= 16 * H ? -1 : position_ + 1;

    bool aboveBlack = true;
    for (int y = 0; y < floor_ && aboveBlack; ++y)
        for (int x = 0; x < W && aboveBlack; ++x) aboveBlack = IsBlack(Pixel(screen, x, y));
    return aboveBlack ? 1 : interval_;
}

// 128 steps in a random order: in every 8 x 8 cell one pixel takes the red byte (the first
// 64 values) or the green and blue bytes (the others) of the new picture.
int TPreviewEffect::StepRandom(Bitmap& screen, const Bitmap& next) {
    if (position_ == 0) order_ = random_->Permutation(128);
    const int v = order_[static_cast<size_t>(position_)];
    const int cx = v % 8, cy = (v / 8) % 8;
    for (int y = cy; y < screen.Height(); y += 8)
        for (int x = cx; x < screen.Width(); x += 8) {
            uint8_t* p = Pixel(screen, x, y);
            const uint8_t* n = Pixel(next, x, y);
            if (v < 64) {
                p[2] = n[2];
            } else {
                p[1] = n[1];
                p[0] = n[0];
            }
        }
    position_ = position_ + 1 >= 128 ? -1 : position_ + 1;
    return interval_;
}

// Tiles of 128 x 32: each of their 64 cells bursts through five patterns, then shows the
// new picture; a cell starts every step, in a random order.
int TPreviewEffect::StepExplode(Bitmap& screen, const Bitmap& next) {
    if (position_ == 0) order_ = random_->Permutation(64);
    const int k = position_;
    for (int i = 0; i <= 5; ++i) {
        const int index = k - i;
        if (index < 0 || index >= 64) continue;
        const int v = order_[static_cast<size_t>(index)];
        for (int ty = 0; ty < screen.Height(); ty += 32)
            for (int tx = 0; tx < screen.Width(); tx += 128) {
                const int x = tx + (v % 16) * 8, y = ty + (v / 16) * 8;
                if (i < 5)
                    DrawGlyph(screen, x, y, kBursts[i]);
                else
                    CopyBlock(screen, x, y, next, x, y, 8, 8);
            }
    }
    position_ = k + 1 >= 69 ? -1 : k + 1;
    return interval_;
}

// In 8-row bands a figure eats its way across, rightwards in even bands and leftwards in
// odd ones, leaving the new picture behind.
int TPreviewEffect::StepPacMan(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width();
    const int p = position_ + 1;
    const int image = (p / 8) % 2;
    for (int y = 0; y < screen.Height(); y += 8) {
        if ((y / 8) % 2 == 0) {
            CopyBlock(screen, p - 8, y, next, p - 8, y, 8, 8);
            DrawGlyph(screen, p - 7, y, kPacManRight[image]);
        } else {
            CopyBlock(screen, W - p, y, next, W - p, y, 8, 8);
            DrawGlyph(screen, W - p - 1, y, kPacManLeft[image]);
        }
    }
    position_ = p - 7 >= W ? -1 : p;
    return interval_;
}

// The wave mask slides in from the left in 32-row bands; under it the screen shows the
// new picture where the mask is set and black where it is clear. When its leading end
// has passed the picture, the new picture shows whole.
int TPreviewEffect::StepWave(Bitmap& screen, const Bitmap& next) {
    const int W = screen.Width(), H = screen.Height();
    const int right = position_ + step_;
    const int left = right - kWaveWidth;
    if (right >= W) {
        CopyBlock(screen, 0, 0, next, 0, 0, W, H);
        position_ = -1;
        return interval_;
    }
    // Per row: the new picture up to the mask's boundary, black from there to its end.
    const int from = std::max(left, 0), to = std::min(right, W);
    for (int y = 0; y < H; ++y) {
        const int boundary = std::clamp(left + WaveBoundaries()[static_cast<size_t>(y % kWaveHeight)], from, to);
        CopyBlock(screen, from, y, next, from, y, boundary - from, 1);
        FillBlack(screen, boundary, y, to - boundary, 1);
    }
    position_ = right;
    return interval_;
}
