#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/file_lock.h"
#include "signsoft/comm/comm_sign.h"

// The program's in-memory address book: the rows of the address book window, one sign
// each, with the list of groups, loaded from and saved to "AddressBook.dat". The window is
// its view; jobs read it from their worker threads, so every member is guarded by a mutex.
// The book knows which version of the file it holds and whether its rows were changed
// since, so that a file replaced on disk is read again, not written over.
class TAddressBook {
public:
    // Replaces the rows by the book file's entries in file order and the groups by their
    // distinct non-empty groups. A missing file gives an empty book; a file that cannot be
    // read (nor told missing: a folder on the way that cannot be searched) leaves the book
    // empty and raises platform::EStreamError, one that was read but is malformed
    // EDamagedAddressBook. Either way the book then holds that version of the file,
    // unchanged.
    void LoadFromFile(const std::string& path);
    // Sorts the rows by Para3 (ascending, as the window's column sort compares) and writes
    // them, modem entries kept together by phone number, through a temporary file. The book
    // then holds the version written, unchanged.
    void SaveToFile(const std::string& path);
    // True when rows were added, changed or deleted since the book was loaded or saved.
    bool Modified() const;
    // True when the file at path is no longer the version the book was loaded from or saved
    // to (replaced, changed, made or removed since).
    bool FileChanged(const std::string& path) const;

    int RowCount() const;
    TCommSign Row(int index) const;
    std::vector<TCommSign> Rows() const;
    // The window's edits. Each keeps the group list as the window does: a new group is
    // appended, a group no row uses any more is removed.
    void AddRow(const TCommSign& sign);
    void SetRow(int index, const TCommSign& sign);
    void DeleteRow(int index);
    void Clear();
    // Replaces the rows (the window's sorted order); groups no row uses are dropped, new
    // ones appended. The same rows in another order are no change of the book.
    void SetRows(const std::vector<TCommSign>& rows);
    // The distinct non-empty groups, in the order they appeared.
    std::vector<std::string> Groups() const;

    // The target-group choices: when the book holds any row, an empty entry and "All"
    // first, then the groups.
    void GetGroups(std::vector<std::string>& list) const;
    // True for a non-empty name among GetGroups.
    bool GroupExists(const std::string& name) const;
    // The entries of group (every entry for "All"), in row order except that a modem entry
    // goes right after the last modem entry already listed with its phone number.
    void GetSigns(const std::string& group, TCommSignList& list) const;
    // The first row whose address text is the number address (rows whose address is not
    // a number are skipped).
    bool FindByAddress(int address, TCommSign& sign) const;

private:
    void AddGroupLocked(const std::string& group);
    void DropGroupIfUnusedLocked(const std::string& group);
    void GetSignsLocked(const std::string& group, TCommSignList& list) const;

    mutable std::mutex mutex_;
    std::vector<TCommSign> rows_;
    std::vector<std::string> groups_;
    platform::FileStamp stamp_;  // the file version the rows came from or went to
    bool modified_ = false;
};

// Sorts rows by the whole number of the text key picks, ascending or descending. A text
// that is no number ranks equal to every other, so such rows keep their places and only
// the numbered rows are ordered among their own places.
void SortRowsByNumber(std::vector<TCommSign>& rows, const std::function<std::string(const TCommSign&)>& key,
                      bool descending);

// The address book of the running program (the address book window's rows).
TAddressBook& ProgramAddressBook();
