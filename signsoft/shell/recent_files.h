#pragma once
#include <string>
#include <vector>

// The list of recently opened documents: registry key \FileList under the settings root,
// "Count" and "File01" (newest) to "File20".

constexpr int kMaxRecentFiles = 20;

// Puts path first: an entry equal to it (any letter case) moves to "File01" and "Count"
// stays; a new one raises "Count" up to 20, past which the oldest is dropped. Registry
// failures are swallowed.
void AddRecentFile(const std::string& path);
// The entries, newest first, "Count" of them; empty when the key or "Count" is missing.
// A missing entry reads as an empty path. Nothing when the key cannot be read.
bool ReadRecentFiles(std::vector<std::string>& files);
// The menu caption of the entry at a zero-based position: "&" + the digit of the position
// + " " + path for the first ten (accelerators 0 to 9), the position's two digits + " " +
// path, without an accelerator, for the later ones.
std::string RecentFileCaption(int position, const std::string& path);
// The path a caption names (the caption from its fourth character on).
std::string RecentFilePath(const std::string& caption);
