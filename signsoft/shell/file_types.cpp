#include "signsoft/shell/file_types.h"

#include "platform/core/exception.h"
#include "platform/core/registry.h"

namespace {

using platform::RegRoot;
using platform::Registry;

const std::string kClasses = "\\Software\\Classes\\";

// Sets the key's default value (the value with the empty name); why it could not, naming the
// store's file, or empty.
std::string WriteDefault(Registry& registry, const std::string& key, const std::string& value, bool onlyWhenEmpty) {
    try {
        registry.OpenKeyForWriting(key);
        if (onlyWhenEmpty && registry.ValueExists("") && !registry.ReadString("").empty()) return {};
        registry.WriteString("", value);
    } catch (const platform::Exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

std::string RegisterFileTypes(const std::string& programPath) {
    const std::string command = "\"" + programPath + "\" \"%1\"";
    // One object for all: once it finds the store in use by another program, the writes
    // after fail at once instead of each waiting for the lock in turn.
    Registry registry(RegRoot::LocalMachine);
    std::string first;
    const auto write = [&](const std::string& key, const std::string& value, bool onlyWhenEmpty) {
        const std::string why = WriteDefault(registry, key, value, onlyWhenEmpty);
        if (first.empty()) first = why;
    };
    for (const TFileType& type : kFileTypes) {
        write(kClasses + type.extension, type.progId, true);
        write(kClasses + type.progId + "\\shell\\open\\command", command, false);
        write(kClasses + type.progId + "\\DefaultIcon", programPath + "," + std::to_string(type.icon), false);
    }
    return first;
}

void UnregisterFileTypes() {
    Registry registry(RegRoot::LocalMachine);  // one for all, as above
    for (const TFileType& type : kFileTypes) {
        try {
            if (registry.OpenKeyReadOnly(kClasses + type.extension) && registry.ValueExists("") &&
                registry.ReadString("") == type.progId) {
                registry.CloseKey();
                registry.DeleteKey(kClasses + type.extension);
            }
        } catch (const platform::Exception&) {
        }
        try {
            registry.DeleteKey(kClasses + type.progId);
        } catch (const platform::Exception&) {
        }
    }
}
