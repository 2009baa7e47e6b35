#include "signsoft/schedule/rdf_sources.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <filesystem>

#include "platform/core/file_time.h"
#include "platform/core/paths.h"
#include "signsoft/base/stream_strings.h"

namespace fs = std::filesystem;
using platform::Stream;

namespace {

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsMessageName(const std::string& name) {
    return name.size() >= 4 && SameText(name.substr(name.size() - 4), ".qvt");
}

bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

void CopyFileOver(const std::string& from, const std::string& to) {
    platform::WriteFileAtomically(to, platform::ReadFileBytes(from));
}

// True when the file's bytes differ from data; a file that cannot be read counts as equal,
// so an unreadable original never stops a schedule from loading.
bool DiffersFrom(const std::string& path, const std::vector<uint8_t>& data) {
    try {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec) return false;
        if (size != data.size()) return true;
        platform::FileStream file(path, platform::FileMode::OpenRead);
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

TLoadSourceThread::~TLoadSourceThread() { WaitFor(); }

void TLoadSourceThread::Start() { thread_ = std::thread([this] { Execute(); }); }

void TLoadSourceThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TLoadSourceThread::Execute() {
    try {
        const bool changed = IsRegularFile(sourcePath_) && DiffersFrom(sourcePath_, data_);
        platform::WriteFileAtomically(workingPath_, data_);
        if (changed) {
            // One unit older than the original, so that a refresh takes the original.
            const auto t = fs::last_write_time(sourcePath_);
            fs::last_write_time(workingPath_, t - std::chrono::nanoseconds(100));
            owner_.modified_ = true;
        }
    } catch (const std::exception& e) {
        error_ = e.what();
        if (error_.empty()) error_ = "Cannot write " + workingPath_;
    }
    data_.clear();
    data_.shrink_to_fit();
    source_.Loaded = true;
}

// ---------------------------------------------------------------------------------------

TRdfSources::TRdfSources() {
    folder_ = platform::CreatePrivateTempFolder("RdfSources");
    if (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

TRdfSources::~TRdfSources() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

size_t TRdfSources::Count() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

TRdfSource* TRdfSources::GetSource(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < items_.size() ? items_[index].get() : nullptr;
}

std::string TRdfSources::PathOf(const TRdfSource& source) const { return folder_ + "/" + source.WorkingName; }

std::string TRdfSources::GetWorkingPath(size_t index) const {
    std::lock_guard lock(mutex_);
    return index < items_.size() ? PathOf(*items_[index]) : std::string();
}

std::string TRdfSources::UniqueWorkingName(const std::string& fileName) const {
    const std::string plain = RdfPlainFileName(fileName);
    const size_t dot = plain.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? plain : plain.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : plain.substr(dot);
    std::string candidate = plain;
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(items_.begin(), items_.end(),
                                       [&](const auto& s) { return SameText(s->WorkingName, candidate); });
        if (!taken) return candidate;
        candidate = stem + "-" + std::to_string(n) + ext;
    }
}

int TRdfSources::FindLocked(const std::string& name, bool scrolling, bool checkScrolling, bool checkDirection,
                            uint8_t direction) const {
    const bool message = IsMessageName(name);
    const bool wanted = message && scrolling;
    for (size_t i = 0; i < items_.size(); ++i) {
        const TRdfSource& s = *items_[i];
        if (!SameText(s.FileName, name)) continue;
        if (checkScrolling && (message && s.Scrolling) != wanted) continue;
        if (checkDirection && wanted && s.ScrollDirection != direction) continue;
        return static_cast<int>(i);
    }
    return -1;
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

int TRdfSources::Add(const std::string& name, bool scrolling, uint8_t direction, bool checkDirection,
                     bool importing) {
    std::lock_guard lock(mutex_);
    const int match = FindLocked(name, scrolling, true, checkDirection, direction);
    if (match >= 0) return match;
    auto source = std::make_unique<TRdfSource>();
    source->FileName = name;
    source->Scrolling = scrolling;
    source->ScrollDirection = direction;
    source->Loaded = true;
    const int sameFile = importing ? -1 : FindLocked(name, false, false, false, 0);
    if (sameFile >= 0) {
        // The same document in another role shares its working copy.
        source->WorkingName = items_[static_cast<size_t>(sameFile)]->WorkingName;
    } else {
        if (!IsRegularFile(name)) return -1;
        source->WorkingName = UniqueWorkingName(name);
        CopyFileOver(name, PathOf(*source));
    }
    items_.push_back(std::move(source));
    return static_cast<int>(items_.size() - 1);
}

std::string TRdfSources::ImportFile(const std::string& name, bool scrolling) {
    std::lock_guard lock(mutex_);
    const int index = Add(name, scrolling, 0, false, true);
    return index < 0 ? std::string() : PathOf(*items_[static_cast<size_t>(index)]);
}

std::string TRdfSources::ImportMessage(const std::string& name, bool scrolling, uint8_t direction) {
    std::lock_guard lock(mutex_);
    const int index = Add(name, scrolling, direction, true, true);
    return index < 0 ? std::string() : PathOf(*items_[static_cast<size_t>(index)]);
}

int TRdfSources::AddFile(const std::string& name, bool scrolling) { return Add(name, scrolling, 0, false, false); }

int TRdfSources::AddMessage(const std::string& name, bool scrolling, uint8_t direction) {
    return Add(name, scrolling, direction, true, false);
}

std::string TRdfSources::GetMessagePath(const std::string& name, bool scrolling, uint8_t direction) const {
    std::lock_guard lock(mutex_);
    const int index = FindLocked(name, scrolling, true, true, direction);
    return index < 0 ? std::string() : PathOf(*items_[static_cast<size_t>(index)]);
}

void TRdfSources::Delete(size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= items_.size()) return;
    const std::string working = items_[index]->WorkingName;
    items_.erase(items_.begin() + static_cast<long>(index));
    const bool shared = std::any_of(items_.begin(), items_.end(),
                                    [&](const auto& s) { return s->WorkingName == working; });
    if (!shared) {
        std::error_code ec;
        fs::remove(folder_ + "/" + working, ec);
    }
}

void TRdfSources::Clear() {
    std::lock_guard lock(mutex_);
    for (const auto& s : items_) {
        std::error_code ec;
        fs::remove(PathOf(*s), ec);
    }
    items_.clear();
}

bool TRdfSources::RefreshChanged() {
    std::lock_guard lock(mutex_);
    bool any = false;
    for (const auto& s : items_) {
        const std::string working = PathOf(*s);
        if (platform::CompareFileWriteTimes(s->FileName, working) <= 0) continue;
        try {
            CopyFileOver(s->FileName, working);
        } catch (const std::exception&) {
            continue;  // the original went away meanwhile; keep the working copy
        }
        s->Sent = false;
        any = true;
    }
    return any;
}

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
    Clear();
    const uint32_t count = stream.ReadU32();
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
        source->WorkingName = UniqueWorkingName(source->FileName);
        const uint32_t size = stream.ReadU32();
        stream.RequireRemaining(size);
        std::vector<uint8_t> data = stream.ReadBytes(size);
        if (Version >= kRdfVersion0110) source->Scrolling = stream.ReadU32() != 0;
        if (Version >= kRdfVersion0123) source->ScrollDirection = stream.ReadU8();

        TRdfSource& added = *source;
        items_.push_back(std::move(source));
        if (running.size() >= kMaxLoadThreads) finishOldest();
        running.push_back(std::make_unique<TLoadSourceThread>(*this, added, added.FileName, PathOf(added),
                                                              std::move(data)));
        running.back()->Start();
    }
    while (!running.empty()) finishOldest();
    if (!errors.empty()) throw platform::EStreamError(errors.front());
}
