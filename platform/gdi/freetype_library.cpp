/*
 * Starts the process's one FreeType library on first use and frees it at exit; Mutex hands every
 * caller the same lock.
 */
#include "platform/gdi/freetype_library.h"

#include "platform/gdi/font_catalog.h"

namespace platform {

namespace {

struct LibraryHolder {
    FT_Library library = nullptr;
    LibraryHolder() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~LibraryHolder() {
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace

FT_Library FreeTypeLibrary::Get() {
    static LibraryHolder holder;
    // The holder is built only once, so a failed start makes every later call raise too.
    if (!holder.library) throw EFontError("The font renderer could not be started");
    return holder.library;
}

std::mutex& FreeTypeLibrary::Mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace platform
