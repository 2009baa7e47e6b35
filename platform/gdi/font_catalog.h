#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/exception.h"

namespace platform {

// A font that cannot be found, opened or sized.
class EFontError : public Exception {
public:
    using Exception::Exception;
};

// One face of a font file.
struct FontFace {
    std::string path;
    int index = 0;  // face index inside the file
    std::string family;
    bool bold = false;
    bool italic = false;
};

// Finds font files by face name: first among the files added with AddFontFile, then
// through fontconfig (which answers its nearest match, so a name it does not know still
// gives a font, as a substitution would).
class FontCatalog {
public:
    static FontCatalog& Instance();

    // The face to use for a family with the given style. The answer's bold and italic
    // say what the face itself has; the caller synthesises what it lacks.
    FontFace Find(const std::string& family, bool bold, bool italic);

    // Makes a font file's faces available by their family names, ahead of the system's
    // fonts of the same name. Returns the family name; raises EFontError when the file is
    // not a font.
    std::string AddFontFile(const std::string& path);

    // The family name of the first face in a font file's bytes; raises EFontError when
    // they are not a font. Lets a caller check a file before it writes it anywhere.
    static std::string FamilyOf(const std::vector<uint8_t>& bytes);

    // The family names of every installed and added font, sorted without regard to case,
    // each once.
    std::vector<std::string> FamilyNames();

    // Reads the system's font folders again, so that font files installed since this
    // process started are found by name. True when fontconfig reloaded.
    bool RescanSystemFonts();

private:
    FontCatalog() = default;
    std::mutex mutex_;
    std::vector<FontFace> added_;
};

// The font families that font lists offer (FontCatalog::FamilyNames).
std::vector<std::string> EnumFontFamilies();

}  // namespace platform
