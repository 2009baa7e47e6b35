#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace platform {

// The one FreeType library instance of the process. Faces are created and freed under
// its mutex; a face is then used by one thread at a time.
class FreeTypeLibrary {
public:
    static FT_Library Get();
    static std::mutex& Mutex();
};

}  // namespace platform
