/*
 * Holds the address book rows in memory behind one mutex and moves them to and from the book file
 * through TCommSignList. Each public method takes mutex_ once. The helpers ending in Locked expect
 * the caller to hold it already, since std::mutex cannot be locked twice by the same thread. Every
 * edit keeps groups_ equal to the distinct trimmed, non-empty groups the rows use. modified_ and
 * stamp_ together tell whether the rows differ from the file version last loaded or saved. Numeric
 * ordering and address lookup go through WholeNumber, so texts that are not whole numbers never
 * take part in an ordering.
 */
#include "signsoft/jobs/address_book.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

#include "platform/core/exception.h"
#include "platform/core/resolved_path.h"

namespace {

// Only spaces and tabs are stripped; " 12\t" gives "12" and an all-blank text gives "".
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// After trimming, one leading '+' is skipped and from_chars must use up the rest: " +42 " gives 42
// and "-7" gives -7, while "", "+", "42a" and values beyond long long give nullopt.
std::optional<long long> WholeNumber(const std::string& text) {
    const std::string s = Trim(text);
    long long value = 0;
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The window's ascending column order: both texts as integers; texts that are not both
// integers compare equal.
bool NumericallyBefore(const std::string& a, const std::string& b) {
    // Requiring both to be numbers means a non-number is never before anything. This is no
    // consistent order over mixed rows, which is why SortRowsByNumber sorts only the numbered
    // rows.
    const auto x = WholeNumber(a), y = WholeNumber(b);
    return x && y && *x < *y;
}

}  // namespace

void SortRowsByNumber(std::vector<TCommSign>& rows, const std::function<std::string(const TCommSign&)>& key,
                      bool descending) {
    // Example: keys "5", "x", "2" give slots 0 and 2 with rows "5" and "2". They are sorted to
    // "2", "5" and written back, so the result is "2", "x", "5".
    std::vector<size_t> slots;
    std::vector<TCommSign> numbered;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!WholeNumber(key(rows[i]))) continue;
        slots.push_back(i);
        numbered.push_back(rows[i]);
    }
    // stable_sort keeps rows with equal numbers in their row order. Descending only swaps the
    // arguments, so ties stay stable in both directions.
    std::stable_sort(numbered.begin(), numbered.end(), [&](const TCommSign& a, const TCommSign& b) {
        return descending ? NumericallyBefore(key(b), key(a)) : NumericallyBefore(key(a), key(b));
    });
    for (size_t k = 0; k < slots.size(); ++k) rows[slots[k]] = numbered[k];
}

// A function-local static, built on the first call; C++ makes that first initialisation
// thread-safe.
TAddressBook& ProgramAddressBook() {
    static TAddressBook book;
    return book;
}

void TAddressBook::LoadFromFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    rows_.clear();
    groups_.clear();
    modified_ = false;
    // Taken before the read: a file replaced meanwhile then counts as changed, never the reverse.
    stamp_ = platform::FileStamp::Of(path);
    // Only a book known to be missing is empty; one whose presence cannot be told is read,
    // so that the read says why it fails.
    std::error_code ec;
    // exists returns false both for a missing file and on error; only false with no error code
    // means the file is known to be missing.
    if (!std::filesystem::exists(path, ec) && !ec) return;
    TCommSignList list;
    list.LoadFromFile(path, true, "");
    for (int i = 0; i < list.Count(); ++i) {
        rows_.push_back(list.Items(i));
        // Groups are added row by row, so groups_ follows the order in which each group first
        // appears.
        AddGroupLocked(list.Items(i).Group);
    }
}

void TAddressBook::SaveToFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    // This reorders rows_ itself, so the book's rows change order too, not just the file.
    SortRowsByNumber(rows_, [](const TCommSign& s) { return s.Para3; }, false);
    TCommSignList list;
    // The Locked form is used because the lock is already held here.
    GetSignsLocked(kAllGroups, list);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // The parent path is empty for a bare file name, which needs no folder.
    if (!folder.empty()) platform::CreateFolders(folder, 0777);
    list.SaveToFile(path);
    // The stamp is taken after the write, so the book's own save does not later count as a change
    // by someone else.
    stamp_ = platform::FileStamp::Of(path);
    modified_ = false;
}

bool TAddressBook::Modified() const {
    std::lock_guard lock(mutex_);
    return modified_;
}

bool TAddressBook::FileChanged(const std::string& path) const {
    // The file is examined before the lock is taken, so the file system query does not hold up
    // other threads.
    const platform::FileStamp now = platform::FileStamp::Of(path);
    std::lock_guard lock(mutex_);
    return !(now == stamp_);
}

int TAddressBook::RowCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

TCommSign TAddressBook::Row(int index) const {
    std::lock_guard lock(mutex_);
    // at throws std::out_of_range for a bad index; a negative index turns into a huge size_t and
    // fails the same way.
    return rows_.at(static_cast<size_t>(index));
}

std::vector<TCommSign> TAddressBook::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

void TAddressBook::AddRow(const TCommSign& sign) {
    std::lock_guard lock(mutex_);
    rows_.push_back(sign);
    AddGroupLocked(sign.Group);
    modified_ = true;
}

void TAddressBook::SetRow(int index, const TCommSign& sign) {
    std::lock_guard lock(mutex_);
    TCommSign& row = rows_.at(static_cast<size_t>(index));
    // The old group is copied because row is a reference and is overwritten below.
    const std::string old = row.Group;
    // A row set to an equal value is no change; once modified_ is set, it stays set.
    modified_ = modified_ || !(row == sign);
    row = sign;
    AddGroupLocked(sign.Group);
    // The group is added before the old one is dropped. When both are the same group, it is found
    // in use and keeps its place.
    DropGroupIfUnusedLocked(old);
}

void TAddressBook::DeleteRow(int index) {
    std::lock_guard lock(mutex_);
    const auto at = rows_.begin() + index;
    if (index < 0 || at >= rows_.end()) throw platform::Exception("No such address book row.");
    const std::string group = at->Group;
    rows_.erase(at);
    // The group is dropped after the erase, so the removed row no longer counts as using it.
    DropGroupIfUnusedLocked(group);
    modified_ = true;
}

void TAddressBook::Clear() {
    std::lock_guard lock(mutex_);
    // Clearing an empty book is not a change.
    modified_ = modified_ || !rows_.empty();
    rows_.clear();
    groups_.clear();
}

void TAddressBook::SetRows(const std::vector<TCommSign>& rows) {
    std::lock_guard lock(mutex_);
    const std::vector<std::string> old = groups_;
    // Rows compare with ==, so the same rows in another order leave modified_ as it was; a
    // different number of rows is never a permutation.
    modified_ = modified_ || !std::is_permutation(rows.begin(), rows.end(), rows_.begin(), rows_.end());
    rows_ = rows;
    for (const TCommSign& row : rows_) AddGroupLocked(row.Group);
    // New groups are appended first, then each old group is tested. Groups that are still used
    // keep their order, and only unused ones go.
    for (const std::string& group : old) DropGroupIfUnusedLocked(group);
}

std::vector<std::string> TAddressBook::Groups() const {
    std::lock_guard lock(mutex_);
    return groups_;
}

void TAddressBook::AddGroupLocked(const std::string& group) {
    // Names are trimmed, so " A " and "A" are the same group.
    const std::string name = Trim(group);
    if (!name.empty() && std::find(groups_.begin(), groups_.end(), name) == groups_.end()) groups_.push_back(name);
}

void TAddressBook::DropGroupIfUnusedLocked(const std::string& group) {
    const std::string name = Trim(group);
    const bool used = std::any_of(rows_.begin(), rows_.end(), [&](const TCommSign& s) { return Trim(s.Group) == name; });
    if (!used) groups_.erase(std::remove(groups_.begin(), groups_.end(), name), groups_.end());
}

void TAddressBook::GetGroups(std::vector<std::string>& list) const {
    std::lock_guard lock(mutex_);
    list.clear();
    if (!rows_.empty()) {
        // The empty entry and kAllGroups are offered only while the book holds rows.
        list.push_back("");
        list.push_back(kAllGroups);
    }
    list.insert(list.end(), groups_.begin(), groups_.end());
}

bool TAddressBook::GroupExists(const std::string& name) const {
    // The empty name is refused here, because GetGroups lists "" whenever the book has rows.
    if (name.empty()) return false;
    std::vector<std::string> groups;
    // GetGroups takes the lock itself, so this method must not hold it.
    GetGroups(groups);
    return std::find(groups.begin(), groups.end(), name) != groups.end();
}

void TAddressBook::GetSigns(const std::string& group, TCommSignList& list) const {
    std::lock_guard lock(mutex_);
    GetSignsLocked(group, list);
}

void TAddressBook::GetSignsLocked(const std::string& group, TCommSignList& list) const {
    list.Clear();
    const bool all = group == kAllGroups;
    std::vector<TCommSign> ordered;
    for (const TCommSign& row : rows_) {
        if (!all && row.Group != group) continue;
        if (row.IsModem()) {
            // After the last modem entry with the same number, so one call serves them all.
            auto last = std::find_if(ordered.rbegin(), ordered.rend(), [&](const TCommSign& s) {
                return s.IsModem() && s.Para3 == row.Para3;
            });
            if (last != ordered.rend()) {
                ordered.insert(last.base(), row);
                continue;
            }
        }
        ordered.push_back(row);
    }
    for (const TCommSign& sign : ordered) list.Add(sign);
}

bool TAddressBook::FindByAddress(int address, TCommSign& sign) const {
    std::lock_guard lock(mutex_);
    for (const TCommSign& row : rows_) {
        // The address is read as WholeNumber does, trimmed and with an optional '+'. The first
        // match wins, and sign is left untouched when nothing matches.
        const auto number = WholeNumber(row.Address);
        if (number && *number == address) {
            sign = row;
            return true;
        }
    }
    return false;
}
