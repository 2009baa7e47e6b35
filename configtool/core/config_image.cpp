#include "configtool/core/config_image.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/core/exception.h"
#include "platform/core/stream.h"

namespace configtool {

bool HasBinExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".bin";
}

long ReadConfigBinFile(const std::string& path, ConfigMemoryImage& image) {
    image.fill(0);
    std::error_code ec;
    // Only a regular file: a FIFO would hold the read up, a device would never end.
    if (!std::filesystem::is_regular_file(path, ec)) return -1;
    std::ifstream file(path, std::ios::binary);
    if (!file) return -1;
    file.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (file.bad()) return -1;
    return static_cast<long>(file.gcount());
}

bool WriteConfigBinFile(const std::string& path, const ConfigMemoryImage& image) {
    try {
        platform::WriteFileAtomically(path, image.data(), image.size());
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

}  // namespace configtool
