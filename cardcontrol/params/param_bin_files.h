#pragma once

#include "cardcontrol/params/param_status.h"
#include "cardcontrol/params/protocol_version.h"
#include "cardcontrol/params/records.h"

// The raw binary parameter files: byte k of a file is byte k of ConfigMemoryImage. The base
// file holds the 1,024-byte RawParamBlock, the full file all 4,096 bytes. A reader that
// fails leaves the caller's record as it was; a writer that patches a file rewrites it
// through a temporary file, so a failed write leaves the old file whole.
namespace cardparams {

// Reads the first 1,024 bytes of a base or full file into the record. -2: the file does
// not open; -1: it holds fewer than 1,024 bytes.
ParamStatus TransferBinToStandard(const char* binFilePath, SystemConfigureParam* record, ProtocolVersion protocol);

// Writes the record as a 1,024-byte base file (an existing file is replaced). -2: the file
// could not be written.
ParamStatus TransferStandardToBin(const SystemConfigureParam* record, const char* binFilePath,
                                  ProtocolVersion protocol);

// Copies the protocol's extension area of a full file into the record at the same offsets.
// -2: the file does not open; -1: it holds fewer than 4,096 bytes.
ParamStatus TransferBinToStandardExtend(const char* binFilePath, SystemConfigureParamExtend* record,
                                        ProtocolVersion protocol);

// Patches the protocol's extension area of an existing file from the record. A base file
// grows to a full file with its base block unchanged and its other new bytes 0.
// -2: the file does not open or could not be written; -1: it holds fewer than 1,024 bytes.
ParamStatus TransferStandardExtendToBin(const SystemConfigureParamExtend* record, const char* binFilePath,
                                        ProtocolVersion protocol);

// Reads the Pro parts of a full file that the protocol carries into the record.
// -1: the file does not open or holds fewer than 4,096 bytes.
ParamStatus TransferBinToStandardPro(const char* binFilePath, SystemConfigureParamPro* record,
                                     ProtocolVersion protocol);

// Patches the Pro parts that the protocol carries into an existing full file.
// -2: the file does not open or could not be written; -1: it holds fewer than 4,096 bytes.
ParamStatus TransferStandardProToBin(const SystemConfigureParamPro* record, const char* binFilePath,
                                     ProtocolVersion protocol);

}  // namespace cardparams
