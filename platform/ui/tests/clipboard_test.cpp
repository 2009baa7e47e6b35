/*
 * Exercises the clipboard through its public calls. Format names are registered without regard to
 * case, and they get the same numbers as window messages. One Set carries raw bytes, UTF-16 text
 * and a bitmap together. Each Set replaces every format that was there before, and a number that
 * was never registered is refused.
 */
#include <gtest/gtest.h>

#include "platform/gdi/device_context.h"
#include "platform/ui/application.h"
#include "platform/ui/clipboard.h"

using namespace platform;

namespace {

TEST(ClipboardTest, FormatsAreRegisteredByNameInTheMessageNumbers) {
    const UINT format = RegisterClipboardFormat("cfQVRichText");
    EXPECT_GE(format, kFirstRegisteredMessage);
    EXPECT_EQ(RegisterClipboardFormat("CFQVRICHTEXT"), format);
    EXPECT_EQ(RegisterWindowMessage("cfQVRichText"), format);
}

TEST(ClipboardTest, BytesTextAndBitmapTravelTogether) {
    const UINT rich = RegisterClipboardFormat("cfQVRichText");
    const std::vector<uint8_t> stream{0x00, 0xFF, 0x10, 0x00, 0x0D, 0x0A, 0x00};  // zeros and line ends kept
    Bitmap picture(5, 3, 24);
    picture.Fill(RGB(10, 20, 30));
    // One corner pixel differs from the fill. A bitmap read back flipped or mirrored would fail
    // the checks at (0, 0) and (4, 2).
    picture.SetPixel(4, 2, RGB(255, 0, 128));

    ClipboardContent content;
    content.SetData(rich, stream);
    // The text holds CR LF, a Latin letter and a character outside the BMP, which takes a
    // surrogate pair in UTF-16. All three must come back unchanged.
    content.SetText(u"a\r\nb\u00e9\U0001F600");
    content.SetBitmap(picture);
    ASSERT_TRUE(Clipboard::Set(content));

    EXPECT_TRUE(Clipboard::HasFormat(rich));
    EXPECT_TRUE(Clipboard::HasFormat(CF_UNICODETEXT));
    EXPECT_TRUE(Clipboard::HasFormat(CF_DIB));
    EXPECT_EQ(Clipboard::GetData(rich), stream);
    EXPECT_EQ(Clipboard::GetText(), std::u16string(u"a\r\nb\u00e9\U0001F600"));
    const std::optional<Bitmap> back = Clipboard::GetBitmap();
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->Width(), 5);
    ASSERT_EQ(back->Height(), 3);
    EXPECT_EQ(back->GetPixel(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(back->GetPixel(4, 2), RGB(255, 0, 128));
}

TEST(ClipboardTest, SettingReplacesEverythingThatWasThere) {
    const UINT rich = RegisterClipboardFormat("cfQVRichText");
    ClipboardContent first;
    first.SetData(rich, {1, 2, 3});
    first.SetText(u"old");
    ASSERT_TRUE(Clipboard::Set(first));

    ClipboardContent second;
    second.SetText(u"only text");
    ASSERT_TRUE(Clipboard::Set(second));
    EXPECT_FALSE(Clipboard::HasFormat(rich));
    EXPECT_FALSE(Clipboard::GetData(rich).has_value());
    EXPECT_FALSE(Clipboard::GetBitmap().has_value());
    EXPECT_EQ(Clipboard::GetText(), std::u16string(u"only text"));

    Clipboard::Clear();
    EXPECT_FALSE(Clipboard::HasFormat(CF_UNICODETEXT));
    EXPECT_FALSE(Clipboard::GetText().has_value());
}

TEST(ClipboardTest, UnregisteredFormatNumbersAreRefused) {
    ClipboardContent content;
    // 0xBEEF never came from RegisterClipboardFormat. Set fails as a whole, and the format is
    // neither reported nor readable afterwards.
    content.SetData(0xBEEF, {1});
    EXPECT_FALSE(Clipboard::Set(content));
    EXPECT_FALSE(Clipboard::HasFormat(0xBEEF));
    EXPECT_FALSE(Clipboard::GetData(0xBEEF).has_value());
}

TEST(ClipboardTest, FormatNamesWithOddCharactersStayApart) {
    // The two names differ only in punctuation and spaces. Data set under one name must not be
    // reported under the other.
    const UINT a = RegisterClipboardFormat("my;format/1");
    const UINT b = RegisterClipboardFormat("my format 1");
    ClipboardContent content;
    content.SetData(a, {0xAA});
    ASSERT_TRUE(Clipboard::Set(content));
    EXPECT_EQ(Clipboard::GetData(a), std::vector<uint8_t>{0xAA});
    EXPECT_FALSE(Clipboard::HasFormat(b));
}

}  // namespace
