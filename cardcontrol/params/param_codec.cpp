/*
 * Converts the parameter records to and from their packed byte forms: the 1,024-byte RawParamBlock
 * that opens the configuration image, and the ProParamImage that joins two separate image ranges
 * into one buffer. Each direction walks a field layout table and reads or writes each field's bits
 * at the byte an offset mapper gives. It then fixes up the bytes the table leaves out. The
 * protocol version gates the Pro fields and the output-width nibbles.
 */
#include "cardcontrol/params/param_codec.h"

#include <cstring>

#include "cardcontrol/params/param_layout.h"

namespace cardparams {

namespace {

constexpr int kChecksumByte = 63;
constexpr int kOutputWidthBytes = 115;  // 115-116
constexpr int kProtocolBytes = 234;     // 234-237

// Offset mapper for the base block, whose layout offsets are already block indexes.
int SameOffset(int offset) { return offset; }

}  // namespace

// Part 1 offsets count from kProPart1Offset, and part 2 follows straight after part 1; for the
// ranges the header gives, 1100 maps to 76 and 3072 to 224.
int ProImageIndex(int imageOffset) {
    return imageOffset < kProPart2Offset ? imageOffset - kProPart1Offset
                                         : imageOffset - kProPart2Offset + kProPart1Size;
}

void UnpackRawParamBlock(SystemConfigureParam* record, const uint8_t* block, ProtocolVersion protocol) {
    if (!record || !block) return;
    for (const BaseFieldLayout& field : BaseFieldLayouts())
        field.set(*record, field.index, field.Decode(ReadFieldBits(field, block, SameOffset)));

    // Byte 63 feeds both members, so they read back equal.
    record->ChecksumForParameterLoading = block[kChecksumByte];
    record->Data63 = block[kChecksumByte];
    record->Data115to116[0] = block[kOutputWidthBytes];
    record->Data115to116[1] = block[kOutputWidthBytes + 1];
    std::memcpy(record->ProtocolVersionNumber, block + kProtocolBytes, 4);
    if (protocol.Above420()) {
        // Above 4.2.0 the same two bytes also carry four 4-bit widths, high nibble first: 0x3A
        // gives LanA 3 and LanB 10.
        record->OutputWidth_LanA = block[kOutputWidthBytes] >> 4;
        record->OutputWidth_LanB = block[kOutputWidthBytes] & 0x0F;
        record->OutputWidth_LanC = block[kOutputWidthBytes + 1] >> 4;
        record->OutputWidth_LanD = block[kOutputWidthBytes + 1] & 0x0F;
    }
}

void PackRawParamBlock(uint8_t* block, const SystemConfigureParam* record, ProtocolVersion protocol) {
    if (!block || !record) return;
    // Bytes that no layout field covers stay 0.
    std::memset(block, 0, kRawParamBlockSize);
    for (const BaseFieldLayout& field : BaseFieldLayouts())
        WriteFieldBits(field, block, SameOffset, field.Encode(field.get(*record, field.index)), false);

    // Byte 63 is shared: the checksum is written first and Data63 replaces it.
    block[kChecksumByte] = record->Data63;
    block[kOutputWidthBytes] = record->Data115to116[0];
    block[kOutputWidthBytes + 1] = record->Data115to116[1];
    std::memcpy(block + kProtocolBytes, record->ProtocolVersionNumber, 4);
    if (protocol.Above420()) {
        // Replaces the raw Data115to116 bytes; LanA 3 and LanB 0x12 pack to 0x32, with the excess
        // bits of LanB masked off.
        block[kOutputWidthBytes] =
            static_cast<uint8_t>((record->OutputWidth_LanA & 0x0F) << 4 | (record->OutputWidth_LanB & 0x0F));
        block[kOutputWidthBytes + 1] =
            static_cast<uint8_t>((record->OutputWidth_LanC & 0x0F) << 4 | (record->OutputWidth_LanD & 0x0F));
    }
}

void UnpackSystemConfigureParamPro(SystemConfigureParamPro* record, const uint8_t* image, ProtocolVersion protocol) {
    if (!record || !image) return;
    for (const ProFieldLayout& field : ProFieldLayouts()) {
        if (protocol.Value() < field.minProtocol) continue;
        field.set(*record, field.index, field.Decode(ReadFieldBits(field, image, ProImageIndex)));
    }
}

void PackSystemConfigureParamPro(uint8_t* image, const SystemConfigureParamPro* record, ProtocolVersion protocol) {
    if (!image || !record) return;
    std::memset(image, 0, kProParamImageSize);
    for (const ProFieldLayout& field : ProFieldLayouts()) {
        if (protocol.Value() < field.minProtocol) continue;
        WriteFieldBits(field, image, ProImageIndex, field.Encode(field.get(*record, field.index)), false);
    }
}

}  // namespace cardparams
