#pragma once
#include <dirent.h>

namespace testsupport {

// Entries of a /proc folder of this process, "." and ".." left out.
inline int CountProcEntries(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(dir);
    return count;
}

// The descriptors this process holds (the one that counts them left out).
inline int OpenDescriptorCount() { return CountProcEntries("/proc/self/fd") - 1; }

// The threads of this process.
inline int ThreadCount() { return CountProcEntries("/proc/self/task"); }

}  // namespace testsupport
