#pragma once
#include <cstdint>

#include "platform/core/stream.h"

// Page size, margins, alignment and spacing of a text message: a 60-byte little-endian
// record in message files, undo records and page-property notifications.
struct TPageProperties {
    static constexpr uint32_t kRecordSize = 60;
    static constexpr int32_t kDefaultTabWidth = 32;

    enum HorzAlign : uint8_t { haAuto = 0, haLeft = 1, haRight = 2, haCenter = 3, haScatter = 4 };
    // Any other vertical value reads as top.
    enum VertAlign : uint8_t { vaAuto = 0, vaMiddle = 3, vaTop = 5, vaBottom = 6 };

    int32_t Width = 100;
    int32_t Height = 100;
    int32_t LeftMargin = 0;
    int32_t RightMargin = 0;
    int32_t TopMargin = 0;
    int32_t BottomMargin = 0;
    uint32_t BackColor = 0;     // screen colour 0x00BBGGRR
    uint32_t InitialColor = 0;  // colour value in force at the start of a written range
    uint8_t HorzAlignment = haLeft;
    uint8_t VertAlignment = vaTop;
    int32_t CharSpacing = 0;
    int32_t LineSpacing = 0;
    uint32_t WordWrap = 1;  // bit 0
    int32_t TabWidth = kDefaultTabWidth;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;

    bool IsWordWrap() const { return WordWrap & 1; }
    // The tab width that layout uses: a width that is not positive gives the default.
    int32_t EffectiveTabWidth() const { return TabWidth > 0 ? TabWidth : kDefaultTabWidth; }

    void WriteToStream(platform::Stream& stream) const;
    // Reads min(length, 60) bytes over the current values: a shorter record leaves the
    // rest as it was. A tab width that is not positive is replaced by the default.
    void ReadFromStream(platform::Stream& stream, uint32_t length = kRecordSize);

    bool operator==(const TPageProperties&) const = default;
};
