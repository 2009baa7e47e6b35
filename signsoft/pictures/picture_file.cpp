/*
 * Chooses a picture reader by the lower-cased extension of a path. LoadStillPicture serves PNG,
 * JPEG and BMP files. CheckPictureFile tests that a file of a known kind loads, and turns every
 * standard exception into platform::Exception.
 */
#include "signsoft/pictures/picture_file.h"

#include <cctype>

#include "platform/core/exception.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/jpeg_file.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/png_image.h"

namespace {

// Returns the extension with its dot, lower-cased, or empty when there is no dot after the last
// slash or backslash. Example: "Pics/Logo.PNG" gives ".png", and "v1.2/logo" gives nothing.
std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

platform::Bitmap LoadStillPicture(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".png") {
        TPngImage png;
        png.LoadFromFile(path);
        return png.GetBitmap();
    }
    if (ext == ".jpg") return platform::JpegFile::Load(path);
    if (ext == ".bmp") return platform::BmpFile::Load(path);
    // Any other extension, ".gif" included, gives an empty bitmap, which CheckPictureFile reports
    // as an unrecognized type.
    return platform::Bitmap();
}

void CheckPictureFile(const std::string& path) {
    try {
        if (LowerExtension(path) == ".gif") {
            TGif89a gif;
            if (!gif.LoadFromFile(path)) throw platform::Exception(gif.FileFailure());
            if (gif.FrameCount() == 0) throw platform::Exception("The GIF file holds no picture.");
            return;
        }
        if (LoadStillPicture(path).IsEmpty()) throw platform::Exception("Unrecognized file type.");
    } catch (const platform::Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw platform::Exception(e.what());
    }
}
