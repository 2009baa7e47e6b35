#pragma once
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/core/stream.h"

// The readers take file names: each input is written to one scratch file per process.
inline const std::string& FuzzWriteFile(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/ledsuite_fuzz_" + std::to_string(getpid());
    platform::FileStream file(path, platform::FileMode::Create);
    file.Write(data, size);
    file.Close();
    return path;
}
