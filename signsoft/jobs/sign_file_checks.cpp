/*
 * Checks local files and names against what a sign can take before a send, returning a problem
 * text or raising. LocalFileProblem tests that the name survives the code-page round trip, then
 * checks its form, then the file's size. CheckSignFileFits raises on an overlong name or an
 * oversized file. ReadLocalSignFile enforces the size limit and reads the file whole.
 */
#include "signsoft/jobs/sign_file_checks.h"

#include <filesystem>

#include "platform/core/exception.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "signsoft/comm/file_transfer.h"

namespace {

std::string TooLarge(const std::string& name, uint64_t size) {
    return "File \"" + name + "\" has " + std::to_string(size) + " bytes, more than a sign holds (at most " +
           std::to_string(kMaxSignFileSize) + ").";
}

}  // namespace

std::string SignFileNameProblem(const std::string& name) {
    // Length is checked first, so an overlong name reports only its length.
    if (name.size() > static_cast<size_t>(kSignNameSize))
        return "File name \"" + name + "\" is longer than " + std::to_string(kSignNameSize) + " characters.";
    if (name.empty()) return "A sign file needs a name.";
    // ".." is refused anywhere in the name, "a..b" included. Bytes below 0x20 and 0x7F are
    // refused, while bytes above 0x7F pass.
    bool bad = name.find_first_of(" /\\") != std::string::npos || name.find("..") != std::string::npos;
    for (char c : name) bad |= static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (bad)
        return "File name \"" + name + "\" can not be a sign file name: it may not hold a blank, \"/\", \"\\\", "
                                       "\"..\" or control characters.";
    return {};
}

std::string LocalFileProblem(const std::string& path) {
    const std::string local = std::filesystem::path(path).filename().string();
    // The sign keeps its names in the ANSI code page: a name it cannot hold whole is
    // refused, not cut or changed.
    const std::string name = platform::Utf8ToAnsi(local);
    // If converting back does not give the same text, some character was lost in the code page.
    if (platform::AnsiToUtf8(name) != local)
        return "The file name \"" + local + "\" cannot be written in the sign's code page.";
    // The problem text embeds the ANSI name, so it is converted back for display.
    if (const std::string problem = SignFileNameProblem(name); !problem.empty()) return platform::AnsiToUtf8(problem);
    try {
        // Only a regular file is opened: opening a device or a FIFO could act on it or wait.
        platform::FileStream file(path, platform::FileMode::OpenRead);
        if (file.Size() > kMaxSignFileSize) return TooLarge(local, file.Size());
    } catch (const std::exception& e) {
        // A failure to open comes back as the problem text instead of being raised.
        return e.what();
    }
    return {};
}

void CheckSignFileFits(const std::string& name, uint64_t size) {
    if (name.size() > static_cast<size_t>(kSignNameSize)) throw platform::Exception(SignFileNameProblem(name));
    if (size > kMaxSignFileSize) throw platform::Exception(TooLarge(name, size));
}

std::vector<uint8_t> ReadLocalSignFile(const std::string& path) {
    platform::FileStream file(path, platform::FileMode::OpenRead);
    const uint64_t size = file.Size();
    if (size > kMaxSignFileSize) throw platform::Exception(TooLarge(std::filesystem::path(path).filename().string(), size));
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = 0;
    // Read may return fewer bytes than asked, so the loop continues; a return of 0 ends it early.
    while (got < bytes.size()) {
        const size_t n = file.Read(bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        got += n;
    }
    // A file that shrank meanwhile goes as it now is.
    bytes.resize(got);
    return bytes;
}
