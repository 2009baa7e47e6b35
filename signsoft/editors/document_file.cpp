/*
 * Records the identity, size and write time of the file a document was last loaded from or saved
 * to, and checks them again before the next save. Save runs ConfirmSave, then the caller's writer,
 * then Remember. The recorded state is therefore refreshed only after a write that did not throw.
 * A failed write is reported with the path added to the message when the error text lacks it.
 */
#include "signsoft/editors/document_file.h"

#include <sys/stat.h>

#include "platform/core/paths.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/editors/main_form_hooks.h"

void TDocumentFile::Remember(const std::string& path) {
    path_ = path;
    // known_ is false when stat fails, as for a path that does not exist yet; ChangedOnDisk then
    // reports no change.
    known_ = Read(path, state_);
}

bool TDocumentFile::Read(const std::string& path, TState& state) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    // Seconds and nanoseconds are folded into one count, so 5 s and 250 ns give 5000000250.
    state.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

bool TDocumentFile::ChangedOnDisk(const std::string& path) const {
    if (!known_) return false;
    // The name, not the file: a file put in the remembered one's place is a change to it.
    if (path != path_ && !platform::SameFile(path, path_)) return false;
    TState now;
    if (!Read(path, now)) return false;
    // TState's defaulted == compares device, inode, size and time, so a difference in any one of
    // them counts as a change.
    return !(now == state_);
}

bool TDocumentFile::ConfirmSave(QWidget* parent, const std::string& path) const {
    if (!ChangedOnDisk(path)) return true;
    // No is the default button, so pressing Enter keeps the file the other program wrote.
    return platform::MessageBox(parent,
                                path +
                                    " has been changed by another window or program since it was opened or saved "
                                    "here.\n\nDo you want to replace it with this version?",
                                "Save", platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2) ==
           platform::IDYES;
}

bool TDocumentFile::Save(QWidget* parent, const std::string& path,
                         const std::function<void(const std::string&)>& write) {
    if (!ConfirmSave(parent, path)) return false;
    try {
        write(path);
    } catch (const std::exception& error) {
        ShowSaveError(parent, path, error);
        return false;
    }
    // Remember stats the path just written, so the next save compares against the state this save
    // left.
    Remember(path);
    return true;
}

void ShowSaveError(QWidget* parent, const std::string& path, const std::exception& error) {
    std::string text = error.what();
    // The file writers name the file; the others (a format the picture cannot take) do not.
    if (text.find(path) == std::string::npos) text = "Cannot save \"" + path + "\". " + text;
    platform::MessageBox(parent, text, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

bool SaveAsTargetFree(QWidget* parent, const TMainFormHooks& main, platform::HWND self, const std::string& path) {
    if (!main.FileOpenInAnotherWindow(path, self)) return true;
    platform::MessageBox(parent,
                         "\"" + path + "\" is open in another window. Save it from that window, or choose another name.",
                         "Save As", platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}
