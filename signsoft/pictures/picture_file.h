#pragma once
#include <string>

#include "platform/gdi/bitmap.h"

// The picture readers by file-name extension: ".gif", ".png", ".jpg" and ".bmp" (in any
// letter case).

// The still picture of a ".png", ".jpg" or ".bmp" file in its reader's format; an empty
// bitmap for any other name. A file its reader refuses raises that reader's error.
platform::Bitmap LoadStillPicture(const std::string& path);

// Raises platform::Exception with the reader's reason unless the reader of the extension
// of path takes the file (a GIF needs at least one frame); a name with another extension
// is no picture.
void CheckPictureFile(const std::string& path);
