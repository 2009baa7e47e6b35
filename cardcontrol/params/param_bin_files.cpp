#include "cardcontrol/params/param_bin_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>
#include <utility>
#include <vector>

#include "cardcontrol/params/param_codec.h"
#include "cardcontrol/params/param_layout.h"
#include "platform/core/resolved_path.h"
#include "platform/core/stream.h"

namespace cardparams {

namespace {

// The first `count` bytes of a file, or nothing when it does not open or is shorter.
struct FileHead {
    bool opened = false;
    std::string why;             // why it did not open, naming it
    std::vector<uint8_t> bytes;  // what was read, at most `count`
};

FileHead ReadHead(const char* path, size_t count) {
    FileHead head;
    try {
        platform::FileStream file(path, platform::FileMode::OpenRead);
        head.opened = true;
        // Filled only by a read that worked: a failed one leaves nothing, so it counts as short.
        std::vector<uint8_t> bytes(count);
        bytes.resize(file.Read(bytes.data(), count));
        head.bytes = std::move(bytes);
    } catch (const platform::Exception& e) {
        head.why = e.what();
    }
    return head;
}

// A whole existing file opened for patching: it must open for reading and writing. The
// buffer holds at least the full image size, zero beyond what the file held. The path is
// resolved once: the file is read and written back through the folder that holds it.
struct PatchedFile {
    ParamStatus status = kStatusDone;
    size_t length = 0;  // bytes the file held
    std::vector<uint8_t> bytes;
    std::optional<platform::ResolvedPath> place;
};

PatchedFile OpenForPatch(const char* path, size_t minimumLength) {
    PatchedFile patched;
    try {
        // Only a file a save may replace is opened: a device or a FIFO is refused unopened.
        patched.place.emplace(path);
        struct stat st {};
        const platform::FileDescriptor found = patched.place->File(st);
        if (!found.Valid()) throw platform::EStreamError(patched.place->Cannot() + std::strerror(ENOENT), ENOENT);
        const platform::FileDescriptor file = patched.place->Reopen(found.Get(), O_RDWR | O_NONBLOCK | O_NOCTTY);
        struct stat opened {};
        if (!file.Valid() || ::fstat(file.Get(), &opened) != 0) {
            const int error = errno;
            throw platform::EStreamError(patched.place->Cannot() + std::strerror(error), error);
        }
        patched.bytes.assign(std::max<size_t>(static_cast<size_t>(opened.st_size), kConfigImageSize), 0);
        while (patched.length < patched.bytes.size()) {
            const ssize_t n = ::pread(file.Get(), patched.bytes.data() + patched.length,
                                      patched.bytes.size() - patched.length, static_cast<off_t>(patched.length));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw platform::EStreamError(patched.place->Cannot() + std::strerror(errno), errno);
            if (n == 0) break;
            patched.length += static_cast<size_t>(n);
        }
    } catch (const platform::Exception& e) {
        patched.status = FileNotOpened(e.what());
        return patched;
    }
    if (patched.length < minimumLength) patched.status = kStatusBadFile;
    return patched;
}

// Writes the patched file whole, where it was read: the full image, and any bytes the file
// held beyond it.
ParamStatus SavePatched(const PatchedFile& patched) {
    const size_t length = std::max<size_t>(patched.length, kConfigImageSize);
    try {
        platform::WriteFileAtomically(*patched.place, patched.bytes.data(), length);
    } catch (const platform::Exception& e) {
        return FileNotOpened(e.what());
    }
    return kStatusDone;
}

}  // namespace

ParamStatus TransferBinToStandard(const char* binFilePath, SystemConfigureParam* record, ProtocolVersion protocol) {
    if (!binFilePath || !record) return kStatusNullArgument;
    const FileHead head = ReadHead(binFilePath, kRawParamBlockSize);
    if (!head.opened) return FileNotOpened(head.why);
    if (head.bytes.size() < kRawParamBlockSize) return kStatusBadFile;
    UnpackRawParamBlock(record, head.bytes.data(), protocol);
    return kStatusDone;
}

ParamStatus TransferStandardToBin(const SystemConfigureParam* record, const char* binFilePath,
                                  ProtocolVersion protocol) {
    if (!record || !binFilePath) return kStatusNullArgument;
    RawParamBlock block{};
    PackRawParamBlock(block.data(), record, protocol);
    try {
        platform::WriteFileAtomically(binFilePath, block.data(), block.size());
    } catch (const platform::Exception& e) {
        return FileNotOpened(e.what());
    }
    return kStatusDone;
}

ParamStatus TransferBinToStandardExtend(const char* binFilePath, SystemConfigureParamExtend* record,
                                        ProtocolVersion protocol) {
    if (!binFilePath || !record) return kStatusNullArgument;
    const FileHead head = ReadHead(binFilePath, kConfigImageSize);
    if (!head.opened) return FileNotOpened(head.why);
    if (head.bytes.size() < kConfigImageSize) return kStatusBadFile;
    const ImageArea area = ExtensionArea(protocol);
    std::memcpy(record->Data + area.begin, head.bytes.data() + area.begin, area.end - area.begin);
    return kStatusDone;
}

ParamStatus TransferStandardExtendToBin(const SystemConfigureParamExtend* record, const char* binFilePath,
                                        ProtocolVersion protocol) {
    if (!record || !binFilePath) return kStatusNullArgument;
    PatchedFile file = OpenForPatch(binFilePath, kRawParamBlockSize);
    if (file.status != kStatusDone) return file.status;
    const ImageArea area = ExtensionArea(protocol);
    std::memcpy(file.bytes.data() + area.begin, record->Data + area.begin, area.end - area.begin);
    return SavePatched(file);
}

ParamStatus TransferBinToStandardPro(const char* binFilePath, SystemConfigureParamPro* record,
                                     ProtocolVersion protocol) {
    if (!binFilePath || !record) return kStatusNullArgument;
    const FileHead head = ReadHead(binFilePath, kConfigImageSize);
    if (!head.opened || head.bytes.size() < kConfigImageSize) return kStatusBadFile;
    ProParamImage image{};
    if (protocol.Above421())
        std::memcpy(image.data(), head.bytes.data() + kProPart1Offset, kProPart1Size);
    if (protocol.Above420())
        std::memcpy(image.data() + kProPart1Size, head.bytes.data() + kProPart2Offset, kProPart2Size);
    UnpackSystemConfigureParamPro(record, image.data(), protocol);
    return kStatusDone;
}

ParamStatus TransferStandardProToBin(const SystemConfigureParamPro* record, const char* binFilePath,
                                     ProtocolVersion protocol) {
    if (!record || !binFilePath) return kStatusNullArgument;
    ProParamImage image{};
    PackSystemConfigureParamPro(image.data(), record, protocol);
    PatchedFile file = OpenForPatch(binFilePath, kConfigImageSize);
    if (file.status != kStatusDone) return file.status;
    if (protocol.Above421())
        std::memcpy(file.bytes.data() + kProPart1Offset, image.data(), kProPart1Size);
    if (protocol.Above420())
        std::memcpy(file.bytes.data() + kProPart2Offset, image.data() + kProPart1Size, kProPart2Size);
    return SavePatched(file);
}

}  // namespace cardparams
