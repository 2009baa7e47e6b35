#pragma once
#include <string>
#include <vector>

// The document types (file_types.h) in the form the Linux desktop reads (freedesktop.org):
// a shared-mime-info package that names ".qvt" and ".rdf" files, a desktop entry that opens
// such a file with the program, and the program's icons for the types in the hicolor theme,
// all under one data folder. For a user that is $XDG_DATA_HOME, where registering also
// makes the program the default application of each type that has none yet
// ($XDG_CONFIG_HOME/mimeapps.list) and refreshes the MIME and desktop databases; an
// installation writes only the files, into its share folder.
//
// Nothing here throws or shows anything: a file that cannot be written is passed over and
// the first refusal is given back, so that the caller can tell the user once. The database
// programs are handed only a folder the files were written into or removed from here, as the
// writer reached it.
class TDesktopFileTypes {
public:
    static constexpr const char* kDesktopEntryName = "kvtsoft.desktop";
    static constexpr const char* kMimePackageName = "kvtsoft.xml";
    static constexpr const char* kProgramIconName = "kvtsoft";
    static constexpr int kIconSizes[] = {16, 32, 48, 64, 128};

    // dataFolder: where the files go; configFolder: where mimeapps.list is kept (empty for
    // an installation, which sets no defaults).
    TDesktopFileTypes(std::string dataFolder, std::string configFolder);
    // $XDG_DATA_HOME and $XDG_CONFIG_HOME.
    static TDesktopFileTypes ForUser();

    // The files, the defaults no other program holds, and the refreshed databases. Gives why
    // a file or a folder could not be written (the first refusal, naming it); empty when all
    // were.
    [[nodiscard]] std::string Register(const std::string& programPath) const;
    // Removes the files and each default that still names this program's entry, then
    // refreshes the databases.
    void Unregister() const;

    // Writes the MIME package, the desktop entry (Exec: programPath) and the icons; returns
    // the paths written. refusal (when given) receives why the first file that was not
    // written was not, naming it; empty when every file was written.
    std::vector<std::string> WriteFiles(const std::string& programPath, std::string* refusal = nullptr) const;
    // Removes the files; returns the paths of those that are gone (removed, or missing).
    std::vector<std::string> RemoveFiles() const;

    // Rebuilds the MIME and the desktop database of the data folder, where their programs
    // (update-mime-database, update-desktop-database) are installed, each only when its file
    // (the MIME package, the desktop entry) is among changed, the files just written or
    // removed: the program is handed the database's folder as the writer reached it (its
    // links resolved under the writer's rule), never a path the writer refused.
    void RefreshDatabases(const std::vector<std::string>& changed) const;

    std::string MimePackagePath() const;
    std::string DesktopEntryPath() const;
    // Every icon file, each size of each icon.
    std::vector<std::string> IconPaths() const;

    // The file texts.
    static std::string MimePackageText();
    // Empty when the path cannot stand in a desktop entry (not UTF-8, or a control character).
    static std::string DesktopEntryText(const std::string& programPath);

    // The desktop entry that is the default application of the type, as the desktop looks it
    // up: the first entry in the mimeapps.list files, user's settings first; empty when none
    // names one.
    std::string DefaultApplication(const std::string& mimeType) const;

private:
    std::vector<std::string> MimeAppsLists() const;
    // Why the defaults could not be stored; empty when they were (or nothing changed).
    std::string SetDefaults() const;
    void RemoveDefaults() const;

    std::string data_;
    std::string config_;
};
