#pragma once
#include <cstdint>
#include <string>

#include "platform/core/file_time.h"
#include "platform/core/leftovers.h"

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

// The temporary files and folders the program keeps while it runs, by kind. Each is named
// by its kind's prefix, its run's part (the process id, "-" and a random part), "-" and a
// random part: "qvundo1234-Ab12cd-Xy34ef.tmp". A run holds one lock, on its mark beside them
// ("kvtsoft1234-Ab12cd", a private folder made with the run's first temporary there), until
// it ends, so that a later start tells what an ended run left from what a live one keeps,
// whatever the process ids of either (another PID namespace numbers its processes otherwise).
enum class TTempKind {
    ImageJournal,     // "QVT": the image editor's undo journal
    Undo,             // "qvundo": a text window's undo history (holds typed text)
    SendPicture,      // "kvtsend": a picture on its way to a sign
    ScheduleSources,  // "RdfSources": a folder of copies of a schedule's pictures
};
// Creates a new empty file of kind in the temporary folder, its name ending in suffix, and
// returns its full path.
std::string MakeTempFileName(TTempKind kind, const std::string& suffix = "");
// Creates a new folder of kind in the temporary folder that only this user may enter, held
// for as long as its holder keeps it open: cleaners of the temporary folder that pass over
// locked folders pass over it, and so does a start that finds its run's mark gone.
platform::LiveFolder MakeTempFolder(TTempKind kind);
// Removes the temporary files and folders of every kind that this user's runs left when
// they ended, and their marks; those of live runs and of other users, folders still held,
// and whatever is not made as the program makes it (a link, a folder others may enter, a
// FIFO), stay.
void RemoveTempLeftovers();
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
