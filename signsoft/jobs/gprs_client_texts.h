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

// What the windows show of a refused claim (event kind 258).
inline std::string GPRSRefusalText(const TGPRSEvent& event) {
    const TGPRSClient& claimant = *event.Client;
    const std::string name = GPRSName(claimant);
    return "Refused ID " + GPRSId(claimant) + (name.empty() ? "" : " (\"" + name + "\")") + " from " +
           GPRSIP(claimant) + ": the terminal at " + event.HolderAddress + " holds that ID.";
}
