#pragma once
#include <string>

// The document types the program opens, as the system's file-type classes know them:
// ".qvt" as "QV.RichText" and ".rdf" as "QV.RunningDescript", under the local-machine
// root's "\Software\Classes" of the registry store. The desktop's form of the same types
// is in desktop_file_types.h.

struct TFileType {
    const char* extension;
    const char* progId;
    int icon;  // the program's icon number (ProgramIconImage)
    const char* mimeType;
    const char* description;  // as the open and save dialogs name the files
};
inline constexpr TFileType kFileTypes[] = {
    {".qvt", "QV.RichText", 1, "application/x-qv-richtext", "QV Rich Text"},
    {".rdf", "QV.RunningDescript", 2, "application/x-qv-runningdescript", "Script"},
};

// Writes the two extension keys (only while their default value is empty, so another
// program's type is kept), the open commands and the icons, for the program at programPath.
// A key that cannot be opened or created is skipped, and the next is still tried. Gives why
// the first key that could not be written was not (naming the store's file); empty when all
// were.
[[nodiscard]] std::string RegisterFileTypes(const std::string& programPath);
// Removes each extension key that still names this program's type, and the two type
// keys with everything below them.
void UnregisterFileTypes();
