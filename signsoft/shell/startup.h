#pragma once
#include <string>
#include <vector>

#include "signsoft/shell/shell_services.h"

class TMainForm;

// The start-up of the sign software: the switches that register or remove the file types,
// one running copy per user (unless config.ini sets "MultriProgram"), the hand-over of a
// file to the running copy, the long-lived windows and the message loop.

enum class TStartupSwitch { None, Register, Unregister };

// The first "register" or "unreg" switch (after "-" or "/", any letter case) among the
// arguments (the program's name not included); other switches do not count.
TStartupSwitch FindStartupSwitch(const std::vector<std::string>& arguments);
// The first argument that is not a switch (empty arguments skipped); empty when none.
std::string GetCommandLineFileName(const std::vector<std::string>& arguments);
// The hand-over text for the running copy: "open=" and the file's absolute path, so that
// the running copy opens the file this start was given whatever its own folder is.
std::string HandOverText(const std::string& fileName);
// Hands the file (if any) to the running copy and brings it to the front; false when no
// copy answered. Sets pending when the copy holds the file's request unanswered, which a copy
// that is only slow still carries out.
bool HandOverToRunningCopy(const std::string& fileName, bool& pending);

// Start-up's default sign: a settings file that cannot be taken whole is told first, then
// the dialog shows unless "HideSignSpec" is set, then the colour type is applied to the main
// window.
void ApplyStartupSignSpec(TMainForm& main);

// The whole start-up; returns the exit code.
int KvtsoftMain(int argc, char** argv, TShellServices services);
