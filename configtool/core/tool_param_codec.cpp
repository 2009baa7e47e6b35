/*
 * Converts between the tool's ConfigRecord and the card's parameter image by walking the shared
 * base and Pro field layouts, with a few bytes handled by hand. Unpack reads each listed base
 * field except the skipped ones, then the checksum byte, the packed output widths, the protocol
 * bytes and the Pro fields. Pack writes the same in that order, forces two bit pairs, and
 * recomputes the position table's check byte last so the sum covers everything written before it.
 */
#include "configtool/core/tool_param_codec.h"

#include <cstring>
#include <string_view>

#include "cardcontrol/params/param_layout.h"

namespace configtool {

namespace {

using cardparams::BaseFieldLayout;
using cardparams::ProFieldLayout;

constexpr int kChecksumByte = 63;
constexpr int kOutputWidthBytes = 115;  // 115-116
constexpr int kProtocolBytes = 234;     // 234-237
constexpr int kScanTypeByte = 111;
constexpr int kInputDirectionByte = 255;
constexpr uint8_t kAlwaysSetBits = 0xC0;
constexpr int kPositionTableStart = 3072;

// Offset mapping passed to the layout readers and writers: the tool's image uses each field's
// offset unchanged.
int SameOffset(int offset) { return offset; }

// Base-block fields that the tool's record does not carry: their bits stay as they are.
bool ToolSkips(const BaseFieldLayout& field) {
    static constexpr std::string_view kSkipped[] = {"Data39_b2tob5", "Data126_b4", "Data248to249", "Data255_b6tob7"};
    for (std::string_view name : kSkipped)
        if (name == field.name) return true;
    return false;
}

}  // namespace

uint8_t PositionTableCheck(const uint8_t* image) {
    unsigned sum = 0;
    // The sum runs in an unsigned int and is truncated on return, e.g. a total of 0x1A3 gives the
    // check byte 0xA3.
    for (int i = kPositionTableStart; i < kPositionTableCheckByte; ++i) sum += image[i];
    return static_cast<uint8_t>(sum);
}

void UnpackSystemConfigureParam(const uint8_t* image, ConfigRecord* record) {
    if (!image || !record) return;
    cardparams::SystemConfigureParam& param = record->param;
    for (const BaseFieldLayout& field : cardparams::BaseFieldLayouts()) {
        if (ToolSkips(field)) continue;
        field.set(param, field.index, field.Decode(cardparams::ReadFieldBits(field, image, SameOffset)));
    }
    param.ChecksumForParameterLoading = image[kChecksumByte];
    // Byte 115 holds LanA in its high nibble and LanB in its low one, e.g. 0x3A gives LanA 3 and
    // LanB 10; byte 116 holds LanC and LanD the same way.
    param.OutputWidth_LanA = image[kOutputWidthBytes] >> 4;
    param.OutputWidth_LanB = image[kOutputWidthBytes] & 0x0F;
    param.OutputWidth_LanC = image[kOutputWidthBytes + 1] >> 4;
    param.OutputWidth_LanD = image[kOutputWidthBytes + 1] & 0x0F;
    std::memcpy(param.ProtocolVersionNumber, image + kProtocolBytes, sizeof param.ProtocolVersionNumber);

    for (const ProFieldLayout& field : cardparams::ProFieldLayouts())
        field.set(record->pro, field.index, field.Decode(cardparams::ReadFieldBits(field, image, SameOffset)));
}

void PackSystemConfigureParam(const ConfigRecord* record, uint8_t* image) {
    if (!record || !image) return;
    const cardparams::SystemConfigureParam& param = record->param;
    for (const BaseFieldLayout& field : cardparams::BaseFieldLayouts()) {
        if (ToolSkips(field)) continue;
        cardparams::WriteFieldBits(field, image, SameOffset, field.Encode(field.get(param, field.index)), true);
    }
    image[kChecksumByte] = param.ChecksumForParameterLoading;
    // Each width is masked to 4 bits so a value above 15 cannot spill into its neighbour's nibble.
    image[kOutputWidthBytes] =
        static_cast<uint8_t>((param.OutputWidth_LanA & 0x0F) << 4 | (param.OutputWidth_LanB & 0x0F));
    image[kOutputWidthBytes + 1] =
        static_cast<uint8_t>((param.OutputWidth_LanC & 0x0F) << 4 | (param.OutputWidth_LanD & 0x0F));
    std::memcpy(image + kProtocolBytes, param.ProtocolVersionNumber, sizeof param.ProtocolVersionNumber);
    // Set after the base fields are written, so these two bit pairs end up set whatever the base
    // field writes put there.
    image[kScanTypeByte] |= kAlwaysSetBits;
    image[kInputDirectionByte] |= kAlwaysSetBits;

    for (const ProFieldLayout& field : cardparams::ProFieldLayouts())
        cardparams::WriteFieldBits(field, image, SameOffset, field.Encode(field.get(record->pro, field.index)), true);
    // Last step, so the sum covers the bytes of this whole pass.
    image[kPositionTableCheckByte] = PositionTableCheck(image);
}

}  // namespace configtool
