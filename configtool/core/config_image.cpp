#include "configtool/core/config_image.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/core/exception.h"
#include "platform/core/stream.h"

namespace configtool {

bool HasBinExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".bin";
}

std::string ReadImportedBinFile(const std::string& path, ConfigMemoryImage& image) {
    image.fill(0);
    try {
        // Only a regular file: a FIFO would hold the read up, a device would never end.
        platform::FileStream file(path, platform::FileMode::OpenRead);
        // A byte more than an image: a longer file is refused for its size, never cut.
        std::array<uint8_t, kConfigImageSize + 1> bytes{};
        const size_t size = file.Read(bytes.data(), bytes.size());
        if (size != kBaseBlockSize && size != kConfigImageSize) {
            const uint64_t whole = std::max<uint64_t>(file.Size(), size);
            return "\"" + path + "\" holds " + std::to_string(whole) + " bytes; a BIN parameter file holds " +
                   std::to_string(kBaseBlockSize) + " or " + std::to_string(kConfigImageSize) + ".";
        }
        std::copy_n(bytes.begin(), size, image.begin());
        return {};
    } catch (const platform::Exception& e) {
        return e.what();
    }
}

std::string WriteConfigBinFile(const std::string& path, const ConfigMemoryImage& image) {
    try {
        platform::WriteFileAtomically(path, image.data(), image.size());
        return {};
    } catch (const platform::Exception& e) {
        return e.what();
    }
}

}  // namespace configtool
