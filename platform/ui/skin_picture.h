#pragma once
#include <string>

#include "platform/gdi/bitmap.h"

namespace platform {

// A picture of a skin (PNG, JPEG, or any other format Qt reads) as a 32-bit bitmap whose
// alpha bytes hold its transparency (straight, not premultiplied; JPEG pictures are
// opaque). The format is told by the file's content, not its name. A missing, unreadable
// or malformed file gives an empty bitmap. Draw it with AlphaBlend (platform/gdi).
Bitmap LoadSkinPicture(const std::string& path);

}  // namespace platform
