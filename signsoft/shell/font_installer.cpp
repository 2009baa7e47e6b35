#include "signsoft/shell/font_installer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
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

// Copies through the atomic writer, so a failed copy leaves no half font that fontconfig
// would find, and a target that is a link gets the font where it leads. Returns 0, else why
// the copy failed: the errno of the write, kUnreadSource when the source could not be read.
constexpr int kUnreadSource = -1;
int CopyFile(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes;
    try {
        platform::FileStream in(from, platform::FileMode::OpenRead);
        bytes.resize(static_cast<size_t>(in.Size()));
        in.ReadExact(bytes.data(), bytes.size());
    } catch (const platform::Exception&) {
        return kUnreadSource;
    }
    try {
        platform::WriteFileAtomically(to, bytes);
    } catch (const platform::EStreamError& e) {
        return e.SystemError() != 0 ? e.SystemError() : EIO;
    }
    return 0;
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
    bool keyOpen = false;
    try {
        keyOpen = registry.OpenKey(kFontsKey, true);
    } catch (const platform::Exception&) {
    }
    if (!keyOpen) {
        result.Error = "Can not record the installed fonts: the settings store can not be written.";
        return result;
    }
    if (!platform::ForceDirectories(fontFolder)) {
        result.Error = "Can not copy files to " + fontFolder + ", access denied.";
        for (const auto& entry : entries) result.Failed.push_back(entry.Name);
        return result;
    }
    bool added = false;
    for (const auto& entry : entries) {
        const std::string source = sourceFolder + LocalPath(entry.File);
        const std::string fileName = fs::path(LocalPath(entry.File)).filename().string();
        if (!platform::FileExists(source) || fileName.empty()) {
            result.Failed.push_back(entry.Name);
            continue;
        }
        const std::string target = fontFolder + fileName;
        if (const int error = CopyFile(source, target); error != 0) {
            if (error == EACCES || error == EPERM || error == EROFS) {
                result.Failed.push_back(entry.Name);
                result.Error = "Can not copy files to " + fontFolder + ", access denied.";
                break;
            }
            result.Failed.push_back(entry.Name);
            continue;
        }
        try {
            // The family the file holds tells whether it is a font at all.
            platform::FontCatalog::Instance().AddFontFile(target);
            registry.WriteString(entry.Name, fileName);
            result.Installed.push_back(entry.Name);
            added = true;
        } catch (const platform::Exception&) {
            std::remove(target.c_str());
            result.Failed.push_back(entry.Name);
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
    return text;
}
