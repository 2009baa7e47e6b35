#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cardcontrol/params/param_status.h"
#include "cardcontrol/params/protocol_version.h"
#include "cardcontrol/params/records.h"

// The parameter INI file: section "VerifyHead" (key "verify", the text "CORVALINDER"),
// "VersionNumber" (key "version", the INI format version) and "SystemConfigParam" (one key
// per field, array elements counted from 1, extension bytes named after their image offset).
// Readers return -1 when the file's verify value lacks the verify text, and then change
// nothing; writers return -2 when the file could not be written. A null argument gives 0.
namespace cardparams {

// Reads every SystemConfigureParam key, with the defaults and the rules of older format
// versions; fields that an old version does not carry keep or take the values those rules give.
ParamStatus TransferINIToStandard(const char* iniFilePath, SystemConfigureParam* record, const ParamProtocol& protocol);

// One key that TransferINIToStandard reads for a SystemConfigureParam field, with what the
// file holds for it before the reader stores it into the field (which keeps only what the
// field's type holds, and takes the key's default when the file gives no number).
enum class IniValueKind {
    Missing,    // the file lacks the key
    Number,     // a number key whose value starts with a number
    NotNumber,  // a number key whose value does not
    Text        // a text key (OrderNumber, ProtocolVersionNumber)
};
struct IniFieldValue {
    std::string key;    // the file's key
    std::string field;  // the SystemConfigureParam member, as BaseFieldLayouts names it
    int index;          // the array element; 0 for a scalar
    IniValueKind kind;
    int value;          // a Number's number, limited to the range of int; else 0
    std::string text;   // the value as the file writes it
};

// Every key that TransferINIToStandard reads for the SystemConfigureParam fields (the keys
// the file's format version and the protocol carry), in reading order, with what the file
// holds for each; nothing is stored anywhere else. Lets a caller judge the file itself,
// which the record shows only through each field's type and the reader's defaults.
ParamStatus ReadINIFieldValues(const char* iniFilePath, const ParamProtocol& protocol,
                               std::vector<IniFieldValue>* values);

// Writes verify, version and every SystemConfigureParam key.
ParamStatus TransferStandardToINI(const SystemConfigureParam* record, const char* iniFilePath,
                                  const ParamProtocol& protocol);

// Reads the file into a caller's 4,096-byte image: the base block packed from the record
// keys, the Pro parts the protocol carries, and the extension keys (format version 17 on).
// Bytes that no key fills keep their content. Stores 4096 into *length when it is given.
ParamStatus TransferINIToRaw(const char* iniFilePath, uint8_t* image, uint16_t* length, const ParamProtocol& protocol);

// Writes a 4,096-byte image as a whole parameter file. 0 also when length is below 4096.
ParamStatus TransferRawToINI(const uint8_t* image, int length, const char* iniFilePath, const ParamProtocol& protocol);

// Reads the extension keys that the protocol carries (format version 17 on) into the record.
ParamStatus TransferINIToStandardExtend(const char* iniFilePath, SystemConfigureParamExtend* record,
                                        const ParamProtocol& protocol);

// Writes the extension keys that the protocol carries, without verify or version.
ParamStatus TransferStandardExtendToINI(const SystemConfigureParamExtend* record, const char* iniFilePath,
                                        const ParamProtocol& protocol);

// Reads the Pro keys that the protocol carries into the record.
ParamStatus TransferINIToStandardPro(const char* iniFilePath, SystemConfigureParamPro* record,
                                     const ParamProtocol& protocol);

// Writes the Pro keys that the protocol carries, without verify or version.
ParamStatus TransferStandardProToINI(const SystemConfigureParamPro* record, const char* iniFilePath,
                                     const ParamProtocol& protocol);

}  // namespace cardparams
