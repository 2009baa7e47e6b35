#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/file_lock.h"

namespace platform {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };
enum class RegDataType { Unknown, String, Integer, Binary };

class RegistryStore;

// The settings store: a tree of keys ("Software\qvsoft\Kvt2006 Lumenhall\Config") holding
// named integer, string and binary values, one tree per root. Each root is a readable text
// file under $XDG_CONFIG_HOME/ledsuite/registry/ (LEDSUITE_REGISTRY_DIR names another folder).
// Key and value names compare case-insensitively.
//
// Every change locks the root's file, re-reads it, applies the change and replaces the file
// through a temporary file and a rename, so two programs keep each other's values and a crash
// leaves the old file whole. Reads see what other processes wrote.
//
// Reading a missing value or one of another type, and a write that cannot be stored, raise
// platform::Exception. One object is meant for one thread at a time.
class Registry {
public:
    explicit Registry(RegRoot root = RegRoot::CurrentUser);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    RegRoot Root() const { return root_; }
    // The open key's path from the root, without a leading "\"; empty when none is open.
    const std::string& CurrentPath() const { return currentPath_; }
    bool HasCurrentKey() const { return hasCurrentKey_; }

    // A key starting with "\" is taken from the root, else from the open key (from the root
    // when none is open). With canCreate the key and its parents are created when missing.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }
    // Opens the key as OpenKey with creation does, for a caller that tells the user when it
    // cannot: raises platform::Exception with the reason (a settings file that is damaged or
    // cannot be read or written is named in it).
    void OpenKeyForWriting(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key) const;
    bool ValueExists(const std::string& name) const;
    RegDataType GetDataType(const std::string& name) const;

    int32_t ReadInteger(const std::string& name) const;
    std::string ReadString(const std::string& name) const;
    std::vector<uint8_t> ReadBinaryData(const std::string& name) const;
    // An integer, non-zero being true.
    bool ReadBool(const std::string& name) const { return ReadInteger(name) != 0; }
    // An 8-byte little-endian double stored as binary data (also for dates: days since 1899-12-30).
    double ReadFloat(const std::string& name) const;
    double ReadDateTime(const std::string& name) const { return ReadFloat(name); }

    // Each write changes the root's file under its lock (FileLock). Once a write found the
    // file in use by another program for the whole wait, the later writes and creations of
    // this object fail at once with that error, so that a caller writing many values (each
    // failure caught) waits once in all; a new object tries again.
    void WriteInteger(const std::string& name, int32_t value);
    void WriteString(const std::string& name, const std::string& value);
    void WriteBinaryData(const std::string& name, const std::vector<uint8_t>& bytes);
    void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    void WriteFloat(const std::string& name, double value);
    void WriteDateTime(const std::string& name, double value) { WriteFloat(name, value); }

    bool DeleteValue(const std::string& name);
    // Deletes the key with everything below it.
    bool DeleteKey(const std::string& key);
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;
    bool HasSubKeys() const { return !GetKeyNames().empty(); }

    // Why the root's file cannot be taken whole (damaged, or unreadable), naming the file;
    // empty when it can. While it is set, reads see what could be understood of the file and
    // every write is refused, so that the file is never written over.
    std::string FileProblem() const;

    // The file that holds a root, for the given environment.
    static std::string FilePath(RegRoot root);

private:
    const RegistryStore& Current() const;
    // The path from the root that key names; false when it cannot name a key.
    bool Resolve(const std::string& key, std::string& path) const;
    // Makes the key at path (from the root) the open one; false when it does not exist.
    bool Select(const std::string& path);
    // Applies change to the file under its lock; raises failure followed by the reason when
    // the file cannot be read whole or written.
    template <typename Change>
    void Modify(const std::string& failure, Change change);

    RegRoot root_;
    std::string filePath_;
    std::string currentPath_;
    bool hasCurrentKey_ = false;
    mutable std::unique_ptr<RegistryStore> cache_;
    mutable FileStamp cacheStamp_;
    std::string inUse_;  // why the file was in use, once a write found it so
};

}  // namespace platform
