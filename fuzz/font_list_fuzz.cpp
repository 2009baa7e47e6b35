// The font lists: "fontlist.txt" of the sign fonts to install and the [Fonts] section of
// "config.ini" (screen fonts). Each input stands for both. Any bytes are read without harm;
// the install list written and read again holds the same lines and fonts.
#include <cstdlib>

#include "fuzz/fuzz_file.h"
#include "signsoft/comm/font_list.h"
#include "signsoft/shell/install_font_list.h"
#include "signsoft/shell/shell_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("LEDSUITE_INSTALL_DIR", FuzzFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWriteFile(data, size, "config.ini");
    const std::vector<TFontEntry> screenFonts = ReadFontEntries();
    if (screenFonts.size() > static_cast<size_t>(kMaxFontEntries)) abort();
    for (const TFontEntry& entry : screenFonts)
        if (entry.Name.empty() || entry.File.empty()) abort();

    FuzzWriteFile(data, size, "fontlist.txt");
    for (const TFontListEntry& entry : ReadFontList(FuzzFolder()))
        if (entry.Line < 1 || entry.Path.empty()) abort();
    TInstallFontList list(FuzzFolder());
    list.Load();
    const std::vector<std::string> lines = list.Lines();
    const int count = list.Count();
    list.Save();
    list.Load();
    if (list.Lines() != lines || list.Count() != count) abort();
    return 0;
}
