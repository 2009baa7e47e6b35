#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "configtool/core/language_dialog_view.h"
#include "platform/core/file_lock.h"
#include "configtool/core/tool_folders.h"

namespace platform {
class IniFile;
}

namespace configtool {

// The tool's language mechanism: every visible text can come from a language file, an
// INI file in a "Language" folder with the sections "Setting" (the language's name),
// "Dialog String" ("IDD<dialog>_<control>", "IDD<dialog>_Title",
// "IDD<dialog>_Sheet_Caption_<n>") and "String Table" ("IDS_STRINGTABLE_<id>"). A missing
// key or an empty value keeps the program's own text. Language files are read as UTF-16
// after its byte order mark, as UTF-8 when the whole file is valid UTF-8 (with or without a
// byte order mark), else in the ANSI code page. Safe to use from the
// user-interface thread and the worker thread at once.
class LanguageTexts {
public:
    enum Kind { kDialogString = 1, kStringTable = 3 };

    explicit LanguageTexts(ToolFolders folders);
    ~LanguageTexts();
    LanguageTexts(const LanguageTexts&) = delete;
    LanguageTexts& operator=(const LanguageTexts&) = delete;

    // m_strLanguageFilePath: the selected language file.
    std::string LanguageFilePath() const;

    // The value of key in section "Dialog String" (kind 1) or "String Table" (kind 3) of
    // the language file, at most 999 characters, with the escapes \n, \r and \t turned
    // into their characters; empty when missing.
    std::string ReadLanguageText(int kind, const std::string& key) const;
    // The trimmed text of "IDD<dialogId>_<controlId>"; empty when missing.
    std::string GetDialogItemText(int dialogId, int controlId) const;
    // The trimmed text of "IDS_STRINGTABLE_<id>", else the program's string id, trimmed;
    // empty when neither has it.
    std::string GetStringTableText(int id) const;
    // Gives a dialog window its title, tab captions and the texts of its visible static and
    // button controls from the language file; hidden controls keep their text.
    void ApplyLanguageToDialog(LanguageDialogView& window, int dialogId) const;

    // Chooses the language file of the language name (empty: the one named by
    // "LanguageSetting.ini", default "English") and records the choice there. The
    // program's "Language" folder is searched before the data folder's, each in file-name
    // order; the first file naming the language wins. When none does, the built-in
    // English file is written to the data folder's "Language/Corvalin_eng.ini" and
    // chosen, and the choice becomes "English". A different file already there is not
    // written over: it is renamed first ("Corvalin_eng.kept.ini", ...), and the new path
    // is returned so that the user can be told; empty when nothing was moved. When it
    // cannot be renamed it stays and is chosen as it is. A refused data folder
    // (ToolFolders::DataFolderRefusal) is neither searched nor written: the path then names
    // the built-in file there, and the program's own texts show.
    std::string SelectLanguageFile(std::string name);

    struct LanguageList {
        std::vector<std::string> names;  // every installed language once, in search order
        int selected = -1;               // the first that starts with the recorded choice
    };
    // What the language combo box lists.
    LanguageList FillLanguageCombo() const;

    // Writes the built-in English file to path (created or replaced whole): 1, or 0 when
    // it could not be written.
    static int WriteDefaultLanguageFile(const std::string& path);

    // The first id in first..last whose "IDS_STRINGTABLE_<id>" value (as stored: at most
    // 1,023 characters, escapes kept) equals text; 0 when none does. Used to show a text
    // of the string table again after the language changed.
    int FindStringTableId(const std::string& text, int first, int last) const;

    // The "Language" name of the selected language file (at most 99 characters).
    std::string CurrentLanguageName() const;

private:
    std::string ReadRaw(const char* section, const std::string& key, size_t maxUnits) const;
    // Whether the selected file's texts are UTF-8, looked at again when the file changed.
    // The caller holds mutex_.
    bool FileIsUtf8() const;
    // The language files of the program's folder, then of the data folder while it is used.
    std::vector<std::string> LanguageFiles() const;
    // The language of "LanguageSetting.ini", default "English" (also while the data folder is
    // refused).
    std::string RecordedChoice() const;

    const ToolFolders folders_;
    mutable std::mutex mutex_;
    std::string path_;
    std::unique_ptr<platform::IniFile> file_;
    // Whether the selected file is UTF-8, as of the file's version in stamp_.
    mutable platform::FileStamp stamp_;
    mutable bool utf8_ = true;
};

// Turns the two-character escapes \n, \r and \t into newline, carriage return and tab.
std::string ConvertLanguageEscapes(std::string text);

// A text of one of the tool's INI files in UTF-8: the bytes as they are when they are
// valid UTF-8, else converted from the ANSI code page.
std::string DecodeIniText(const std::string& bytes);

}  // namespace configtool
