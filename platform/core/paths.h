#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Folders end with "/".

// The folder of the running program (of /proc/self/exe).
std::string ProgramFolder();
// Where the installation's own files lie (settings file, fonts, helper programs):
// LEDSUITE_INSTALL_DIR when set to an absolute folder, else the program's folder.
std::string InstallFolder();
// Per-user data: LEDSUITE_DATA_DIR, else $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataFolder();
// Per-user settings: $XDG_CONFIG_HOME, else ~/.config.
std::string UserConfigFolder();
// The desktop's per-user data, where file managers look for file types, applications and
// icons: $XDG_DATA_HOME, else ~/.local/share.
std::string XdgDataHome();
// The folders the desktop searches after the per-user ones: $XDG_DATA_DIRS, else
// /usr/local/share/ and /usr/share/; $XDG_CONFIG_DIRS, else /etc/xdg/. Relative entries
// are passed over.
std::vector<std::string> XdgDataDirs();
std::vector<std::string> XdgConfigDirs();
// $TMPDIR, else /tmp.
std::string TempFolder();
// The per-user folders of the locks and channels between running programs on this machine,
// which every process of the user finds alike whatever its environment (a desktop, ssh, su,
// cron: XDG_RUNTIME_DIR, HOME and TMPDIR play no part), unless it has a /tmp of its own (a
// service's private /tmp, a sandbox): in /tmp (LEDSUITE_RUNTIME_ROOT for
// tests), "ledsuite-<uid>", and, where that name was someone else's when the user had none,
// "ledsuite-<uid>-" and six random letters, so that no one can take the user's name first.
// Each is a folder of this user, never a link, with mode 0700 (made so again where it was
// changed). One is made when the user has none; a name another user took is passed over,
// nothing in it is touched. Usually there is one: a lock is taken in each (UserLock), so that
// processes that looked at different moments still meet. Raises EStreamError when /tmp is no
// folder that keeps others from removing the user's entries (owned by root or the user, sticky
// where others may write), or no folder can be made there.
std::vector<std::string> UserRuntimeFolders();

// Creates a new empty file named prefix + a unique part + suffix in folder (the temporary
// folder when empty) and returns its path. The name is chosen and created in one step
// (mkstemps), so no other process can slip in between and no existing file is reused.
// Raises EStreamError when no file can be created.
std::string CreateExclusiveTempFile(const std::string& prefix, const std::string& suffix = "",
                                    const std::string& folder = "");
// Creates a new folder only the user can enter (mkdtemp) and returns its path with "/".
// Raises EStreamError when it cannot.
std::string CreatePrivateTempFolder(const std::string& prefix);

// The extension of the path's last part, from its last dot on, with A-Z made a-z; "" when
// that part has no dot. A name that is all extension (".sys") has one.
std::string LowerCaseExtension(const std::string& path);

// True for an existing path that is not a folder.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its missing parents as CreateFolders does (by descriptors, under
// ResolvedPath's trust rule); true when the folder exists afterwards. A caller that needs to
// say why it is refused uses CreateFolders.
[[nodiscard]] bool ForceDirectories(const std::string& path);
// Removes the name path (a link itself, not what it leads to) from its folder, reached as
// OpenFolderEntry reaches it; true when nothing of that name is left.
bool RemoveFile(const std::string& path);
// The names in the open folder (any descriptor of it, O_PATH too) but "." and "..": 0, or the
// errno of the listing.
int FolderNames(int folder, std::vector<std::string>& names);

// True when both paths lead to one file: the same file on disk (through links, relative
// parts or other names of it) or, for a path that names nothing, the same absolute path
// once its links and "." and ".." parts are resolved. Letter case counts.
bool SameFile(const std::string& a, const std::string& b);

// A file kept aside takes the first free one of the names name(1), name(2), ... name(999).
// FirstFreeName: the first of them that names nothing (a dangling link counts as taken);
// empty when none is free.
std::string FirstFreeName(const std::function<std::string(int)>& name);
// Renames from to the first free name in one step that never replaces a file (a name taken
// meanwhile is passed over) and returns it. The names lie beside from: only their last part
// is used, in from's folder, which is reached once by descriptors (OpenFolderEntry). Raises
// EStreamError naming the file and why when it cannot be renamed.
std::string RenameToFreeName(const std::string& from, const std::function<std::string(int)>& name);

}  // namespace platform
