/*
 * Keeps the recently opened documents as registry values under the FileList key: "Count" plus
 * numbered "FileNN" values, where File01 is the newest. AddRecentFile finds the path's slot or
 * takes a new one, then shifts the entries before that slot one step down to make room at File01.
 * ReadRecentFiles reads the entries back in order. RecentFileCaption and RecentFilePath turn an
 * entry into a menu caption and back.
 */
#include "signsoft/shell/recent_files.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "signsoft/sign/sign_address.h"

namespace {

std::string Key() { return std::string(RegistryRoot) + "\\FileList"; }

std::string EntryName(int number) {
    char name[16];
    // The number is zero-padded to two digits, so 3 gives "File03" and 20 gives "File20".
    std::snprintf(name, sizeof name, "File%02d", number);
    return name;
}

}  // namespace

void AddRecentFile(const std::string& path) {
    try {
        platform::Registry registry;
        if (!registry.OpenKey(Key(), true)) return;
        // The stored count is clamped to 0..20, so a bad value cannot make the loops go past
        // File20.
        int count = registry.ValueExists("Count") ? registry.ReadInteger("Count") : 0;
        if (count < 0) count = 0;
        if (count > kMaxRecentFiles) count = kMaxRecentFiles;
        int slot = 0;
        for (int k = 1; k <= count && slot == 0; ++k) {
            const std::string name = EntryName(k);
            // Paths are compared ignoring case, and the first matching slot wins.
            if (registry.ValueExists(name) && strcasecmp(registry.ReadString(name).c_str(), path.c_str()) == 0) slot = k;
        }
        if (slot == 0) {
            // When the list is full, the count stays 20 and the slot becomes File20, so the shift
            // overwrites the oldest entry.
            if (count < kMaxRecentFiles) registry.WriteInteger("Count", ++count);
            slot = count;
        }
        // With slot 3, File03 takes File02, then File02 takes File01; entries after the slot are
        // untouched.
        for (int k = slot; k >= 2; --k) {
            const std::string previous = EntryName(k - 1);
            registry.WriteString(EntryName(k), registry.ValueExists(previous) ? registry.ReadString(previous) : "");
        }
        registry.WriteString(EntryName(1), path);
    } catch (const platform::Exception&) {
    }
}

bool ReadRecentFiles(std::vector<std::string>& files) {
    files.clear();
    try {
        platform::Registry registry;
        if (!registry.OpenKeyReadOnly(Key()) || !registry.ValueExists("Count")) return false;
        // Only the upper bound is clamped; a count of zero or below gives an empty list and still
        // returns true.
        const int count = std::min(registry.ReadInteger("Count"), kMaxRecentFiles);
        for (int k = 1; k <= count; ++k) {
            const std::string name = EntryName(k);
            files.push_back(registry.ValueExists(name) ? registry.ReadString(name) : std::string());
        }
        return true;
    } catch (const platform::Exception&) {
        files.clear();
        return false;
    }
}

std::string RecentFileCaption(int position, const std::string& path) {
    // Ten digits make ten keyboard accelerators; the later entries are numbered without one
    // (the characters after "9" would be ":", ";" and so on).
    if (position < 10) return std::string("&") + static_cast<char>('0' + position) + " " + path;
    return std::to_string(position) + " " + path;
}

// Both caption forms have a three-character prefix for positions up to 99 ("&3 ", "12 "), so
// dropping three characters gives back the path.
std::string RecentFilePath(const std::string& caption) { return caption.size() > 3 ? caption.substr(3) : ""; }
