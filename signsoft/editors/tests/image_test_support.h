#pragma once
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/stream.h"
#include "platform/core/tests/temp_dir.h"
#include "platform/gdi/bitmap.h"
#include "signsoft/editors/image_tools.h"
#include "testsupport/scoped_environment.h"

// Colours of the editor's tests.
inline constexpr platform::COLORREF kBlack = 0x000000;
inline constexpr platform::COLORREF kRed = 0x0000FF;
inline constexpr platform::COLORREF kGreen = 0x00FF00;
inline constexpr platform::COLORREF kBlue = 0xFF0000;
inline constexpr platform::COLORREF kYellow = 0x00FFFF;
inline constexpr platform::COLORREF kWhite = 0xFFFFFF;
inline constexpr platform::COLORREF kGrey = 0x808080;

// A black bitmap in the sign pixel format with the given pixels set.
inline platform::Bitmap SignPicture(int w, int h,
                                    std::initializer_list<std::tuple<int, int, platform::COLORREF>> pixels = {}) {
    platform::Bitmap b = MakeSignBitmap(w, h);
    for (const auto& [x, y, c] : pixels) b.SetPixel(x, y, c);
    return b;
}

// What giflib decodes of a file.
struct GiflibView {
    explicit GiflibView(const std::string& path) {
        int error = 0;
        gif = DGifOpenFileName(path.c_str(), &error);
        ok = gif && DGifSlurp(gif) == GIF_OK;
    }
    ~GiflibView() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
    GiflibView(const GiflibView&) = delete;
    GiflibView& operator=(const GiflibView&) = delete;
    GraphicsControlBlock Control(int i) const {
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        return gcb;
    }
    // The loop count of the NETSCAPE2.0 extension; -1 without one.
    int LoopCount() const {
        const SavedImage& first = gif->SavedImages[0];
        for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
            const ExtensionBlock& b = first.ExtensionBlocks[i];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
                if (data.ByteCount == 3 && data.Bytes[0] == 1) return data.Bytes[1] | data.Bytes[2] << 8;
            }
        }
        return -1;
    }
    // The colour giflib gives a frame's pixel.
    platform::COLORREF Pixel(int i, int x, int y) const {
        const SavedImage& image = gif->SavedImages[i];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
        return platform::RGB(c.Red, c.Green, c.Blue);
    }
    GifFileType* gif = nullptr;
    bool ok = false;
};

// A registry and a temporary folder of one test's own: LEDSUITE_REGISTRY_DIR and TMPDIR
// point into a fresh folder until the scope ends.
class IsolatedSettings {
public:
    IsolatedSettings() {
        environment_.Set("LEDSUITE_REGISTRY_DIR", dir_ / "registry");
        environment_.Set("TMPDIR", dir_.Path());
    }
    IsolatedSettings(const IsolatedSettings&) = delete;
    IsolatedSettings& operator=(const IsolatedSettings&) = delete;

    const TempDir& Dir() const { return dir_; }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    testsupport::ScopedEnvironment environment_;
};

// What PIL reads from the editor's files (data/image_pil.py).
namespace pil {

inline std::string Script() { return std::string("/usr/bin/python3 ") + LEDSUITE_TEST_DATA + "/image_pil.py"; }

// PIL's RGB pixels of a frame; empty when PIL cannot read it.
inline std::vector<uint8_t> Pixels(const std::string& file, int frame = 0) {
    const std::string out = file + ".rgb";
    const std::string cmd = Script() + " decode '" + file + "' " + std::to_string(frame) + " '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<uint8_t> bytes = platform::ReadFileBytes(out);
    std::remove(out.c_str());
    return bytes;
}

// The GIF's logical screen, loop count and frames as PIL reports them.
inline QJsonObject GifInfo(const std::string& file) {
    const std::string out = file + ".json";
    const std::string cmd = Script() + " gifinfo '" + file + "' > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    const std::vector<uint8_t> bytes = platform::ReadFileBytes(out);
    std::remove(out.c_str());
    return QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())))
        .object();
}

}  // namespace pil
