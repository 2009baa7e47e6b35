#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bitmap.h"

// Pictures that PIL writes into a fresh folder (see data/pictures_pil.py): anim3.gif and
// timed.gif (12 x 6, three frames red, green, blue at (0, 0); delays 0 and 120 ms),
// still.gif (one frame), banner.gif (160 x 32), photo.JPG, pic.png, pic.bmp, and the
// broken corrupt.png and corrupt.gif.
class PictureFixtures {
public:
    PictureFixtures() {
        ok_ = std::system((std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/pictures_pil.py make '" + dir_.Path() + "'").c_str()) == 0;
    }
    bool Made() const { return ok_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // PIL's RGB pixels of a file's frame, rows top down.
    std::vector<uint8_t> PilPixels(const std::string& name, int frame = 0) const {
        const std::string out = dir_ / (name + ".rgb");
        const std::string cmd = std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/pictures_pil.py decode '" + dir_ / name + "' " +
                                std::to_string(frame) + " '" + out + "'";
        if (std::system(cmd.c_str()) != 0) return {};
        return platform::ReadFileBytes(out);
    }

    // The largest channel difference between a bitmap and PIL's pixels (-1: sizes differ).
    static int MaxDifference(const platform::Bitmap& bitmap, const std::vector<uint8_t>& rgb) {
        if (rgb.size() != static_cast<size_t>(bitmap.Width()) * bitmap.Height() * 3) return -1;
        int worst = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) {
                const platform::COLORREF c = bitmap.GetPixel(x, y);
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * bitmap.Width() + x) * 3];
                worst = std::max({worst, std::abs(platform::GetRValue(c) - p[0]),
                                  std::abs(platform::GetGValue(c) - p[1]), std::abs(platform::GetBValue(c) - p[2])});
            }
        return worst;
    }

private:
    TempDir dir_;
    bool ok_ = false;
};
