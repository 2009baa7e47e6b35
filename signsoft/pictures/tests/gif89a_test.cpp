/*
 * Checks the GIF reader and writer against giflib: files written through giflib, by a Python PIL
 * script and by the sign writer are decoded by both, and every frame TGif89a draws, disposes or
 * renders must match a canvas composed from giflib's decoded frames. WriteWithGiflib makes the
 * files, GiflibPlayer plays them by the GIF89a rules, and ExpectSameAsGiflib compares frame by
 * frame at a chosen bitmap depth. Hand-built bytes from HandGif and Frame2x1 then probe which
 * files indexing accepts, which frame data fails to draw and what each failure reports.
 */
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/sign/tests/sign_colors_test.h"
#include "platform/core/tests/temp_dir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

using Rgb = std::array<uint8_t, 3>;

// One frame for WriteWithGiflib: its rectangle on the screen, interlacing, the GIF disposal
// method, a transparent index or -1, the delay in GIF units, a local table (empty for none) and
// width * height indexes.
struct FrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    int disposal = 0;
    int transparent = -1;  // NO_TRANSPARENT_COLOR
    int delay = 0;
    std::vector<Rgb> local;
    std::vector<uint8_t> pixels;  // colour indexes, rows top down
};

// Writes a GIF through giflib.
void WriteWithGiflib(const std::string& path, int width, int height, const std::vector<Rgb>& global, int background,
                     const std::vector<FrameSpec>& frames) {
    // A failing ASSERT here returns only from this helper; the calling test goes on and fails
    // later when the file does not match.
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    ASSERT_NE(gif, nullptr);
    // Asks for a GIF89 header, since every frame below carries a graphics control extension.
    EGifSetGifVersion(gif, true);
    auto makeMap = [](const std::vector<Rgb>& colors) -> ColorMapObject* {
        // An empty colour list gives no table, which is how a frame without a local table and a
        // file without a global one are written.
        if (colors.empty()) return nullptr;
        std::vector<GifColorType> c;
        for (const auto& e : colors) c.push_back({e[0], e[1], e[2]});
        return GifMakeMapObject(static_cast<int>(c.size()), c.data());
    };
    ColorMapObject* gmap = makeMap(global);
    ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 8, background, gmap), GIF_OK);
    GifFreeMapObject(gmap);
    for (const auto& f : frames) {
        // Every frame gets a graphics control extension, even with disposal 0 and no transparency.
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext), GIF_OK);
        ColorMapObject* lmap = makeMap(f.local);
        ASSERT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, lmap), GIF_OK);
        GifFreeMapObject(lmap);
        std::vector<int> order;
        if (f.interlace) {
            for (int pass = 0; pass < 4; ++pass)
                for (int y = (int[]){0, 4, 2, 1}[pass]; y < f.height; y += (int[]){8, 8, 4, 2}[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // Row y is cut from the top-down pixels, so pixels must hold width * height entries.
            std::vector<GifPixelType> line(f.pixels.begin() + y * f.width, f.pixels.begin() + (y + 1) * f.width);
            ASSERT_EQ(EGifPutLine(gif, line.data(), f.width), GIF_OK);
        }
    }
    ASSERT_EQ(EGifCloseFile(gif, &err), GIF_OK);
}

// Frames as giflib decodes them, composed by the GIF89a rules: canvas of the background
// colour, transparent pixels left alone, disposal 2 clears to the background and 3
// restores what was under the frame.
struct GiflibPlayer {
    int width = 0, height = 0;
    std::vector<std::vector<COLORREF>> frames;  // the canvas as each frame is shown

    // Any open or read failure leaves frames empty, which ExpectSameAsGiflib turns into a failed
    // assertion.
    explicit GiflibPlayer(const std::string& path) {
        int err = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
        if (!gif) return;
        if (DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &err);
            return;
        }
        width = gif->SWidth;
        height = gif->SHeight;
        // White stands for the background when there is no global table or its background index
        // lies past it.
        COLORREF background = 0xFFFFFF;
        if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
            const auto& c = gif->SColorMap->Colors[gif->SBackGroundColor];
            background = RGB(c.Red, c.Green, c.Blue);
        }
        std::vector<COLORREF> canvas(static_cast<size_t>(width) * height, background);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& img = gif->SavedImages[i];
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, i, &gcb);
            // A local table wins over the global one; with neither, every drawn pixel is white.
            const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
            const auto& d = img.ImageDesc;
            // The canvas before drawing is kept for disposal 3, which puts back exactly what the
            // frame covered.
            const std::vector<COLORREF> before = canvas;
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const int index = img.RasterBits[y * d.Width + x];
                    // Pixels equal to the transparent index leave the canvas as it was; -1,
                    // meaning none, matches no index.
                    if (index == gcb.TransparentColor) continue;
                    COLORREF color = 0xFFFFFF;
                    if (map) {
                        const auto& c = map->Colors[index];
                        color = RGB(c.Red, c.Green, c.Blue);
                    }
                    canvas[static_cast<size_t>(d.Top + y) * width + d.Left + x] = color;
                }
            // The frame is recorded as shown before disposal, which only changes what the next
            // frame is drawn over.
            frames.push_back(canvas);
            // Disposal 0 and 1 leave the frame in place; 2 paints its rectangle with the
            // background and 3 restores it from before.
            if (gcb.DisposalMode == DISPOSE_BACKGROUND || gcb.DisposalMode == DISPOSE_PREVIOUS)
                for (int y = 0; y < d.Height; ++y)
                    for (int x = 0; x < d.Width; ++x) {
                        const size_t at = static_cast<size_t>(d.Top + y) * width + d.Left + x;
                        canvas[at] = gcb.DisposalMode == DISPOSE_BACKGROUND ? background : before[at];
                    }
        }
        DGifCloseFile(gif, &err);
    }
};

std::vector<COLORREF> Pixels(const Bitmap& bmp) {
    std::vector<COLORREF> out;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) out.push_back(bmp.GetPixel(x, y));
    return out;
}

std::vector<uint8_t> Pattern(int w, int h, int colors, int seed) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x / 3 + y * 7 + seed + x * y) % colors);
    return p;
}

std::vector<Rgb> Ramp(int n, int tint) {
    std::vector<Rgb> c;
    for (int i = 0; i < n; ++i)
        c.push_back({static_cast<uint8_t>(i * 255 / (n - 1)), static_cast<uint8_t>(tint), static_cast<uint8_t>(255 - i * 255 / (n - 1))});
    return c;
}

// The reference canvas as a bitmap of the given depth shows it.
std::vector<COLORREF> AsShown(const std::vector<COLORREF>& colors, int width, int height, int bitsPerPixel) {
    // Passing the reference colours through a bitmap of the same depth gives them the rounding the
    // reader's canvas gets, so 8-bit canvases are compared as they can show colours.
    Bitmap bmp(width, height, bitsPerPixel);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bmp.SetPixel(x, y, colors[static_cast<size_t>(y) * width + x]);
    return Pixels(bmp);
}

// Plays the animation as a player does and checks every shown frame, then renders each
// frame from scratch.
void ExpectSameAsGiflib(const std::string& path, int bitsPerPixel = 24) {
    GiflibPlayer ref(path);
    ASSERT_FALSE(ref.frames.empty()) << path;
    TGif89a gif;
    ASSERT_TRUE(gif.LoadFromFile(path)) << gif.LastError();
    ASSERT_EQ(gif.FrameCount(), static_cast<int>(ref.frames.size()));
    ASSERT_EQ(gif.GetWidth(), ref.width);
    ASSERT_EQ(gif.GetHeight(), ref.height);
    Bitmap canvas(gif.GetWidth(), gif.GetHeight(), bitsPerPixel);
    // The canvas starts in the reader's background colour, as the player's canvas starts in the
    // global table's background.
    canvas.Fill(gif.BackgroundColor);
    for (int i = 0; i < gif.FrameCount(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // Each frame is drawn over what the previous frame and its disposal left, so a wrong
        // disposal shows in the next frame's comparison.
        EXPECT_TRUE(gif.DrawFrame(i, canvas)) << gif.LastError();
        EXPECT_EQ(Pixels(canvas), AsShown(ref.frames[static_cast<size_t>(i)], ref.width, ref.height, bitsPerPixel));
        gif.DisposeFrame(i, canvas);
    }
    // Reloaded with frame data in memory, each frame is rendered alone into a 1 by 1 bitmap;
    // matching the full composed reference needs RenderFrame to size the bitmap and to include
    // what earlier frames left.
    gif.FrameDataInMemory = true;
    ASSERT_TRUE(gif.LoadFromFile(path));
    for (int i = 0; i < gif.FrameCount(); ++i) {
        SCOPED_TRACE("render " + std::to_string(i));
        Bitmap rendered(1, 1, bitsPerPixel);
        EXPECT_TRUE(gif.RenderFrame(i, rendered)) << gif.LastError();
        EXPECT_EQ(Pixels(rendered), AsShown(ref.frames[static_cast<size_t>(i)], ref.width, ref.height, bitsPerPixel));
    }
}

}  // namespace

TEST(Gif89a, GiflibAnimationWithEveryDisposalRendersAsGiflib) {
    TempDir dir;
    const auto path = dir / "anim.gif";
    std::vector<FrameSpec> frames;
    // Six frames cover disposals 0 to 3, local tables of 8 and 4 entries, interlacing, transparent
    // indexes 3, 0 and 5 and a 3 by 3 frame; the file is then compared at 24 and 8 bits.
    frames.push_back({0, 0, 40, 30, false, 1, -1, 10, {}, Pattern(40, 30, 16, 0)});
    frames.push_back({5, 4, 20, 13, true, 2, 3, 20, Ramp(8, 40), Pattern(20, 13, 8, 1)});
    frames.push_back({10, 10, 25, 17, false, 3, 0, 0, {}, Pattern(25, 17, 16, 2)});
    frames.push_back({2, 1, 30, 21, true, 0, 5, 7, {}, Pattern(30, 21, 16, 3)});
    frames.push_back({0, 25, 40, 5, true, 2, -1, 3, Ramp(4, 200), Pattern(40, 5, 4, 4)});
    frames.push_back({1, 1, 3, 3, true, 1, -1, 3, {}, Pattern(3, 3, 16, 5)});
    WriteWithGiflib(path, 40, 30, Ramp(16, 90), 6, frames);
    ExpectSameAsGiflib(path);
    ExpectSameAsGiflib(path, 8);

    TGif89a gif;
    ASSERT_TRUE(gif.LoadFromFile(path));
    EXPECT_EQ(gif.GetDisposal(1), 2);
    EXPECT_EQ(gif.GetDisposal(2), 3);
    // Frame 1 was written with delay 20 and reads back as 200, ten times the GIF value;
    // SelectFrame returns the same 200.
    EXPECT_EQ(gif.GetDelay(1), 200);
    EXPECT_EQ(gif.GetDelay(2), 0);
    EXPECT_TRUE(gif.IsTransparent(1));
    EXPECT_FALSE(gif.IsTransparent(0));
    // Frame 1's transparent colour is entry 3 of its local table, and the background is entry 6 of
    // the global table, asked for as frame -1.
    EXPECT_EQ(gif.GetTransparentColor(1), gif.GetColor(1, 3));
    EXPECT_EQ(gif.BackgroundColor, gif.GetColor(-1, 6));
    EXPECT_EQ(gif.SelectFrame(1), 200);
    TGifFrameInfo info;
    ASSERT_TRUE(gif.GetFrameInfo(info));
    EXPECT_EQ(info.Left, 5);
    EXPECT_EQ(info.Width, 20);
    EXPECT_TRUE(info.Transparent);
    // With only six frames, selecting 9 returns 0 and GetFrameInfo fails and leaves Width at 0.
    EXPECT_EQ(gif.SelectFrame(9), 0);
    EXPECT_FALSE(gif.GetFrameInfo(info));
    EXPECT_EQ(info.Width, 0);
}

TEST(Gif89a, InterlacedHeightsAndLargeFramesMatchGiflib) {
    TempDir dir;
    int n = 0;
    // Heights that skip interlace passes, and a frame big enough to fill the code table.
    for (int h : {1, 2, 3, 5, 9, 17}) {
        const auto path = dir / ("i" + std::to_string(n++) + ".gif");
        WriteWithGiflib(path, 7, h, Ramp(16, 0), 0, {{0, 0, 7, h, true, 0, -1, 0, {}, Pattern(7, h, 16, h)}});
        ExpectSameAsGiflib(path);
    }
    std::vector<uint8_t> noisy(300 * 200);
    uint32_t s = 1;
    // Each index is the top byte of a linear congruential state, which leaves LZW few repeats to
    // match.
    for (auto& p : noisy) p = static_cast<uint8_t>((s = s * 1103515245 + 12345) >> 24);
    std::vector<Rgb> gray;
    // A 256-entry table makes every byte a valid index.
    for (int i = 0; i < 256; ++i) gray.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)});
    const auto big = dir / "big.gif";
    WriteWithGiflib(big, 300, 200, gray, 0, {{0, 0, 300, 200, false, 0, -1, 0, {}, noisy}});
    ExpectSameAsGiflib(big);
}

TEST(Gif89a, PilAnimationRendersAsGiflib) {
    TempDir dir;
    // Five interlaced 24 by 16 frames with disposals 0, 1, 2, 3, 1, transparent index 4 and
    // optimize off.
    const std::string script = R"(
import sys
from PIL import Image
frames = []
for i in range(5):
    im = Image.new('P', (24, 16), 0)
    im.putpalette([v for c in range(256) for v in ((c * 37) % 256, (c * 91) % 256, (c * 13) % 256)])
    im.putdata([((x + i) * (y + 1) + i) % 9 for y in range(16) for x in range(24)])
    frames.append(im)
frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=[50, 70, 90, 110, 130],
               disposal=[0, 1, 2, 3, 1], transparency=4, loop=0, optimize=False, interlace=True)
)";
    const auto py = dir / "make.py";
    {
        FileStream f(py, FileMode::Create);
        f.Write(script.data(), script.size());
    }
    const auto path = dir / "pil.gif";
    // Needs /usr/bin/python3 with PIL; the paths are single-quoted for the shell, and a nonzero
    // exit fails the test before any decoding.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + py + "' '" + path + "'").c_str()), 0);
    ExpectSameAsGiflib(path);
}

TEST(Gif89a, WrittenSignGifsDecodeInGiflib) {
    TempDir dir;
    struct Case {
        int colorType;
        bool blue;
        uint8_t packed;
    } cases[] = {{0, false, 0xA1}, {1, false, 0xA1}, {2, true, 0xA2}, {2, false, 0xA1}, {3, false, 0xF7},
                 {4, false, 0xF7}, {5, true, 0xF7},  {6, false, 0xF7}, {7, false, 0xF7}, {8, true, 0xF7}};
    // Byte 10 is the packed field of the logical screen descriptor, after the 6-byte signature and
    // the two 16-bit sizes; each colour type expects its own value there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colorType);
        // Sign colours: pure colours for the base types, a palette picture for the others.
        Bitmap bmp(23, 9, 8);
        const COLORREF pure[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
                                 RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 23; ++x) {
                const int i = (x * 5 + y * 3) % (c.blue ? 8 : 4);
                // Types above 2 store raw values 0 to 255 with SetRaw; lower types use the first
                // four pure colours, or all eight for the blue cases.
                if (c.colorType > 2) bmp.SetRaw(x, y, static_cast<uint32_t>((x * 11 + y * 29) % 256));
                else bmp.SetPixel(x, y, pure[i]);
            }
        const auto path = dir / ("w" + std::to_string(c.colorType) + ".gif");
        {
            // The colour type holds only while the file is written.
            ColorTypeScope scope(c.colorType);
            SaveGifFile(path, bmp);
        }
        const auto bytes = ReadFileBytes(path);
        ASSERT_GT(bytes.size(), 13u);
        EXPECT_EQ(bytes[10], c.packed);
        GiflibPlayer ref(path);
        ASSERT_EQ(ref.frames.size(), 1u);
        // giflib must see exactly the bitmap's colours.
        EXPECT_EQ(ref.frames[0], Pixels(bmp));
        // And our reader agrees.
        ExpectSameAsGiflib(path);
    }
}

TEST(Gif89a, TenByOneBlackAndRedAtTypeZero) {
    Bitmap bmp(10, 1, 8);
    // x = 0, 3, 6 and 9 are black, the other six pixels red.
    for (int x = 0; x < 10; ++x) bmp.SetPixel(x, 0, x % 3 ? RGB(255, 0, 0) : RGB(0, 0, 0));
    MemoryStream out;
    ColorTypeScope scope(0);
    SaveGifToStream(out, bmp);
    const auto& b = out.Bytes();
    EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
    EXPECT_EQ(b[10], 0xA1);
    EXPECT_EQ(b[11], 0);  // background index
    // 4 table entries, then the descriptor; minimum code size after its 10 bytes.
    const size_t descriptor = 13 + 12;
    // 0x2C opens the image descriptor; its byte 9 is the packed field, 0 meaning no local table
    // and no interlacing.
    EXPECT_EQ(b[descriptor], 0x2C);
    EXPECT_EQ(b[descriptor + 9], 0);
    EXPECT_EQ(b[descriptor + 10], 2);
    // 0x3B is the trailer.
    EXPECT_EQ(b.back(), 0x3B);
}

namespace {

// A hand-made GIF: header, optional global table, then the given body bytes.
std::vector<uint8_t> HandGif(const char* version, int w, int h, bool global, std::vector<uint8_t> body) {
    // The screen descriptor follows: little-endian width and height, packed 0x80 (a global table
    // of two entries) or 0, background index 0 and aspect 0; the table holds black, then red.
    std::vector<uint8_t> g(version, version + 6);
    g.insert(g.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
                       static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(global ? 0x80 : 0), 0, 0});
    if (global) g.insert(g.end(), {0, 0, 0, 255, 0, 0});
    g.insert(g.end(), body.begin(), body.end());
    return g;
}

// One 2x1 frame whose LZW data codes indexes 1, 1 at minimum code size 2:
// clear(4) 1 1 end(5), 3 bits each.
std::vector<uint8_t> Frame2x1(int left = 0, int width = 2, int minCode = 2, std::vector<uint8_t> data = {0x4C, 0x0A}) {
    // Image descriptor: 0x2C, left, top, width and height little-endian, packed 0, the minimum
    // code size, one sub-block of data.size() bytes and a zero terminator. With 3-bit codes packed
    // from the low bit, 4, 1, 1 fill bits 0 to 8 as 0x4C and 5 lands at bits 9 to 11, giving 0x0A.
    std::vector<uint8_t> f = {0x2C, static_cast<uint8_t>(left), 0, 0, 0, static_cast<uint8_t>(width), 0, 1, 0, 0,
                              static_cast<uint8_t>(minCode), static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0);
    return f;
}

std::string Save(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = dir / name;
    // Every case reuses the same name, so each save replaces the previous file.
    WriteFileAtomically(path, bytes);
    return path;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(Gif89a, IndexingAcceptsAndRejects) {
    TempDir dir;
    const auto trailer = std::vector<uint8_t>{0x3B};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"gif87a", HandGif("GIF87a", 2, 1, true, Join(Frame2x1(), trailer)), true},
        {"odd version", HandGif("GIF00z", 2, 1, true, Join(Frame2x1(), trailer)), true},
        {"not gif", HandGif("PNG89a", 2, 1, true, Join(Frame2x1(), trailer)), false},
        {"no trailer", HandGif("GIF89a", 2, 1, true, Frame2x1()), false},
        {"gce size 0", HandGif("GIF89a", 2, 1, true, Join({0x21, 0xF9, 0x00, 0x00}, Join(Frame2x1(), trailer))), false},
        {"gce size 0 after trailer", HandGif("GIF89a", 2, 1, true, Join(Frame2x1(), {0x3B, 0x21, 0xF9, 0x00, 0x00})), true},
        {"frame outside screen", HandGif("GIF89a", 2, 1, true, Join(Frame2x1(1), trailer)), false},
        {"frame width 0", HandGif("GIF89a", 2, 1, true, Join(Frame2x1(0, 0), trailer)), false},
        {"min code size 12", HandGif("GIF89a", 2, 1, true, Join(Frame2x1(0, 2, 12), trailer)), false},
        {"truncated table", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x87, 0, 0, 1, 2}, false},
        {"short header", std::vector<uint8_t>{'G', 'I', 'F', '8'}, false},
        {"huge screen", HandGif("GIF89a", 65535, 65535, true, trailer), false},
        {"screen too wide", HandGif("GIF89a", 65267, 9, true, trailer), false},
        {"bad block", HandGif("GIF89a", 2, 1, true, Join(Frame2x1(), {0x99, 0x3B})), false},
    };
    // A failed load must leave no frames, zero width and a message; an unknown version after "GIF"
    // still loads while "PNG89a" does not, and a broken extension after the trailer is ignored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGif89a gif;
        EXPECT_EQ(gif.LoadFromFile(Save(dir, "x.gif", c.bytes)), c.ok) << gif.LastError();
        if (!c.ok) {
            EXPECT_EQ(gif.FrameCount(), 0);
            EXPECT_EQ(gif.GetWidth(), 0);
            EXPECT_FALSE(gif.LastError().empty());
        }
    }
    TGif89a gif;
    // A file that does not exist fails to load.
    EXPECT_FALSE(gif.LoadFromFile(dir / "missing.gif"));
}

TEST(Gif89a, DecodeErrorsAreReported) {
    TempDir dir;
    const auto trailer = std::vector<uint8_t>{0x3B};
    // No tables at all: pixels are white.
    {
        TGif89a gif;
        // The file has no global table and the frame no local one.
        ASSERT_TRUE(gif.LoadFromFile(Save(dir, "plain.gif", HandGif("GIF89a", 2, 1, false, Join(Frame2x1(), trailer)))));
        Bitmap bmp(2, 1, 24);
        EXPECT_TRUE(gif.DrawFrame(0, bmp)) << gif.LastError();
        EXPECT_EQ(bmp.GetPixel(0, 0), 0xFFFFFFu);
        EXPECT_EQ(bmp.GetPixel(1, 0), 0xFFFFFFu);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
    } cases[] = {
        // Index 3 in a 2-entry table: clear(4) 3 3 end(5).
        {"index past table", Frame2x1(0, 2, 2, {0xDC, 0x0A})},
        // The end code after one pixel of two.
        {"short picture", Frame2x1(0, 2, 2, {0x4C, 0x01})},
        // No end code: data stops.
        {"no end code", Frame2x1(0, 2, 2, {0x4C})},
        // A code naming no entry: clear then 7.
        {"bad code", Frame2x1(0, 2, 2, {0x3C, 0x00})},
        {"min code size 9", Frame2x1(0, 2, 9, {0x00, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGif89a gif;
        // Each broken frame still indexes, so loading succeeds and only DrawFrame fails with a
        // message.
        ASSERT_TRUE(gif.LoadFromFile(Save(dir, "bad.gif", HandGif("GIF89a", 2, 1, true, Join(c.frame, trailer)))));
        Bitmap bmp(2, 1, 24);
        bmp.Fill(RGB(1, 2, 3));
        EXPECT_FALSE(gif.DrawFrame(0, bmp));
        EXPECT_FALSE(gif.LastError().empty());
        if (std::string(c.name) == "index past table") {
            // Index 3 lies past the two-entry global table; the first pixel, filled with RGB(1, 2,
            // 3) before, reads 0 afterwards.
            EXPECT_EQ(gif.LastError(), "Colour index out of range");
            EXPECT_EQ(bmp.GetPixel(0, 0), 0u);
        }
    }
    // Past the last frame nothing is drawn.
    TGif89a gif;
    ASSERT_TRUE(gif.LoadFromFile(Save(dir, "ok.gif", HandGif("GIF89a", 2, 1, true, Join(Frame2x1(), trailer)))));
    Bitmap bmp(2, 1, 24);
    // There is no frame 1, and the new bitmap's pixel still reads 0.
    EXPECT_FALSE(gif.DrawFrame(1, bmp));
    EXPECT_EQ(bmp.GetPixel(0, 0), 0u);
    EXPECT_TRUE(gif.DrawFrame(0, bmp));
    // Index 1 is the second global entry, red.
    EXPECT_EQ(bmp.GetPixel(0, 0), RGB(255, 0, 0));
}

// A file that is no GIF says which file, wherever its failure is told.
TEST(Gif89a, AFileOfAnotherKindIsNamedInItsFailure) {
    TempDir dir;
    const std::string path = dir / "picture.gif";
    WriteText(path, "\x89PNG and more bytes than a header");
    TGif89a gif;
    EXPECT_FALSE(gif.LoadFromFile(path));
    // LastError holds only the reason, while FileFailure puts the quoted path before it.
    EXPECT_EQ(gif.LastError(), "Not a GIF file.");
    EXPECT_EQ(gif.FileFailure(), "Cannot open \"" + path + "\". Not a GIF file.");
}
