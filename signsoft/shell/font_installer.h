#pragma once
#include <string>
#include <vector>

#include "signsoft/shell/shell_settings.h"

// Installs the installation's screen fonts ([Fonts] of config.ini) for the user: each file
// is copied from the installation folder into the user's font folder ($XDG_DATA_HOME/fonts),
// fontconfig is told to look again, and the font is recorded under the local-machine
// key "\Software\Microsoft\Windows NT\CurrentVersion\Fonts" (name -> file).
class TWindowsFontInstaller {
public:
    // Where the fonts go: the user's font folder, created when missing.
    static std::string FontFolder();
    static constexpr const char* kFontsKey = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

    struct TResult {
        std::vector<std::string> Installed;
        std::vector<std::string> Failed;
        // One line per failed font: its name and why, naming the file.
        std::vector<std::string> Reasons;
        // Set when the operation could not go on: the whole text of an error box.
        std::string Error;
    };

    // Installs the entries in order. Source files are looked up in sourceFolder; a copy
    // refused for lack of rights stops the operation with Error set.
    static TResult Install(const std::vector<TFontEntry>& entries, const std::string& sourceFolder,
                           const std::string& fontFolder = FontFolder());
    // The text of the report box ("Install Fonts"), the reasons of the failures last.
    static std::string ReportText(const std::vector<TFontEntry>& entries, const TResult& result);
};
