#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/stream.h"

// A scratch folder of this process, removed when it ends. It lies in memory (/dev/shm) where
// the system lets us write there: the writers flush every file they write to its disk, which
// on a real disk costs more than all else an input does.
inline const std::string& FuzzFolder() {
    static const std::string folder = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                      "/ledsuite_fuzz_" + std::to_string(getpid()) + "/";
    // Registered after the name exists, so the removal runs before the name goes.
    static const bool created = [] {
        std::filesystem::create_directories(folder);
        std::atexit([] { std::filesystem::remove_all(folder); });
        return true;
    }();
    (void)created;
    return folder;
}

// A file in the scratch folder.
inline std::string FuzzPath(const std::string& name) { return FuzzFolder() + name; }

// Readers that take file names get each input through one scratch file.
inline std::string FuzzWriteFile(const uint8_t* data, size_t size, const std::string& name = "input") {
    const std::string path = FuzzPath(name);
    platform::FileStream file(path, platform::FileMode::Create);
    file.Write(data, size);
    file.Close();
    return path;
}

// What an object's SaveToStream writes.
template <typename T>
std::vector<uint8_t> SavedBytes(const T& object) {
    platform::MemoryStream stream;
    object.SaveToStream(stream);
    return stream.Bytes();
}
