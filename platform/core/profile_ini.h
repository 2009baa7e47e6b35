#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/file_lock.h"

namespace platform {

// A private-profile INI file: "[section]" lines and "key=value" lines, looked up with
// sections and keys compared case-insensitively. Texts are the file's bytes (ANSI code page)
// as stored; values come back trimmed, without one pair of surrounding quotes. A file saved in
// UTF-16LE with its byte order mark, as the Windows profile functions read it, reads and
// writes as UTF-8 texts; a UTF-8 byte order mark is kept and is no part of the first line.
//
// Every write locks the file itself (FileLock), re-reads it, changes the one line it needs and
// replaces the file through a temporary file and a rename: other lines and comments stay as
// they were, a second writer's values are kept, a crash leaves the old file whole and no lock
// file is left beside it.
// Writers return false, never throw, when the file could not be read or written.
// One object is meant for one thread at a time.
class IniFile {
public:
    explicit IniFile(std::string path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& Path() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The leading decimal number of the value (optional sign); defaultValue when the key is
    // missing or its value does not start with a number.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);

    // Key names of a section in file order; section names in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;
    std::vector<std::string> ReadSections() const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    bool EraseSection(const std::string& section);
    bool DeleteKey(const std::string& section, const std::string& key);

    // Groups many writes into one locked read-modify-replace of the file (a writer of a
    // thousand keys would otherwise replace the file a thousand times). Between the two calls
    // writes change the copy in memory; EndUpdate stores it and tells whether that worked.
    // BeginUpdate returns false when the file cannot be locked or read (LastError says why: a
    // refused path, a file in use, a failed read); the writes that follow then return false
    // too. The lock is held until EndUpdate: meanwhile write the file only
    // through this object (another object's write would wait for the lock and fail).
    bool BeginUpdate();
    bool EndUpdate();
    // Why the last write (or BeginUpdate) that returned false failed, naming the file
    // ("Cannot write file "path". It is in use by another program."); empty for a text that
    // no line can hold (a line break in a value, say).
    const std::string& LastError() const { return lastError_; }

    // While a read batch of this object lives, its reads take the file as the first of them
    // read it, instead of looking before every read whether the file changed: a reader of a
    // thousand keys reads the file once and sees one version of it throughout. A write of
    // this object reads the file again, and the reads after it see what it stored. Outside a
    // batch every read sees the file as it is at that moment. Batches nest.
    class ReadBatch {
    public:
        explicit ReadBatch(const IniFile& file);
        ~ReadBatch();
        ReadBatch(const ReadBatch&) = delete;
        ReadBatch& operator=(const ReadBatch&) = delete;

    private:
        const IniFile& file_;
    };

    struct Document;

private:
    const Document& Current() const;
    template <typename Change>
    bool Modify(Change change);

    std::string path_;
    mutable std::unique_ptr<Document> cache_;
    mutable FileStamp cacheStamp_;
    mutable int readDepth_ = 0;
    mutable bool readChecked_ = false;  // the batch has looked at the file
    std::unique_ptr<FileLock> updateLock_;
    std::unique_ptr<Document> updateDoc_;
    bool updateFailed_ = false;
    std::string lastError_;
    bool updateChanged_ = false;
    int updateDepth_ = 0;
};

}  // namespace platform
