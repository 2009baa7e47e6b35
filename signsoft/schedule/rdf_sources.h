#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/file_descriptor.h"
#include "platform/core/file_time.h"
#include "platform/core/stream.h"
#include "signsoft/schedule/rdf_objects.h"

class TRdfSources;

// One source document of a schedule (picture, animation or rich-text message) and its
// working copy in the sources' private folder.
class TRdfSource {
public:
    std::string FileName;     // full path of the document it stands for
    std::string WorkingName;  // plain file name of its working copy
    bool Scrolling = false;   // a message used as a scrolling strip
    uint8_t ScrollDirection = 0;
    bool Sent = false;
    bool Used = false;
    std::atomic<bool> Loaded{false};
    // Why its file was last refused by a refresh, and that file's write time then: the
    // same file is not read and reported again.
    std::string Refused;
    platform::FileTime RefusedTime;
};

// Writes one stored source to its working copy while a schedule loads. The project's own
// thread class is not available to the model, so this wraps a std::thread: Start runs
// Execute on its own thread, WaitFor joins it. Failures are kept in Error and the source
// is marked Loaded either way, so a waiting loader never hangs.
class TLoadSourceThread {
public:
    TLoadSourceThread(TRdfSources& owner, TRdfSource& source, std::string sourcePath,
                      std::string workingPath, std::vector<uint8_t> data);
    ~TLoadSourceThread();
    TLoadSourceThread(const TLoadSourceThread&) = delete;
    TLoadSourceThread& operator=(const TLoadSourceThread&) = delete;

    void Start();
    void WaitFor();
    const std::string& Error() const { return error_; }

private:
    void Execute();

    TRdfSources& owner_;
    TRdfSource& source_;
    std::string sourcePath_;
    std::string workingPath_;
    std::vector<uint8_t> data_;
    std::string error_;
    std::thread thread_;
};

// The embedded sources of a schedule with their working copies.
class TRdfSources {
public:
    // Creates the private working folder (mode 0700) under the temporary folder.
    TRdfSources();
    // Deletes every working copy and the folder.
    ~TRdfSources();
    TRdfSources(const TRdfSources&) = delete;
    TRdfSources& operator=(const TRdfSources&) = delete;

    // At most this many loader threads run at once.
    static constexpr size_t kMaxLoadThreads = 4;

    uint32_t Version = kRdfCurrentVersion;
    const std::string& Folder() const { return folder_; }
    // A source file differed from its stored copy when the schedule was loaded.
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

    size_t Count() const;
    TRdfSource* GetSource(size_t index) const;
    std::string GetWorkingPath(size_t index) const;

    int IndexOfFile(const std::string& name) const;
    int IndexOfMessage(const std::string& name, bool scrolling) const;
    int IndexOfMessageDir(const std::string& name, bool scrolling, uint8_t direction) const;

    // Working-copy path of a matching source; a file not yet a source is copied in and
    // added. Empty when there is no such source and no such file.
    std::string ImportFile(const std::string& name, bool scrolling);
    std::string ImportMessage(const std::string& name, bool scrolling, uint8_t direction);
    // Index of a matching source, adding one when none matches; -1 when neither a source
    // of that name nor the file exists.
    int AddFile(const std::string& name, bool scrolling);
    int AddMessage(const std::string& name, bool scrolling, uint8_t direction);
    // As AddMessage, for a document that a node from elsewhere names (a paste): a new file
    // is taken in only as RefreshChanged takes one; a refused file adds a notice and gives -1.
    int AddNamedFile(const std::string& name, bool scrolling, uint8_t direction);
    std::string GetMessagePath(const std::string& name, bool scrolling, uint8_t direction) const;

    // Removes one source; its working copy goes when no other source shares it.
    void Delete(size_t index);
    // Removes every source whose Used flag is clear, in one pass.
    void DeleteUnused();
    void Clear();
    // Takes in again every source whose file is newer than its working copy (or whose
    // working copy is missing) and clears its Sent flag; true when any was taken. A file is
    // taken only when its path names a regular file (no device, FIFO or folder, which are
    // not even opened) whose content reads as the source's kind: a rich-text message for a
    // ".qvt" name, else a picture the picture readers take. Otherwise the working copy (the
    // copy stored in the schedule) stays and a notice says why, once per file.
    bool RefreshChanged();
    // Makes again, from its file, the working copy of every source whose copy is gone (a
    // temporary-file cleaner removed it, or the whole working folder), each file taken as
    // RefreshChanged takes one. Gives a line "name": reason for each source whose copy could
    // not be made again (its file is gone or may not be taken in); those keep no copy.
    std::vector<std::string> RestoreMissingCopies();
    // Removes every source that has no working copy.
    void DeleteMissingCopies();
    // Called on the refreshing thread with each changed file, read but not yet checked,
    // outside the sources' lock (tests hold a refresh there).
    std::function<void(const std::string& file)> BeforeCheck;
    // The notices since the last call, one line per refused file: "name": reason.
    std::vector<std::string> TakeNotices();

    void SaveToStream(platform::Stream& stream) const;
    // Replaces the list by the stream's sources block, written to working copies by at
    // most kMaxLoadThreads loader threads; raises when the block is malformed or a working
    // copy cannot be written.
    void LoadFromStream(platform::Stream& stream);

private:
    friend class TLoadSourceThread;

    int Add(const std::string& name, bool scrolling, uint8_t direction, bool checkDirection, bool importing,
            bool checked);
    std::string PathOf(const TRdfSource& source) const;
    // RestoreMissingCopies with the lock held: with restore, each copy is made again;
    // a copy that is not gives its line, with folderProblem as its reason when given.
    std::vector<std::string> LostCopies(const std::string& folderProblem, bool restore = false);
    // A working name that no source has (compared without regard to case), taken for one.
    std::string TakeWorkingName(const std::string& fileName);
    // The file name as the working copy at working, when it may be taken in; else why not.
    std::string TakeIn(const std::string& name, const std::string& working) const;
    // TakeIn in two steps: a checked private copy of the file (its path in checked), or why
    // it may not be taken in; then the copy renamed over the working copy.
    std::string CheckIn(const std::string& name, std::string& checked) const;
    void SwapIn(const std::string& checked, const std::string& working) const;
    void AddNotice(const std::string& name, const std::string& reason);
    void Append(std::unique_ptr<TRdfSource> source);
    // After sources were removed: the lookup tables from the list.
    void Reindex();
    int FindLocked(const std::string& name, bool scrolling, bool checkScrolling, bool checkDirection,
                   uint8_t direction) const;

    std::string folder_;
    platform::FileDescriptor held_;  // holds the folder while the sources use it
    std::vector<std::unique_ptr<TRdfSource>> items_;
    // The sources of one file name, so that loading and matching stay near n log n for
    // many sources: the first of the name, the first in either role (not a scrolling
    // message, a scrolling message), and the first scrolling one per direction.
    struct NameEntry {
        size_t first = 0;
        size_t role[2] = {SIZE_MAX, SIZE_MAX};
        std::unordered_map<uint8_t, size_t> direction;
    };
    std::unordered_map<std::string, NameEntry> byName_;  // by file name in lower case
    std::unordered_set<std::string> takenNames_;               // working names in lower case
    std::unordered_map<std::string, uint64_t> nextNumber_;     // plain name -> next number to try
    std::vector<std::string> notices_;
    std::unordered_set<std::string> noticed_;  // the lines of notices_
    std::atomic<bool> modified_{false};
    mutable std::recursive_mutex mutex_;  // the refresh thread walks the list too
};

// Plain file name of a path written on either system ("C:\a\b.bmp" or "/a/b.bmp").
// Raises platform::Exception when nothing usable is left ("", "." or "..").
std::string RdfPlainFileName(const std::string& path);
