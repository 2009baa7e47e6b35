#pragma once
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/file_descriptor.h"

namespace platform {

// The temporary entries a process makes beside what it writes (a save's temporary file, a
// staged folder), named prefix + its process id + "-" + anything, are removed by the process
// when it is done; one that was killed meanwhile leaves them behind, and the user's next
// process removes those. A live maker is told by a lock it holds on its entry (which ends with
// the process), never by its process id: another PID namespace (a container sharing the
// folder) numbers its processes otherwise. No one who may only read the entry can stop a
// maker's lock or take a remover's.

// Marks the entry just made as name in folder (fd: an open of it, not O_PATH) as live: a
// duplicate of fd that holds the lock for as long as it stays open. Not valid when another
// process is removing the entry as a leftover or has removed it: the caller makes another.
// Where the file system has no locks the entry stays unmarked, and no leftover there is
// removed.
FileDescriptor MarkLive(int fd, int folder, const std::string& name);

// Calls remove(entry, st, name) for each entry of folder named prefix + digits + "-" +
// anything that is a file or a folder of this user (a link is not followed) and that nobody
// holds locked (its live maker, or anyone else: then it stays): entry is an open of it, locked
// while remove runs, so that its maker, had it just made it, makes another. The caller checks
// the rest of what it removes.
void RemoveLeftovers(int folder, const std::string& prefix,
                     const std::function<void(int entry, const struct stat& st, const std::string& name)>& remove);

// The names in folder of prefix + digits + "-" + anything: the entries of makers, whatever
// they are.
std::vector<std::string> NamesOfMakers(int folder, const std::string& prefix);

// A new folder in the temporary folder that only this user may enter, named prefix (a maker's:
// its own part, then its process id and "-") + a random part, marked live for as long as held
// stays open. Raises EStreamError when none can be made.
struct LiveFolder {
    std::string path;     // ending in "/"
    FileDescriptor held;  // an open of it
};
LiveFolder MakeLiveTempFolder(const std::string& prefix);

// Empties and removes the folder name in folder (entry: an open of it, st: its status) when it
// is a folder of this user's that nobody else may enter; anything else stays.
void RemovePrivateFolder(int folder, int entry, const struct stat& st, const std::string& name);

}  // namespace platform
