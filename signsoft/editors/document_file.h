#pragma once
#include <sys/types.h>

#include <exception>
#include <functional>
#include <string>

#include "platform/ui/win_types.h"

class QWidget;
class TMainFormHooks;

// The file a document window last read or saved, as it was on disk then. A save over it can
// so tell whether another window or program has changed it since, and ask before its work is
// lost under this window's.
class TDocumentFile {
public:
    // After a load or a save: the file at path, as it is now.
    void Remember(const std::string& path);
    // True when path names the remembered file and that file is no longer as it was (another
    // size, write time or file). A file gone since counts as unchanged: nothing is lost.
    bool ChangedOnDisk(const std::string& path) const;
    // True to go on with a save to path: the file did not change since, or the user answers
    // Yes to replacing it.
    bool ConfirmSave(QWidget* parent, const std::string& path) const;
    // Saves with write(path) once ConfirmSave allows it, then remembers the file. A write that
    // throws is told to the user (ShowSaveError); false when nothing was saved.
    bool Save(QWidget* parent, const std::string& path, const std::function<void(const std::string&)>& write);

private:
    struct TState {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0;  // nanoseconds
        bool operator==(const TState&) const = default;
    };
    static bool Read(const std::string& path, TState& state);

    std::string path_;
    bool known_ = false;
    TState state_;
};

// Tells the user that the document could not be saved to path: the file and the reason.
void ShowSaveError(QWidget* parent, const std::string& path, const std::exception& error);

// False, having told the user why, when a Save As to path would put a second window on a file
// that another document window (other than self) holds.
bool SaveAsTargetFree(QWidget* parent, const TMainFormHooks& main, platform::HWND self, const std::string& path);
