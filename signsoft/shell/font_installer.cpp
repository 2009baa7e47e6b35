#include "signsoft/shell/font_installer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/stream.h"
#include "platform/gdi/font_catalog.h"

namespace {

namespace fs = std::filesystem;

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Settings written for the other system name files with "\".
std::string LocalPath(std::string path) {
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    return path;
}

}  // namespace

std::string TWindowsFontInstaller::FontFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string folder = data && data[0] == '/' ? std::string(data) : std::string();
    if (folder.empty()) {
        const char* home = std::getenv("HOME");
        folder = std::string(home && home[0] == '/' ? home : "/tmp") + "/.local/share";
    }
    if (folder.back() != '/') folder += '/';
    return folder + "fonts/";
}

TWindowsFontInstaller::TResult TWindowsFontInstaller::Install(const std::vector<TFontEntry>& entries,
                                                              const std::string& sourceFolder,
                                                              const std::string& fontFolder) {
    TResult result;
    platform::Registry registry(platform::RegRoot::LocalMachine);
    try {
        registry.OpenKeyForWriting(kFontsKey);
    } catch (const platform::Exception& e) {
        result.Error = std::string("Can not record the installed fonts: ") + e.what();
        return result;
    }
    if (!platform::ForceDirectories(fontFolder)) {
        result.Error = "Can not copy files to " + fontFolder + ", access denied.";
        for (const auto& entry : entries) result.Failed.push_back(entry.Name);
        return result;
    }
    bool added = false;
    const auto fail = [&](const TFontEntry& entry, const std::string& reason) {
        result.Failed.push_back(entry.Name);
        result.Reasons.push_back(entry.Name + ": " + reason);
    };
    // A font folder refused for lack of rights refuses the next fonts too: the installation
    // stops with the error.
    const auto denied = [&](const platform::EStreamError& e) {
        const int error = e.SystemError();
        if (error != EACCES && error != EPERM && error != EROFS) return false;
        result.Error = "Can not copy files to " + fontFolder + ", access denied.";
        return true;
    };
    for (const auto& entry : entries) {
        const std::string source = sourceFolder + LocalPath(entry.File);
        const std::string fileName = fs::path(LocalPath(entry.File)).filename().string();
        if (fileName.empty()) {
            fail(entry, "\"" + entry.File + "\" names no file.");
            continue;
        }
        // The source is read as a regular file only (a FIFO is not waited for); the errors
        // name the file and why.
        std::vector<uint8_t> bytes;
        try {
            bytes = platform::ReadFileBytes(source);
        } catch (const platform::EStreamError& e) {
            fail(entry, e.what());
            continue;
        }
        // Checked before anything is written, so a file that is not a font never takes
        // the place of an installed font of the same file name.
        try {
            platform::FontCatalog::FamilyOf(bytes);
        } catch (const platform::EFontError&) {
            fail(entry, "The file \"" + source + "\" is not a font.");
            continue;
        }
        // Through the atomic writer, so a failed copy leaves no half font that fontconfig
        // would find, and a target that is a link gets the font where it leads.
        const std::string target = fontFolder + fileName;
        // A font installed before under this file name is put back when this one fails
        // after the copy: the registry may still name it.
        std::optional<std::vector<uint8_t>> earlier;
        if (platform::FileExists(target)) {
            try {
                earlier = platform::ReadFileBytes(target);
            } catch (const platform::EStreamError& e) {
                fail(entry, e.what());
                if (denied(e)) break;
                continue;
            }
        }
        try {
            platform::WriteFileAtomically(target, bytes);
        } catch (const platform::EStreamError& e) {
            fail(entry, e.what());
            if (denied(e)) break;
            continue;
        }
        try {
            platform::FontCatalog::Instance().AddFontFile(target);
            registry.WriteString(entry.Name, fileName);
            result.Installed.push_back(entry.Name);
            added = true;
        } catch (const platform::Exception& e) {
            fail(entry, e.what());
            try {
                if (earlier)
                    platform::WriteFileAtomically(target, *earlier);
                else
                    platform::RemoveFile(target);
            } catch (const platform::Exception& again) {
                result.Reasons.push_back(entry.Name + ": " + again.what());
            }
        }
    }
    if (added) platform::FontCatalog::Instance().RescanSystemFonts();
    return result;
}

std::string TWindowsFontInstaller::ReportText(const std::vector<TFontEntry>& entries, const TResult& result) {
    if (entries.empty()) return "No fonts to install";
    std::string text;
    if (!result.Installed.empty())
        text += "The following fonts are successfully installed:\r\n" + Join(result.Installed) + ".\r\n";
    if (!result.Failed.empty()) text += "\r\nFailed to install these fonts:\r\n" + Join(result.Failed) + ".\r\n";
    if (!result.Reasons.empty()) {
        text += "\r\n";
        for (const std::string& reason : result.Reasons) text += reason + "\r\n";
    }
    return text;
}
