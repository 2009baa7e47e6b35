#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "cardcontrol/params/protocol_version.h"
#include "cardcontrol/params/records.h"

// Where each field of the parameter records lives in ConfigMemoryImage, as data, so that
// packing and unpacking are one loop and cannot disagree about a position.
namespace cardparams {

// Bits high..low of one image byte (bit 7 is the most significant).
struct BitRange {
    int byte;
    int high;
    int low;
    int Width() const { return high - low + 1; }
};

enum class FieldCoding : uint8_t {
    Plain,     // the value as it is
    MinusOne,  // the image holds value - 1
    Negated,   // a single bit that is 1 when the value is 0
    ScanRange  // (value - 1) / 16, read back as (stored + 1) x 16
};

template <typename Record>
struct FieldLayout {
    const char* name;
    int index;  // array element; 0 for a scalar
    uint32_t (*get)(const Record&, int index);
    void (*set)(Record&, int index, uint32_t value);  // truncates to the field's type
    FieldCoding coding;
    std::array<BitRange, 3> pieces;  // most significant value bits first
    int pieceCount;
    int minProtocol;  // carried only when the protocol value is at least this (0: always)

    int Width() const;
    uint32_t Mask() const { return Width() >= 32 ? 0xFFFFFFFFu : (1u << Width()) - 1; }
    // The field's bits as the image holds them, masked to the field's width.
    uint32_t Encode(uint32_t value) const;
    uint32_t Decode(uint32_t stored) const;
};

using BaseFieldLayout = FieldLayout<SystemConfigureParam>;
using ProFieldLayout = FieldLayout<SystemConfigureParamPro>;

// Every SystemConfigureParam field of the base block that packs alike. Not listed, because
// they share bytes and are written in a fixed order: ChecksumForParameterLoading and Data63
// (byte 63), Data115to116 and OutputWidth_LanA-D (bytes 115-116), ProtocolVersionNumber
// (234-237), and Data111_b6tob7, which no packer writes.
const std::vector<BaseFieldLayout>& BaseFieldLayouts();

// Every SystemConfigureParamPro field with its image position (1024-1030, 3072-3367).
const std::vector<ProFieldLayout>& ProFieldLayouts();

// A range of image offsets, begin included, end excluded.
struct ImageArea {
    int begin;
    int end;
};

// The extension data that SystemConfigureParamExtend carries at a protocol version:
// 1024-4095 at 4.2.0 and below, 1024-3071 at 4.2.1, 1248-3071 above.
ImageArea ExtensionArea(ProtocolVersion protocol);

// Reads or writes the bits of one field in a byte buffer; `offsetOf` maps an image offset to
// its place in the buffer (the identity for the image or the base block, ProImageIndex for a
// ProParamImage). Writing ORs into the buffer; `clearFirst` clears the field's bits first.
template <typename Record>
uint32_t ReadFieldBits(const FieldLayout<Record>& field, const uint8_t* buffer, int (*offsetOf)(int));
template <typename Record>
void WriteFieldBits(const FieldLayout<Record>& field, uint8_t* buffer, int (*offsetOf)(int), uint32_t bits,
                    bool clearFirst);

}  // namespace cardparams
