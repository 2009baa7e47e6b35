/*
 * Resolves a family name and bold/italic request into a font file and face index, checking faces
 * registered from files before asking fontconfig for its best system match. Registered faces live
 * in added_ under mutex_, and FreeType and fontconfig calls each take their own shared mutex. The
 * catalog also lists family names from both sources and can make fontconfig rescan the system
 * fonts.
 */
#include "platform/gdi/font_catalog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "platform/core/text.h"
#include "platform/gdi/freetype_library.h"

namespace platform {

namespace {

// fontconfig is not safe to call from two threads at once on every version.
std::mutex& FontconfigMutex() {
    // A function-local static is initialised once, even when first calls are concurrent.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

FontCatalog& FontCatalog::Instance() {
    static FontCatalog catalog;
    return catalog;
}

std::string FontCatalog::AddFontFile(const std::string& path) {
    std::vector<FontFace> faces;
    {
        std::lock_guard lock(FreeTypeLibrary::Mutex());
        FT_Long count = 1;
        // count starts at 1 and is replaced by the first face's num_faces, so every face of a
        // collection is opened: a file of 3 faces opens indices 0, 1 and 2. If any face fails to
        // open, the call throws and no face is registered.
        for (FT_Long i = 0; i < count; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(FreeTypeLibrary::Get(), path.c_str(), i, &face) != 0)
                throw EFontError("Not a font file: " + path);
            count = face->num_faces;
            FontFace f;
            f.path = path;
            f.index = static_cast<int>(i);
            f.family = face->family_name ? face->family_name : "";
            f.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            FT_Done_Face(face);
            if (!f.family.empty()) faces.push_back(std::move(f));
        }
    }
    if (faces.empty()) throw EFontError("The font file names no family: " + path);
    // The library lock was released above, so here mutex_ is never held together with it.
    std::lock_guard lock(mutex_);
    for (auto& f : faces) {
        bool known = std::any_of(added_.begin(), added_.end(),
                                 [&](const FontFace& a) { return a.path == f.path && a.index == f.index; });
        // Faces are identified by path and index, so adding a file again adds nothing twice; the
        // first named face's family is still returned.
        if (!known) added_.push_back(f);
    }
    return faces.front().family;
}

std::string FontCatalog::FamilyOf(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(FreeTypeLibrary::Mutex());
    FT_Long count = 1;
    for (FT_Long i = 0; i < count; ++i) {
        FT_Face face = nullptr;
        // Empty input throws before FreeType sees it. Each memory face is closed before the next
        // step, so bytes need only outlive the call.
        if (bytes.empty() || FT_New_Memory_Face(FreeTypeLibrary::Get(), bytes.data(),
                                                static_cast<FT_Long>(bytes.size()), i, &face) != 0)
            throw EFontError("Not a font file");
        count = face->num_faces;
        const std::string family = face->family_name ? face->family_name : "";
        FT_Done_Face(face);
        if (!family.empty()) return family;
    }
    throw EFontError("The font file names no family");
}

FontFace FontCatalog::Find(const std::string& family, bool bold, bool italic) {
    {
        std::lock_guard lock(mutex_);
        const FontFace* best = nullptr;
        int bestScore = -1;
        std::string wanted = ToAsciiLower(family);
        for (const auto& f : added_) {
            if (ToAsciiLower(f.family) != wanted) continue;
            // A weight match outweighs a slant match: for bold italic, a bold face scores 2 and an
            // italic one 1. Strict > keeps the earliest added face on ties, and names compare
            // case-insensitively in ASCII.
            int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
            if (score > bestScore) {
                best = &f;
                bestScore = score;
            }
        }
        if (best) return *best;
    }

    std::lock_guard lock(FontconfigMutex());
    FcPattern* pattern = FcPatternCreate();
    // An empty family adds no family, leaving the choice to fontconfig's defaults.
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Substitution runs before matching, filling in configured and default values.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) throw EFontError("No font found for \"" + family + "\"");

    FontFace face;
    FcChar8* text = nullptr;
    // The strings belong to match, so they are copied into face before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch) face.path = reinterpret_cast<char*>(text);
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch) face.family = reinterpret_cast<char*>(text);
    int value = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &value) == FcResultMatch) face.index = value;
    // Demibold and heavier counts as bold; any slant other than roman, oblique included, counts as
    // italic.
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &value) == FcResultMatch) face.bold = value >= FC_WEIGHT_DEMIBOLD;
    if (FcPatternGetInteger(match, FC_SLANT, 0, &value) == FcResultMatch) face.italic = value != FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    if (face.path.empty()) throw EFontError("No font found for \"" + family + "\"");
    return face;
}

std::vector<std::string> FontCatalog::FamilyNames() {
    std::vector<std::string> names;
    {
        std::lock_guard lock(mutex_);
        for (const auto& f : added_) names.push_back(f.family);
    }
    {
        std::lock_guard lock(FontconfigMutex());
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* text = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &text) == FcResultMatch)
                    names.emplace_back(reinterpret_cast<char*>(text));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    // Case-insensitive order with a case-sensitive tie-break puts names that differ only in case
    // next to each other, and unique keeps the first of them: of Arial and arial, Arial, since A
    // sorts before a.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string la = ToAsciiLower(a), lb = ToAsciiLower(b);
        return la != lb ? la < lb : a < b;
    });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return EqualIgnoringAsciiCase(a, b); }),
                names.end());
    return names;
}

bool FontCatalog::RescanSystemFonts() {
    std::lock_guard lock(FontconfigMutex());
    // Reloads fontconfig's configuration and font list; faces in added_ are untouched.
    return FcInitReinitialize() == FcTrue;
}

std::vector<std::string> EnumFontFamilies() { return FontCatalog::Instance().FamilyNames(); }

}  // namespace platform
