#pragma once
#include <string>

#include "signsoft/comm/gprs_names.h"
#include "signsoft/comm/gprs_service.h"

// What the windows show of a connected GPRS data terminal: the texts of its registration
// (the server finds a terminal by name, identifier, phone or IP, in that order), with the
// characters that do not show written out, so that no name passes for another. A text taken
// from them finds its terminal (GPRSNameKey).
inline std::string GPRSName(const TGPRSClient& c) { return VisibleGPRSText(c.TextC); }
inline std::string GPRSIP(const TGPRSClient& c) { return VisibleGPRSText(c.TextD); }
inline std::string GPRSPhone(const TGPRSClient& c) { return VisibleGPRSText(c.TextE); }
inline std::string GPRSType(const TGPRSClient& c) { return VisibleGPRSText(c.TextB); }
inline std::string GPRSId(const TGPRSClient& c) { return VisibleGPRSText(c.TextA); }

// What the windows show of a refused claim (event kind 258).
inline std::string GPRSRefusalText(const TGPRSEvent& event) {
    const TGPRSClient& claimant = *event.Client;
    const std::string name = GPRSName(claimant);
    return "Refused ID " + GPRSId(claimant) + (name.empty() ? "" : " (\"" + name + "\")") + " from " +
           GPRSIP(claimant) + ": the terminal at " + VisibleGPRSText(event.HolderAddress) + " holds that ID.";
}
