#include "signsoft/comm/tcp_box_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"
#include "signsoft/comm/communication.h"

namespace {

// The credential the box leaves the factory with.
constexpr const char* kFactoryCredential = "ZkF0cUw6bVJ4dEI=";
constexpr const char* kCredentialFileName = "TcpBoxCredential";

bool IsCredentialText(const std::string& s) {
    if (s.empty() || s.size() > 512) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=')) return false;
    return true;
}

}  // namespace

int TcpBoxHttpPort() {
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("TcpBoxHttpPort")) {
            const int port = registry.ReadInteger("TcpBoxHttpPort");
            if (port > 0 && port <= 65535) return port;
        }
    } catch (const std::exception&) {
    }
    return 80;
}

std::string TcpBoxCredentialPath() {
    const std::string registryFile = platform::Registry::FilePath(platform::RegRoot::CurrentUser);
    const size_t slash = registryFile.find_last_of('/');
    return (slash == std::string::npos ? std::string() : registryFile.substr(0, slash + 1)) + kCredentialFileName;
}

std::string TcpBoxCredential() {
    try {
        platform::FileStream file(TcpBoxCredentialPath(), platform::FileMode::OpenRead);
        const uint64_t size = file.Size();
        if (size > 0 && size <= 512) {
            std::string text(static_cast<size_t>(size), '\0');
            file.ReadExact(text.data(), text.size());
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // Only Base64 text goes into the request: a line break would end the header.
            if (IsCredentialText(text)) return text;
        }
    } catch (const std::exception&) {
    }
    return kFactoryCredential;
}

void SetTcpBoxCredential(const std::string& credential) {
    if (!IsCredentialText(credential)) throw platform::EStreamError("The credential is not Base64 text.");
    const std::string path = TcpBoxCredentialPath();
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) platform::CreateFolders(path.substr(0, slash + 1), 0700);
    // Made private before anything is written, in the folder the path was resolved to; the
    // atomic write there keeps the mode. Only the regular file a save replaces is taken (a
    // link's target; never a device, a FIFO or another user's file in a shared folder).
    const platform::ResolvedPath place(path);
    struct stat st {};
    const platform::FileDescriptor existing = place.File(st);
    if (existing.Valid()) {
        const platform::FileDescriptor opened = place.Reopen(existing.Get(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (opened.Valid()) ::fchmod(opened.Get(), 0600);
    } else {
        platform::FileDescriptor made(::openat(place.Folder(), place.Name().c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!made.Valid()) {
            const int error = errno;
            throw platform::EStreamError(place.Cannot() + std::strerror(error), error);
        }
    }
    platform::WriteFileAtomically(place, credential.data(), credential.size());
}
