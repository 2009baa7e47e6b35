#include "configtool/core/language_texts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "configtool/core/builtin_language.h"
#include "configtool/core/tool_strings.h"
#include "configtool/core/tool_text.h"
#include "platform/core/exception.h"
#include "platform/core/file_lock.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/stream.h"
#include "platform/core/text.h"

namespace configtool {

namespace {

constexpr char kSettingSection[] = "Setting";
constexpr char kLanguageKey[] = "Language";
constexpr char kDialogSection[] = "Dialog String";
constexpr char kStringSection[] = "String Table";
constexpr char kDefaultLanguage[] = "English";
constexpr char kBuiltInFileName[] = "Corvalin_eng.ini";

// Text buffers of the lookups, in characters, without the terminating NUL.
constexpr size_t kTextUnits = 999;
constexpr size_t kCompareUnits = 1023;
constexpr size_t kNameUnits = 99;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Whether the texts of the file come out of IniFile in UTF-8: a UTF-16 file (with its byte
// order mark) does, as does a file that is valid UTF-8 throughout.
bool WholeFileIsUtf8(const std::string& path) {
    std::string bytes;
    return platform::ReadWholeFile(path, bytes) == 0 && (bytes.starts_with("\xFF\xFE") || IsValidUtf8(bytes));
}

// A value of a file in UTF-8 (utf8: as the whole file is), at most maxUnits UTF-16 units long.
std::string Decoded(const std::string& raw, bool utf8, size_t maxUnits) {
    return CutUtf16Units(utf8 ? raw : platform::AnsiToUtf8(raw), maxUnits);
}

// One value of a language file in UTF-8, decided by the encoding of the whole file.
std::string ReadFileValue(const std::string& path, const char* section, const char* key, size_t maxUnits) {
    platform::IniFile file(path);
    const std::string raw = file.ReadString(section, key, "");
    if (raw.empty()) return raw;
    return Decoded(raw, WholeFileIsUtf8(path), maxUnits);
}

bool HasIniExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ini";
}

// The "*.ini" files of folder in file-name order (directory order is not stable).
std::vector<std::string> IniFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !HasIniExtension(it->path())) continue;
        files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string RecordedLanguage(const std::string& settingPath) {
    platform::IniFile settings(settingPath);
    const std::string name = DecodeIniText(settings.ReadString(kSettingSection, kLanguageKey, kDefaultLanguage));
    return name.empty() ? kDefaultLanguage : name;
}

// Renames the file at path to "<stem>.kept.ini" (or ".kept2.ini" and so on, the first
// free name) beside it; the new path, or empty when it could not be renamed.
std::string MoveAside(const std::string& path) {
    const std::filesystem::path from(path);
    try {
        return platform::RenameToFreeName(path, [&](int n) {
            std::filesystem::path to = from;
            to.replace_filename(from.stem().string() + ".kept" + (n == 1 ? std::string() : std::to_string(n)) + ".ini");
            return to.string();
        });
    } catch (const platform::EStreamError&) {
        return {};
    }
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

std::string ConvertLanguageEscapes(std::string text) {
    ReplaceAll(text, "\\n", "\n");
    ReplaceAll(text, "\\r", "\r");
    ReplaceAll(text, "\\t", "\t");
    return text;
}

std::string DecodeIniText(const std::string& bytes) {
    return IsValidUtf8(bytes) ? bytes : platform::AnsiToUtf8(bytes);
}

LanguageTexts::LanguageTexts(ToolFolders folders) : folders_(std::move(folders)) {}

LanguageTexts::~LanguageTexts() = default;

std::string LanguageTexts::LanguageFilePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::string LanguageTexts::ReadRaw(const char* section, const std::string& key, size_t maxUnits) const {
    std::lock_guard lock(mutex_);
    if (!file_) return {};
    const std::string raw = file_->ReadString(section, key, "");
    if (raw.empty()) return raw;
    return Decoded(raw, FileIsUtf8(), maxUnits);
}

bool LanguageTexts::FileIsUtf8() const {
    const platform::FileStamp stamp = platform::FileStamp::Of(path_);
    if (!(stamp == stamp_)) {
        stamp_ = stamp;
        utf8_ = WholeFileIsUtf8(path_);
    }
    return utf8_;
}

std::string LanguageTexts::ReadLanguageText(int kind, const std::string& key) const {
    const char* section = kind == kDialogString ? kDialogSection : kind == kStringTable ? kStringSection : nullptr;
    if (!section) return {};
    return ConvertLanguageEscapes(ReadRaw(section, key, kTextUnits));
}

std::string LanguageTexts::GetDialogItemText(int dialogId, int controlId) const {
    return TrimText(ReadLanguageText(kDialogString, "IDD" + std::to_string(dialogId) + "_" + std::to_string(controlId)));
}

std::string LanguageTexts::GetStringTableText(int id) const {
    std::string text = TrimText(ReadLanguageText(kStringTable, "IDS_STRINGTABLE_" + std::to_string(id)));
    if (text.empty()) {
        if (const char* own = ProgramString(id)) text = TrimText(own);
    }
    return text;
}

void LanguageTexts::ApplyLanguageToDialog(LanguageDialogView& window, int dialogId) const {
    const std::string prefix = "IDD" + std::to_string(dialogId) + "_";
    const std::string title = ReadRaw(kDialogSection, prefix + "Title", kTextUnits);
    if (!title.empty()) window.SetTitle(title);

    for (int tab = 0, count = window.TabCount(); tab < count; ++tab) {
        const std::string caption = ReadRaw(kDialogSection, prefix + "Sheet_Caption_" + std::to_string(tab + 1), kTextUnits);
        if (!caption.empty()) window.SetTabText(tab, caption);
    }

    for (int index = 0, count = window.ChildCount(); index < count; ++index) {
        const LanguageDialogView::Child child = window.ChildAt(index);
        std::string className = child.className.substr(0, 50);
        std::transform(className.begin(), className.end(), className.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (className != "STATIC" && className != "BUTTON") continue;
        if (child.id == -1 || child.id == 65535 || !child.visible) continue;
        const std::string text = ReadRaw(kDialogSection, prefix + std::to_string(child.id), kTextUnits);
        if (!text.empty()) window.SetChildText(index, ConvertLanguageEscapes(text));
    }
}

std::vector<std::string> LanguageTexts::LanguageFiles() const {
    std::vector<std::string> files = IniFilesIn(folders_.ProgramLanguageFolder());
    if (!folders_.DataFolderRefusal().empty()) return files;
    for (std::string& file : IniFilesIn(folders_.DataLanguageFolder())) files.push_back(std::move(file));
    return files;
}

std::string LanguageTexts::RecordedChoice() const {
    return folders_.DataFolderRefusal().empty() ? RecordedLanguage(folders_.LanguageSettingPath()) : kDefaultLanguage;
}

std::string LanguageTexts::SelectLanguageFile(std::string name) {
    if (name.empty()) name = RecordedChoice();

    std::string chosen;
    for (const std::string& file : LanguageFiles()) {
        const std::string language = ReadFileValue(file, kSettingSection, kLanguageKey, kTextUnits);
        if (!language.empty() && language == name) {
            chosen = file;
            break;
        }
    }
    std::string movedAside;
    bool usable = true;
    if (chosen.empty()) {
        chosen = folders_.DataLanguageFolder() + kBuiltInFileName;
        name = kDefaultLanguage;
        // Without a usable folder the path still names the file, which is neither read nor
        // written there: every lookup finds nothing and the program's own texts show.
        usable = MakeToolFolder(folders_.DataLanguageFolder()).empty();
        if (usable) {
            // A file of that name that is not the built-in one is the user's (edited, or
            // naming another language): it is kept under a free name, and stays a language
            // file.
            std::string existing;
            const bool keep = platform::ReadWholeFile(chosen, existing) == 0 && existing != BuiltInLanguageFile();
            if (keep) movedAside = MoveAside(chosen);
            if (!keep || !movedAside.empty()) WriteDefaultLanguageFile(chosen);
        }
    }
    {
        std::lock_guard lock(mutex_);
        path_ = chosen;
        file_ = usable ? std::make_unique<platform::IniFile>(chosen) : nullptr;
        stamp_ = {};
    }
    // The tool's settings are written in UTF-8, so that any language name survives.
    if (folders_.DataFolderRefusal().empty()) {
        platform::IniFile settings(folders_.LanguageSettingPath());
        settings.WriteString(kSettingSection, kLanguageKey, name);
    }
    return movedAside;
}

LanguageTexts::LanguageList LanguageTexts::FillLanguageCombo() const {
    LanguageList list;
    for (const std::string& file : LanguageFiles()) {
        const std::string language = ReadFileValue(file, kSettingSection, kLanguageKey, kNameUnits);
        if (language.empty()) continue;
        if (std::find(list.names.begin(), list.names.end(), language) == list.names.end())
            list.names.push_back(language);
    }
    const std::string recorded = RecordedChoice();
    for (size_t i = 0; i < list.names.size(); ++i) {
        if (StartsWithNoCase(list.names[i], recorded)) {
            list.selected = static_cast<int>(i);
            break;
        }
    }
    return list;
}

int LanguageTexts::WriteDefaultLanguageFile(const std::string& path) {
    const std::string& text = BuiltInLanguageFile();
    try {
        platform::WriteFileAtomically(path, text.data(), text.size());
        return 1;
    } catch (const platform::EStreamError&) {
        return 0;
    }
}

int LanguageTexts::FindStringTableId(const std::string& text, int first, int last) const {
    // An empty text (a cleared status line) is no text of the table.
    if (text.empty()) return 0;
    std::lock_guard lock(mutex_);
    if (!file_) return 0;
    // The search reads the file and looks at its encoding once, not once for every id.
    const platform::IniFile::ReadBatch batch(*file_);
    const bool utf8 = FileIsUtf8();
    for (int id = first; id <= last; ++id) {
        const std::string raw = file_->ReadString(kStringSection, "IDS_STRINGTABLE_" + std::to_string(id), "");
        if (!raw.empty() && Decoded(raw, utf8, kCompareUnits) == text) return id;
    }
    return 0;
}

std::string LanguageTexts::CurrentLanguageName() const { return ReadRaw(kSettingSection, kLanguageKey, kNameUnits); }

}  // namespace configtool
