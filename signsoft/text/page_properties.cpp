/*
 * Writes the page properties as a fixed sequence of fields, with two bytes of padding after the
 * alignments. It reads them back from a record that may be shorter than that sequence.
 */
#include "signsoft/text/page_properties.h"

#include <algorithm>
#include <array>

using platform::MemoryStream;
using platform::Stream;

void TPageProperties::WriteToStream(Stream& stream) const {
    stream.WriteI32(Width);
    stream.WriteI32(Height);
    stream.WriteI32(LeftMargin);
    stream.WriteI32(RightMargin);
    stream.WriteI32(TopMargin);
    stream.WriteI32(BottomMargin);
    stream.WriteU32(BackColor);
    stream.WriteU32(InitialColor);
    stream.WriteU8(HorzAlignment);
    stream.WriteU8(VertAlignment);
    stream.WriteU16(0);
    stream.WriteI32(CharSpacing);
    stream.WriteI32(LineSpacing);
    stream.WriteU32(WordWrap);
    stream.WriteI32(TabWidth);
    stream.WriteI32(OffsetX);
    stream.WriteI32(OffsetY);
}

// The current values are first written to a memory stream, then the first min(length, kRecordSize)
// bytes are overwritten from the input and everything is read back. Fields the record lacks
// therefore keep their current values; for example, an 8-byte record replaces only Width and
// Height.
void TPageProperties::ReadFromStream(Stream& stream, uint32_t length) {
    // Lay the fields that the record holds over the current ones.
    MemoryStream full;
    WriteToStream(full);
    const uint32_t n = std::min(length, kRecordSize);
    stream.ReadExact(full.Bytes().data(), n);
    full.SetPosition(0);
    Width = full.ReadI32();
    Height = full.ReadI32();
    LeftMargin = full.ReadI32();
    RightMargin = full.ReadI32();
    TopMargin = full.ReadI32();
    BottomMargin = full.ReadI32();
    BackColor = full.ReadU32();
    InitialColor = full.ReadU32();
    HorzAlignment = full.ReadU8();
    VertAlignment = full.ReadU8();
    full.ReadU16();
    CharSpacing = full.ReadI32();
    LineSpacing = full.ReadI32();
    WordWrap = full.ReadU32();
    TabWidth = full.ReadI32();
    OffsetX = full.ReadI32();
    OffsetY = full.ReadI32();
    // A tab width of zero or below, whether read or kept, becomes kDefaultTabWidth.
    if (TabWidth <= 0) TabWidth = kDefaultTabWidth;
}
