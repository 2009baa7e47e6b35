/*
 * Keeps the source files a schedule embeds (pictures and ".qvt" rich-text messages), each with a
 * working copy in a private temporary folder that lives as long as the object. Lookups go through
 * byName_, a case-insensitive index by file name with separate slots per role and scroll
 * direction; Append fills it, and Reindex rebuilds it after each removal. Add copies a file in,
 * either directly or through CheckIn and SwapIn (check the content, then rename into place).
 * LoadFromStream writes copies on worker threads and SaveToStream writes them back. RefreshChanged
 * and RestoreMissingCopies follow the originals on disk, and refusals reach TakeNotices.
 */
#include "signsoft/schedule/rdf_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "platform/core/resolved_path.h"
#include "platform/core/text.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/stream_strings.h"
#include "signsoft/pictures/picture_file.h"
#include "signsoft/text/qvt_file.h"

namespace fs = std::filesystem;
using platform::Stream;

namespace {

// Case-insensitive suffix test: "Intro.QVT" is a message, while "qvt" (three characters) and
// "a.qvt.png" are not.
bool IsMessageName(const std::string& name) {
    return name.size() >= 4 && platform::EqualIgnoringAsciiCase(name.substr(name.size() - 4), ".qvt");
}

// The error_code overload turns a missing or unreachable path into false instead of an exception.
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// The bytes of a regular file; a device or a FIFO raises without being read or waited for.
std::vector<uint8_t> ReadRegularFile(const std::string& path) {
    platform::FileStream file(path, platform::FileMode::OpenRead);
    // The buffer is sized once from the size the file reports, then filled by an exact read.
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    file.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

// A working copy in the private folder, written as it is loaded: nothing reads it before the
// load ends, so it needs neither a rename nor a flush to disk.
void WriteWorkingCopy(const std::string& path, const std::vector<uint8_t>& data) {
    platform::FileStream file(path, platform::FileMode::Create);
    file.Write(data.data(), data.size());
    file.Close();
}

// Takes a plain name, so dots in folders never count: "logo.png" gives ".png", "a.b.qvt" gives
// ".qvt", while ".hidden" and "README" give "".
std::string PlainExtension(const std::string& plainName) {
    const size_t dot = plainName.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : plainName.substr(dot);
}

// True when the file's bytes differ from data; a file that cannot be read counts as equal,
// so an unreadable original never stops a schedule from loading.
bool DiffersFrom(const std::string& path, const std::vector<uint8_t>& data) {
    try {
        platform::FileStream file(path, platform::FileMode::OpenRead);
        // A size mismatch decides without reading. Otherwise the file is compared in 64 KiB
        // chunks, and a read that ends early also counts as different.
        if (file.Size() != data.size()) return true;
        std::vector<uint8_t> chunk(64 * 1024);
        size_t offset = 0;
        while (offset < data.size()) {
            const size_t n = file.Read(chunk.data(), std::min(chunk.size(), data.size() - offset));
            if (n == 0) return true;
            if (!std::equal(chunk.begin(), chunk.begin() + static_cast<long>(n), data.begin() + static_cast<long>(offset)))
                return true;
            offset += n;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Cuts after the last '/' or '\': "C:\pics\a.png" gives "a.png". A name ending in a separator is
// empty and raises, as do ".", ".." and names holding NUL, so a working copy can never land
// outside the working folder.
std::string RdfPlainFileName(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        throw platform::Exception("Invalid source file name \"" + path + "\".");
    return name;
}

// ---------------------------------------------------------------------------------------

TLoadSourceThread::TLoadSourceThread(TRdfSources& owner, TRdfSource& source, std::string sourcePath,
                                     std::string workingPath, std::vector<uint8_t> data)
    : owner_(owner),
      source_(source),
      sourcePath_(std::move(sourcePath)),
      workingPath_(std::move(workingPath)),
      data_(std::move(data)) {}

// Joining here keeps the thread from outliving the object its lambda captured; LoadFromStream
// relies on this when it raises with threads still running.
TLoadSourceThread::~TLoadSourceThread() { WaitFor(); }

// Call at most once: assigning a thread over a joinable one terminates the program.
void TLoadSourceThread::Start() { thread_ = std::thread([this] { Execute(); }); }

void TLoadSourceThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

// Errors are kept in error_ rather than thrown, since an exception leaving a thread function
// terminates the program. Loaded is set whatever the outcome.
void TLoadSourceThread::Execute() {
    try {
        // A missing or non-regular original never counts as changed, so only the working copy is
        // written.
        const bool changed = IsRegularFile(sourcePath_) && DiffersFrom(sourcePath_, data_);
        WriteWorkingCopy(workingPath_, data_);
        if (changed) {
            // One unit older than the original, so that a refresh takes the original.
            const auto t = fs::last_write_time(sourcePath_);
            fs::last_write_time(workingPath_, t - std::chrono::nanoseconds(100));
            // Tells the owner that a loaded source differs from its original; LoadFromStream
            // resets this to false before starting any thread.
            owner_.modified_ = true;
        }
    } catch (const std::exception& e) {
        error_ = e.what();
        // An exception with an empty message still leaves a non-empty error, so LoadFromStream
        // sees it.
        if (error_.empty()) error_ = "Cannot write " + workingPath_;
    }
    // Frees the file's bytes as soon as the copy is written, not when the thread object is
    // destroyed.
    data_.clear();
    data_.shrink_to_fit();
    source_.Loaded = true;
}

// ---------------------------------------------------------------------------------------

TRdfSources::TRdfSources() {
    platform::LiveFolder made = MakeTempFolder(TTempKind::ScheduleSources);
    folder_ = std::move(made.path);
    held_ = std::move(made.held);
    // Trims one trailing slash so PathOf's folder_ + "/" + name has no double slash; a bare "/" is
    // left as it is.
    if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

TRdfSources::~TRdfSources() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; every working copy goes with the
    // folder.
    fs::remove_all(folder_, ec);
}

size_t TRdfSources::Count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

TRdfSource* TRdfSources::GetSource(size_t index) const {
    std::lock_guard lock(mutex_);
    // The pointer stays valid across Reindex, because only the unique_ptr moves and the TRdfSource
    // itself stays where it is.
    return index < items_.size() ? items_[index].get() : nullptr;
}

// Takes no lock and touches only folder_ and the source's own name.
std::string TRdfSources::PathOf(const TRdfSource& source) const { return folder_ + "/" + source.WorkingName; }

std::string TRdfSources::GetWorkingPath(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < items_.size() ? PathOf(*items_[index]) : std::string();
}

// The caller holds mutex_. Names are unique ignoring case: a first "Logo.png" keeps its name, the
// next gets "Logo-2.png", then "Logo-3.png". A candidate already taken is skipped, and a name
// without extension gives "name-2".
std::string TRdfSources::TakeWorkingName(const std::string& fileName) {
    const std::string plain = RdfPlainFileName(fileName);
    const std::string key = platform::ToAsciiLower(plain);
    if (takenNames_.insert(key).second) return plain;
    // Numbers below the one remembered for the name are taken: each is tried once at most.
    const std::string ext = PlainExtension(plain);
    const std::string stem = plain.substr(0, plain.size() - ext.size());
    // The counter per name never goes back, even after a name is released, so the loop never tries
    // the same candidate twice.
    uint64_t& next = nextNumber_[key];
    next = std::max<uint64_t>(next, 2);
    for (;;) {
        std::string candidate = stem + "-" + std::to_string(next++) + ext;
        if (takenNames_.insert(platform::ToAsciiLower(candidate)).second) return candidate;
    }
}

// The caller holds mutex_. For each lowercased name, first is the earliest index of any kind,
// role[1] the earliest scrolling message, role[0] the earliest other one, and direction the
// earliest scrolling message per direction. A scrolling flag on a non-message name files it under
// role[0].
void TRdfSources::Append(std::unique_ptr<TRdfSource> source) {
    const size_t index = items_.size();
    // Taken before the move. It remains valid because the object does not move with its pointer.
    const TRdfSource& s = *source;
    items_.push_back(std::move(source));
    auto [it, added] = byName_.try_emplace(platform::ToAsciiLower(s.FileName));
    NameEntry& entry = it->second;
    if (added) entry.first = index;
    const bool scrolling = IsMessageName(s.FileName) && s.Scrolling;
    if (entry.role[scrolling] == SIZE_MAX) entry.role[scrolling] = index;
    if (scrolling) entry.direction.try_emplace(s.ScrollDirection, index);
}

// Indexes after an erased item shift down, so every slot is rebuilt. The order is kept, so
// "earliest wins" still holds.
void TRdfSources::Reindex() {
    std::vector<std::unique_ptr<TRdfSource>> items = std::move(items_);
    items_.clear();
    byName_.clear();
    for (auto& s : items) Append(std::move(s));
}

// Three modes. Without checkScrolling, any source of that name matches. With it, a scrolling
// message needs its exact direction when checkDirection is set (for example "Intro.qvt" with
// direction 2), and otherwise the role slot decides. The result is -1 when nothing matches.
int TRdfSources::FindLocked(const std::string& name, bool scrolling, bool checkScrolling, bool checkDirection,
                            uint8_t direction) const {
    const auto it = byName_.find(platform::ToAsciiLower(name));
    if (it == byName_.end()) return -1;
    const NameEntry& entry = it->second;
    const bool wanted = IsMessageName(name) && scrolling;
    size_t index = entry.first;
    if (checkScrolling && checkDirection && wanted) {
        const auto d = entry.direction.find(direction);
        index = d == entry.direction.end() ? SIZE_MAX : d->second;
    } else if (checkScrolling) {
        index = entry.role[wanted];
    }
    return index == SIZE_MAX ? -1 : static_cast<int>(index);
}

int TRdfSources::IndexOfFile(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return FindLocked(name, false, false, false, 0);
}

int TRdfSources::IndexOfMessage(const std::string& name, bool scrolling) const {
    std::lock_guard lock(mutex_);
    return FindLocked(name, scrolling, true, false, 0);
}

int TRdfSources::IndexOfMessageDir(const std::string& name, bool scrolling, uint8_t direction) const {
    std::lock_guard lock(mutex_);
    return FindLocked(name, scrolling, true, true, direction);
}

// Returns the existing match when there is one. importing skips sharing, so a fresh copy is always
// read. checked sends the file through TakeIn and turns a refusal into a notice and -1. Unchecked
// failures release the reserved name and propagate.
int TRdfSources::Add(const std::string& name, bool scrolling, uint8_t direction, bool checkDirection,
                     bool importing, bool checked) {
    std::lock_guard lock(mutex_);
    const int match = FindLocked(name, scrolling, true, checkDirection, direction);
    if (match >= 0) return match;
    auto source = std::make_unique<TRdfSource>();
    source->FileName = name;
    source->Scrolling = scrolling;
    source->ScrollDirection = direction;
    // Set at once because the copy is made before this returns; sources read by LoadFromStream get
    // Loaded from their thread instead.
    source->Loaded = true;
    const int sameFile = importing ? -1 : FindLocked(name, false, false, false, 0);
    if (sameFile >= 0) {
        // The same document in another role shares its working copy.
        source->WorkingName = items_[static_cast<size_t>(sameFile)]->WorkingName;
    } else {
        std::error_code ec;
        // A missing file gives -1 quietly. A checked non-regular file goes on to CheckIn, which
        // names the reason in a notice.
        if (!fs::exists(name, ec)) return -1;
        if (!checked && !IsRegularFile(name)) return -1;
        std::string refused;
        try {
            source->WorkingName = TakeWorkingName(name);
            if (checked)
                refused = TakeIn(name, PathOf(*source));
            else
                platform::WriteFileAtomically(PathOf(*source), ReadRegularFile(name));
        } catch (const std::exception& e) {
            if (!checked) {
                // Releases the reserved name so a later add can take it again.
                takenNames_.erase(platform::ToAsciiLower(source->WorkingName));
                throw;
            }
            refused = e.what();  // what a paste names never stops it
        }
        if (!refused.empty()) {
            takenNames_.erase(platform::ToAsciiLower(source->WorkingName));
            AddNotice(name, refused);
            return -1;
        }
    }
    // Appended last, so its index is size - 1.
    Append(std::move(source));
    return static_cast<int>(items_.size() - 1);
}

std::string TRdfSources::ImportFile(const std::string& name, bool scrolling) {
    // The lock spans Add and PathOf so the index cannot go stale. Add locks again, so mutex_ must
    // allow one thread to lock it twice.
    std::lock_guard lock(mutex_);
    const int index = Add(name, scrolling, 0, false, true, false);
    return index < 0 ? std::string() : PathOf(*items_[static_cast<size_t>(index)]);
}

std::string TRdfSources::ImportMessage(const std::string& name, bool scrolling, uint8_t direction) {
    std::lock_guard lock(mutex_);
    const int index = Add(name, scrolling, direction, true, true, false);
    return index < 0 ? std::string() : PathOf(*items_[static_cast<size_t>(index)]);
}

// Matches by role but ignores direction, and never takes a copy through the check.
int TRdfSources::AddFile(const std::string& name, bool scrolling) { return Add(name, scrolling, 0, false, false, false); }

int TRdfSources::AddMessage(const std::string& name, bool scrolling, uint8_t direction) {
    return Add(name, scrolling, direction, true, false, false);
}

// The only public path with checked set: the content must read as its kind before it is accepted.
int TRdfSources::AddNamedFile(const std::string& name, bool scrolling, uint8_t direction) {
    return Add(name, scrolling, direction, true, false, true);
}

std::string TRdfSources::GetMessagePath(const std::string& name, bool scrolling, uint8_t direction) const {
    std::lock_guard lock(mutex_);
    const int index = FindLocked(name, scrolling, true, true, direction);
    return index < 0 ? std::string() : PathOf(*items_[static_cast<size_t>(index)]);
}

// Sources added for the same file in another role share one working copy. The file and its name
// are released only when no remaining source uses them.
void TRdfSources::Delete(size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= items_.size()) return;
    const std::string working = items_[index]->WorkingName;
    items_.erase(items_.begin() + static_cast<long>(index));
    const bool shared = std::any_of(items_.begin(), items_.end(),
                                    [&](const auto& s) { return s->WorkingName == working; });
    if (!shared) {
        platform::RemoveFile(folder_ + "/" + working);
        takenNames_.erase(platform::ToAsciiLower(working));
    }
    Reindex();
}

// kept starts with the copies of used sources. Inserting an unused source's copy both skips copies
// a used source shares and removes a shared unused copy once. Example: with C and D unused on
// "y.png", C removes it and D's insert fails.
void TRdfSources::DeleteUnused() {
    std::lock_guard lock(mutex_);
    std::unordered_set<std::string> kept;
    for (const auto& s : items_)
        if (s->Used) kept.insert(s->WorkingName);
    for (const auto& s : items_) {
        if (s->Used || !kept.insert(s->WorkingName).second) continue;  // still in use, or gone already
        platform::RemoveFile(PathOf(*s));
        takenNames_.erase(platform::ToAsciiLower(s->WorkingName));
    }
    items_.erase(std::remove_if(items_.begin(), items_.end(), [](const auto& s) { return !s->Used; }), items_.end());
    Reindex();
}

void TRdfSources::Clear() {
    std::lock_guard lock(mutex_);
    // Removes each source's copy and resets the numbering, so the next names start again from the
    // plain ones.
    for (const auto& s : items_) {
        platform::RemoveFile(PathOf(*s));
    }
    items_.clear();
    byName_.clear();
    takenNames_.clear();
    nextNumber_.clear();
}

// Returns why the file is refused, or empty with checked naming a validated temporary copy that
// the caller must rename or remove. It raises only when the copy cannot be written.
std::string TRdfSources::CheckIn(const std::string& name, std::string& checked) const {
    checked.clear();
    std::error_code ec;
    if (!fs::is_regular_file(name, ec)) return "it is not a regular file.";
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadRegularFile(name);
    } catch (const std::exception& e) {
        return e.what();
    }
    if (BeforeCheck) BeforeCheck(name);
    // A private copy under the name's extension (the picture readers take files), kept only
    // when its content reads as the source's kind. A copy that cannot be written raises.
    checked = platform::CreateExclusiveTempFile(".source", PlainExtension(RdfPlainFileName(name)), folder_);
    // The kind follows the name: ".qvt" is parsed as a message from memory, anything else as a
    // picture from the temporary copy.
    const bool message = IsMessageName(name);
    try {
        platform::WriteFileAtomically(checked, bytes);
        try {
            if (message) {
                platform::MemoryStream stream(bytes);
                qvt::CountContentCells(stream);
            } else {
                CheckPictureFile(checked);
            }
        } catch (const std::exception& e) {
            platform::RemoveFile(checked);
            checked.clear();
            return std::string(message ? "it does not read as a rich-text message (" : "it does not read as a picture (") +
                   e.what() + ")";
        }
    } catch (...) {
        // Any other failure removes the partial copy before rethrowing, so no temporary file is
        // left behind.
        if (!checked.empty()) platform::RemoveFile(checked);
        checked.clear();
        throw;
    }
    return {};
}

void TRdfSources::SwapIn(const std::string& checked, const std::string& working) const {
    // Both lie in the working folder, reached once by descriptors for the rename.
    int error = 0;
    try {
        const platform::FolderEntry from = platform::OpenFolderEntry(checked, "rename");
        // Only the file name of working is used, so the rename stays inside the folder of checked,
        // which is the working folder.
        const std::string to = fs::path(working).filename().string();
        if (::renameat(from.folder.Get(), from.name.c_str(), from.folder.Get(), to.c_str()) != 0) error = errno;
    } catch (const platform::EStreamError& e) {
        error = e.SystemError();
    }
    // On failure the checked copy is removed and the errno is carried in the exception.
    if (error != 0) {
        platform::RemoveFile(checked);
        throw platform::EStreamError("Cannot write file \"" + working + "\".", error);
    }
}

// A refusal is returned, but a failed swap raises.
std::string TRdfSources::TakeIn(const std::string& name, const std::string& working) const {
    std::string checked;
    const std::string refused = CheckIn(name, checked);
    if (refused.empty()) SwapIn(checked, working);
    return refused;
}

// The caller holds mutex_. The same line is kept once until TakeNotices clears noticed_.
void TRdfSources::AddNotice(const std::string& name, const std::string& reason) {
    std::string line = "\"" + name + "\": " + reason;
    if (noticed_.insert(line).second) notices_.push_back(std::move(line));  // sources sharing a file: once
}

std::vector<std::string> TRdfSources::TakeNotices() {
    std::lock_guard lock(mutex_);
    noticed_.clear();
    return std::exchange(notices_, {});
}

bool TRdfSources::RefreshChanged() {
    // The changed files are found under the lock, read and checked outside it (a large
    // picture takes a while, and the previews look sources up meanwhile), and swapped in
    // under it again. Sources that share a working copy share one check.
    struct Change {
        std::string file, working;
        platform::FileTime time;
        std::vector<const TRdfSource*> sources;
        std::string checked, refused;
    };
    std::vector<Change> changes;
    {
        std::lock_guard lock(mutex_);
        for (const auto& s : items_) {
            const std::string working = PathOf(*s);
            // Only originals newer than their copy count, which is why Execute dates a changed
            // copy just below its original.
            if (platform::CompareFileWriteTimes(s->FileName, working) <= 0) continue;
            platform::FileTime time;
            if (!platform::GetFileWriteTime(s->FileName, time)) continue;
            if (!s->Refused.empty() && time == s->RefusedTime) continue;  // refused before as it is
            // Sources sharing one working copy are grouped, so the file is read and checked once.
            const auto same = std::find_if(changes.begin(), changes.end(), [&](const Change& c) { return c.working == working; });
            if (same != changes.end())
                same->sources.push_back(s.get());
            else
                changes.push_back({s->FileName, working, time, {s.get()}, {}, {}});
        }
    }
    for (Change& c : changes) {
        try {
            // A throw leaves both checked and refused empty, so the change is skipped below.
            c.refused = CheckIn(c.file, c.checked);
        } catch (const std::exception&) {
            c.checked.clear();  // the copy cannot be written now; tried again next time
        }
    }
    std::lock_guard lock(mutex_);
    bool any = false;
    for (Change& c : changes) {
        // Only for sources still listed as they were: one removed (or replaced) meanwhile
        // takes nothing.
        std::vector<TRdfSource*> sources;
        // A pointer alone could match a new source at a freed address, so the name and working
        // path must still agree too.
        for (const auto& s : items_)
            if (std::find(c.sources.begin(), c.sources.end(), s.get()) != c.sources.end() && s->FileName == c.file &&
                PathOf(*s) == c.working)
                sources.push_back(s.get());
        if (!c.refused.empty()) {
            for (TRdfSource* s : sources) {
                s->Refused = c.refused;
                s->RefusedTime = c.time;
            }
            if (!sources.empty()) AddNotice(c.file, c.refused);
            continue;
        }
        if (c.checked.empty()) continue;
        if (sources.empty()) {
            // No source is left to take the copy, so it is dropped.
            platform::RemoveFile(c.checked);
            continue;
        }
        try {
            SwapIn(c.checked, c.working);
        } catch (const std::exception&) {
            continue;  // tried again next time
        }
        for (TRdfSource* s : sources) {
            // Clearing Sent lets the new content be sent again.
            s->Refused.clear();
            s->Sent = false;
        }
        any = true;
    }
    return any;
}

std::vector<std::string> TRdfSources::RestoreMissingCopies() {
    std::lock_guard lock(mutex_);
    // The working folder itself may have gone: made again as private as it was made, in the
    // folder that holds it reached by descriptors, but never taken over from someone else who
    // made a folder or a link of that name meanwhile.
    platform::FolderEntry entry;
    try {
        entry = platform::OpenFolderEntry(folder_, "create folder");
    } catch (const platform::EStreamError&) {
        return LostCopies("the working folder can not be made again.");
    }
    // EEXIST is accepted here, but the check below decides whether the existing entry may be used.
    if (::mkdirat(entry.folder.Get(), entry.name.c_str(), 0700) != 0 && errno != EEXIST)
        return LostCopies("the working folder can not be made again.");
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW, a link is never followed. The entry must be a directory owned by
    // the effective user with no group or other permission bits.
    if (::fstatat(entry.folder.Get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return LostCopies("the working folder is not this program's any more.");
    return LostCopies({}, true);
}

// Without restore, each missing copy is reported with folderProblem. With it, each missing copy is
// taken again from its original through the content check. Shared copies are handled once, and a
// success clears Sent on every source sharing the copy.
std::vector<std::string> TRdfSources::LostCopies(const std::string& folderProblem, bool restore) {
    std::vector<std::string> lost;
    std::unordered_set<std::string> done;  // working copies shared by sources: once
    for (const auto& s : items_) {
        const std::string working = PathOf(*s);
        if (IsRegularFile(working) || !done.insert(working).second) continue;
        std::string refused = folderProblem;
        if (restore) {
            std::error_code ec;
            if (!fs::exists(s->FileName, ec)) {
                refused = "the file no longer exists.";
            } else {
                try {
                    refused = TakeIn(s->FileName, working);
                } catch (const std::exception& e) {
                    refused = e.what();
                }
            }
        }
        if (refused.empty()) {
            for (const auto& same : items_)
                if (same->WorkingName == s->WorkingName) same->Sent = false;
            continue;
        }
        lost.push_back("\"" + s->FileName + "\": " + refused);
    }
    return lost;
}

void TRdfSources::DeleteMissingCopies() {
    // Runs backwards so a Delete never shifts an index still to be visited. Each call locks on its
    // own.
    for (size_t i = Count(); i-- > 0;)
        if (!IsRegularFile(GetWorkingPath(i))) Delete(i);
}

// Per source: the name through WriteWordLenStr, a 32-bit size, the bytes, a 32-bit scrolling flag
// and one direction byte. A copy too large for the 32-bit size raises.
void TRdfSources::SaveToStream(Stream& stream) const {
    std::lock_guard lock(mutex_);
    stream.WriteU32(static_cast<uint32_t>(items_.size()));
    for (const auto& s : items_) {
        WriteWordLenStr(stream, s->FileName);
        const std::vector<uint8_t> bytes = platform::ReadFileBytes(PathOf(*s));
        if (bytes.size() > 0xFFFFFFFFu) throw platform::EStreamError("Source file too large: " + s->FileName);
        stream.WriteU32(static_cast<uint32_t>(bytes.size()));
        stream.WriteBytes(bytes);
        stream.WriteU32(s->Scrolling ? 1 : 0);
        stream.WriteU8(s->ScrollDirection);
    }
}

void TRdfSources::LoadFromStream(Stream& stream) {
    std::lock_guard lock(mutex_);
    modified_ = false;
    // Removes the previous copies and resets the numbering while holding the same lock.
    Clear();
    const uint32_t count = stream.ReadU32();
    // Each entry needs at least a 2-byte name length and a 4-byte size. A count of 1000 therefore
    // needs 6000 bytes, and the 64-bit product cannot overflow.
    stream.RequireRemaining(uint64_t(count) * 6);  // name length and size at least

    std::deque<std::unique_ptr<TLoadSourceThread>> running;
    std::vector<std::string> errors;
    auto finishOldest = [&] {
        running.front()->WaitFor();
        if (!running.front()->Error().empty()) errors.push_back(running.front()->Error());
        running.pop_front();
    };
    // Threads still running when the block turns out malformed are joined by their
    // destructors before the error leaves.
    for (uint32_t i = 0; i < count; ++i) {
        auto source = std::make_unique<TRdfSource>();
        source->FileName = ReadRdfString(stream);
        // Reserved while reading, so two entries named "a.png" get "a.png" and "a-2.png".
        source->WorkingName = TakeWorkingName(source->FileName);
        const uint32_t size = stream.ReadU32();
        // Checked before allocating, so a bogus size raises instead of reserving memory.
        stream.RequireRemaining(size);
        std::vector<uint8_t> data = stream.ReadBytes(size);
        // Version decides the fields: the scrolling flag from kRdfVersion0110 on, the direction
        // from kRdfVersion0123 on.
        if (Version >= kRdfVersion0110) source->Scrolling = stream.ReadU32() != 0;
        if (Version >= kRdfVersion0123) source->ScrollDirection = stream.ReadU8();

        TRdfSource& added = *source;
        Append(std::move(source));
        // At most kMaxLoadThreads copies are written at once; the oldest is awaited before another
        // starts.
        if (running.size() >= kMaxLoadThreads) finishOldest();
        running.push_back(std::make_unique<TLoadSourceThread>(*this, added, added.FileName, PathOf(added),
                                                              std::move(data)));
        running.back()->Start();
    }
    while (!running.empty()) finishOldest();
    // Raised only after every thread has finished, with the first error. The sources already
    // appended stay listed.
    if (!errors.empty()) throw platform::EStreamError(errors.front());
}
