#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/ui/win_types.h"

namespace platform {

// The number of a clipboard format known by name (the same numbers as
// RegisterWindowMessage; the same name in any letter case gives the same number).
UINT RegisterClipboardFormat(const std::string& name);

// What goes on the clipboard in one step: any of Unicode text, a bitmap and bytes under
// registered formats.
class ClipboardContent {
public:
    void SetText(const std::u16string& text) { text_ = text; }
    void SetBitmap(const Bitmap& bitmap) { bitmap_ = bitmap; }
    // format: a number from RegisterClipboardFormat.
    void SetData(UINT format, std::vector<uint8_t> bytes) { data_[format] = std::move(bytes); }

    const std::optional<std::u16string>& Text() const { return text_; }
    const std::optional<Bitmap>& GetBitmap() const { return bitmap_; }
    const std::map<UINT, std::vector<uint8_t>>& Data() const { return data_; }

private:
    std::optional<std::u16string> text_;
    std::optional<Bitmap> bitmap_;
    std::map<UINT, std::vector<uint8_t>> data_;
};

// The system clipboard. Registered formats travel under their name, so other programs
// of the suite read them whatever number they gave the name.
class Clipboard {
public:
    // Empties the clipboard and puts the content on it. False for a format that was never
    // registered.
    static bool Set(const ClipboardContent& content);
    static void Clear();

    // CF_UNICODETEXT, CF_BITMAP / CF_DIB or a registered format.
    static bool HasFormat(UINT format);
    // The text without a terminating zero; nullopt when there is none.
    static std::optional<std::u16string> GetText();
    static std::optional<Bitmap> GetBitmap();
    static std::optional<std::vector<uint8_t>> GetData(UINT format);
};

}  // namespace platform
