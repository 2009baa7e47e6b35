#pragma once
#include <cstdint>

#include "cardcontrol/params/protocol_version.h"
#include "cardcontrol/params/records.h"

// The card control's conversions between the parameter records and the byte forms that the
// card and the parameter files carry. Each does nothing when a pointer is null. The packers
// mask every value to its field's width, so a value too wide for its field never reaches
// the neighbouring bits.
namespace cardparams {

// Fills the record from a 1,024-byte RawParamBlock. Data111_b6tob7 keeps its value, and so do
// OutputWidth_LanA-D at protocol 4.2.0 and below.
void UnpackRawParamBlock(SystemConfigureParam* record, const uint8_t* block, ProtocolVersion protocol);

// Builds the 1,024-byte RawParamBlock from the record.
void PackRawParamBlock(uint8_t* block, const SystemConfigureParam* record, ProtocolVersion protocol);

// Fills the record from a 1,248-byte ProParamImage; fields the protocol does not carry keep
// their values.
void UnpackSystemConfigureParamPro(SystemConfigureParamPro* record, const uint8_t* image, ProtocolVersion protocol);

// Builds the 1,248-byte ProParamImage; parts the protocol does not carry stay zero.
void PackSystemConfigureParamPro(uint8_t* image, const SystemConfigureParamPro* record, ProtocolVersion protocol);

// ProParamImage position of an image offset in 1024-1247 or 3072-4095.
int ProImageIndex(int imageOffset);

}  // namespace cardparams
