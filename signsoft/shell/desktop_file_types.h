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
// Nothing here throws or shows anything: a file that cannot be written is passed over.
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

    // The files, the defaults no other program holds, and the refreshed databases.
    void Register(const std::string& programPath) const;
    // Removes the files and each default that still names this program's entry, then
    // refreshes the databases.
    void Unregister() const;

    // Writes the MIME package, the desktop entry (Exec: programPath) and the icons; returns
    // the paths written.
    std::vector<std::string> WriteFiles(const std::string& programPath) const;
    void RemoveFiles() const;

    // Rebuilds the MIME and desktop databases of the data folder, where their programs
    // (update-mime-database, update-desktop-database) are installed.
    void RefreshDatabases() const;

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
    void SetDefaults() const;
    void RemoveDefaults() const;

    std::string data_;
    std::string config_;
};
