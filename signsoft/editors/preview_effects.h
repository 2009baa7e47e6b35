#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gdi/bitmap.h"

// The entry and exit effects of the schedule preview, played step by step on 24-bit
// bitmaps: the screen (what the task area shows now) moves towards the next picture.

// Effect ids of a frame's methods.
enum TEffectKind : int {
    ekNone = 0,
    ekAsMethodIn = 1,
    ekAuto = 2,
    ekImmediate = 3,
    ekSlide = 4,
    ekCover = 5,
    ekRoll = 6,
    ekInterlacedSlide = 7,
    ekInterlacedRoll = 8,
    ekShutter = 9,
    ekJump = 10,
    ekSnow = 11,
    ekRandom = 12,
    ekShoot = 13,
    ekExplode = 14,
    ekTwinkle = 15,
    ekFlash = 16,
    ekPacMan = 17,
    ekWave = 20,
};

// Directions of Slide, Cover and Roll.
enum TEffectDirection : int { edLeft = 0, edRight = 1, edUp = 2, edDown = 3, edFromCentre = 4, edToCentre = 5 };

// The random numbers of the preview ("Auto" choices, the orders of Snow, Random, Shoot and
// Explode). Tests pin the seed.
class TPreviewRandom {
public:
    TPreviewRandom() : generator_(std::random_device{}()) {}
    explicit TPreviewRandom(uint32_t seed) : generator_(seed) {}
    void Seed(uint32_t seed) { generator_.seed(seed); }
    // 0 to n - 1.
    int Next(int n);
    // A random order of 0 to n - 1.
    std::vector<int> Permutation(int n);

private:
    std::mt19937 generator_;
};

// The kind (and, for Slide, Cover and Roll, the direction) that "Auto" stands for this time.
void ChooseAutoEffect(bool exit, TPreviewRandom& random, int& kind, int& direction);

// The pause phase of a frame whose entry was Flash or Twinkle: intervals and how many steps
// the pause lasts (-1: for ever, the pause being "(stop)").
int FlashInterval(int level);
int FlashToggles(int32_t pause, int level);
int TwinkleInterval(int level);
int TwinkleSteps(int32_t pause, int level);
// Twinkle step k: the picture with, in row r, every pixel whose column is congruent to
// k - r modulo 8 black.
void DrawTwinkle(platform::Bitmap& screen, const platform::Bitmap& picture, int step);

// A 24-bit bitmap of the size filled with the colour.
platform::Bitmap MakeScreenBitmap(int width, int height, platform::COLORREF color = 0);

// One entry or exit effect. Start it, then call Step until Finished; each step changes the
// screen a little towards the next picture and answers the milliseconds until the next
// step. Screen and next picture are 24-bit bitmaps of one size; every effect ends with
// the screen equal to the next picture.
class TPreviewEffect {
public:
    // kind: an effect id (Auto already resolved); level: the speed level 0-15; distance:
    // how far Slide, Roll and Cover travel when it is not the picture's size (the piece of
    // a rotating strip), 0 otherwise.
    void Start(int kind, int level, int direction, int distance, TPreviewRandom& random);
    int Step(platform::Bitmap& screen, const platform::Bitmap& next);

    bool Started() const { return started_; }
    bool Finished() const { return position_ < 0; }
    // Progress in the effect's own unit; -1 when finished.
    int Position() const { return position_; }
    int Kind() const { return kind_; }
    int Direction() const { return direction_; }

    // The interval the table gives an effect's steps at a speed level.
    static int Interval(int kind, int level);
    // The 256 x 32 one-bit wave front of Wave: true where the new picture shows.
    static bool WaveMask(int column, int row);

private:
    int StepSlide(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepCover(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepInterlaced(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepShutter(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepTravel(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepSnow(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepRandom(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepExplode(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepPacMan(platform::Bitmap& screen, const platform::Bitmap& next);
    int StepWave(platform::Bitmap& screen, const platform::Bitmap& next);
    // The distance of Slide, Roll and Cover for the screen.
    int Distance(const platform::Bitmap& screen) const;

    int kind_ = ekImmediate;
    int level_ = 8;
    int direction_ = edLeft;
    int distance_ = 0;
    int step_ = 1;
    int interval_ = 10;
    int position_ = 0;
    bool started_ = false;
    TPreviewRandom* random_ = nullptr;

    // Jump and Shoot: the screen when the effect began, the piece travelling and where it is.
    platform::Bitmap old_;
    int piece_ = 0;
    int pieceX_ = -1;
    // Orders drawn at the start (Snow per row, Random, Shoot, Explode).
    std::vector<int> order_;
    // Snow.
    int floor_ = 0;
    int counter_ = 0;
};
