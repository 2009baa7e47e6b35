#pragma once
#include <cstdint>

#include "cardcontrol/params/records.h"

// The configuration tool's conversion between its parameter record and the card's
// 4,096-byte parameter memory image, in one pass over the whole image and without any
// protocol test. The layout is the card control's (cardcontrol/params/param_layout.h).
namespace configtool {

// The tool's parameter record: the base block's fields and the newer-protocol fields.
struct ConfigRecord {
    cardparams::SystemConfigureParam param;
    cardparams::SystemConfigureParamPro pro;
};

// Fills the record from the image (4,096 bytes): every field from its place, the four
// OutputWidth fields and all Pro fields whatever the protocol. Data63, Data39_b2tob5,
// Data126_b4, Data248to249, Data255_b6tob7, Data111_b6tob7 and Data115to116 keep their
// values; byte 63 is ChecksumForParameterLoading. Nothing happens when image is null.
void UnpackSystemConfigureParam(const uint8_t* image, ConfigRecord* record);

// Writes the record into the image in place: each field's bits are cleared and written,
// so bits that belong to no field keep their value. Bits 7-6 of bytes 111 and 255 are set,
// and byte 3368 becomes the low byte of the sum of bytes 3072-3367. Nothing happens when
// either pointer is null.
void PackSystemConfigureParam(const ConfigRecord* record, uint8_t* image);

// The check byte of the scanning-board order table: the sum of image bytes 3072-3367,
// modulo 256.
uint8_t PositionTableCheck(const uint8_t* image);
constexpr int kPositionTableCheckByte = 3368;

}  // namespace configtool
