#pragma once
#include <string>

#include "signsoft/comm/gprs_service.h"

// What the windows show of a connected GPRS data terminal: the texts of its registration
// (the server finds a terminal by name, identifier, phone or IP, in that order).
inline const std::string& GPRSName(const TGPRSClient& c) { return c.TextC; }
inline const std::string& GPRSIP(const TGPRSClient& c) { return c.TextD; }
inline const std::string& GPRSPhone(const TGPRSClient& c) { return c.TextE; }
inline const std::string& GPRSType(const TGPRSClient& c) { return c.TextB; }
inline const std::string& GPRSId(const TGPRSClient& c) { return c.TextA; }
