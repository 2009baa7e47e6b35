// The configuration tool's own INI files: each input stands for "paramset.ini",
// "LanguageSetting.ini" and a language file at once. Any bytes are read without harm; the
// settings read, written back and read again are the same; every text taken from the language
// file keeps to its buffer's length.
#include <cstdlib>
#include <filesystem>

#include "configtool/core/language_texts.h"
#include "configtool/core/tool_settings.h"
#include "configtool/core/tool_text.h"
#include "fuzz/fuzz_file.h"
#include "platform/core/paths.h"

namespace {

using namespace configtool;

// Whether a text fits a buffer of units UTF-16 units.
bool Fits(const std::string& text, size_t units) { return CutUtf16Units(text, units) == text; }

bool SameSettings(const ToolSettings& a, const ToolSettings& b) {
    return a.m_nCommMode == b.m_nCommMode && a.m_nCardAddress == b.m_nCardAddress && a.m_strComPort == b.m_strComPort &&
           a.m_nBaudRate == b.m_nBaudRate && a.m_strIpAddress == b.m_strIpAddress && a.m_nIpPort == b.m_nIpPort &&
           a.m_bAutoConnect == b.m_bAutoConnect && a.m_bDisplayAdvanced == b.m_bDisplayAdvanced &&
           a.m_bSendChangedImmediately == b.m_bSendChangedImmediately;
}

// The folders, made once. Of what an input leaves, only the built-in language file (in the
// data folder's "Language") would change what the next one reads; the input files are
// replaced whole.
const ToolFolders& Folders() {
    static const ToolFolders folders = [] {
        ToolFolders made{FuzzPath("program/"), FuzzPath("data/")};
        if (!platform::ForceDirectories(made.ProgramLanguageFolder()) || !platform::ForceDirectories(made.data))
            abort();
        return made;
    }();
    return folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ToolFolders& folders = Folders();
    std::filesystem::remove_all(folders.DataLanguageFolder());
    FuzzWriteFile(data, size, "program/Language/input.ini");
    FuzzWriteFile(data, size, "data/paramset.ini");
    FuzzWriteFile(data, size, "data/LanguageSetting.ini");

    SettingsFiles files(folders);
    ToolSettings settings;
    ModuleSelection modules;
    files.LoadSettings(settings, modules);
    if (!Fits(settings.m_strComPort, 259) || !Fits(settings.m_strIpAddress, 259)) abort();
    if (!files.SaveSettings(settings, modules)) abort();
    ToolSettings again;
    ModuleSelection modulesAgain;
    files.LoadSettings(again, modulesAgain);
    if (!SameSettings(settings, again) || modules.m_strCurrentGroupName != modulesAgain.m_strCurrentGroupName) abort();
    // The value is read into a buffer of 259 units: a long description may lose values.
    if (Fits(FormatModuleSelection(modules.m_CurrentModule), 259) &&
        !(modules.m_CurrentModule == modulesAgain.m_CurrentModule))
        abort();

    LanguageTexts language(folders);
    language.SelectLanguageFile("");
    const LanguageTexts::LanguageList list = language.FillLanguageCombo();
    for (const std::string& name : list.names)
        if (name.empty() || !Fits(name, 99)) abort();
    if (!Fits(language.CurrentLanguageName(), 99)) abort();
    for (int id : {0, 1, 203, 60000}) {
        const std::string text = language.ReadLanguageText(LanguageTexts::kStringTable, "IDS_STRINGTABLE_" + std::to_string(id));
        if (!Fits(text, 999)) abort();
        language.GetStringTableText(id);
        language.GetDialogItemText(id, id);
    }
    language.FindStringTableId("x", 0, 300);
    return 0;
}
