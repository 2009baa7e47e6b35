#pragma once
#include <cstdint>
#include <string>

#include "platform/core/file_time.h"

// File sizes, file times and temporary names of the sign software.

// Size of an existing file opened for reading; raises EQvappException 19 ("File size is too
// large.") when it cannot be opened or holds 2 GB or more.
int32_t GetFileSizeChecked(const std::string& fileName);
// The file's last-write time (false when it cannot be opened for reading) and setting it
// (a file that cannot be changed is passed over: callers ignore the result).
using platform::GetFileWriteTime;
using platform::SetFileWriteTime;
// -1 when a cannot be opened, 1 when b cannot, else -1, 0 or 1 as a was written earlier,
// at the same time or later than b.
inline int CompareFileTimes(const std::string& a, const std::string& b) {
    return platform::CompareFileWriteTimes(a, b);
}

// Creates a new empty file with a unique name beginning "QVT" in the temporary folder and
// returns its full path.
std::string MakeTempFileName();
// Creates the first new file named temporary folder + n + suffix for n = 1, 2, ... and
// returns its path. The file is created exclusively, so two callers never share a name.
std::string MakeNumberedTempName(const std::string& suffix);
// The name without the extension of its last component; unchanged when that has none.
std::string RemoveFileExt(const std::string& fileName);
// Whether a document name is that of a document never saved: the whole name without its
// extension, folder and all, is "Untitled" in any letter case. A document saved as
// "<folder>/Untitled.qvt" is not one.
bool IsUntitledFileName(const std::string& fileName);
// A failure to read the file at path, told so that it names the file: text itself when it
// names it already, else "Cannot open "path". " + text.
std::string NamingFile(const std::string& path, const std::string& text);
// The per-user data folder of the sign software, ending in "/".
std::string GetAppDataDir();
