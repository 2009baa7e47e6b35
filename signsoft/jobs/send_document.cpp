/*
 * Turns files on disk into the send job's documents without their windows, and prepares pictures
 * in the form the sign receives them. LowerExtension decides the file type at every step, so the
 * type is judged by the name, not the content. The text document loads its pages. The image
 * document decodes the picture, except a GIF, of which it keeps only the size and the animation
 * flag. The schedule document loads its tree and refuses a partial load. Each document writes its
 * play list through the matching autorun writer.
 */
#include "signsoft/jobs/send_document.h"

#include <cctype>

#include "platform/core/exception.h"
#include "platform/gdi/bmp_file.h"
#include "platform/gdi/jpeg_file.h"
#include "signsoft/pictures/gif89a.h"
#include "signsoft/pictures/png_image.h"
#include "signsoft/schedule/play_list.h"

namespace {

// The extension is taken from the last path part only. "dir.v1/readme" gives "" because the dot
// lies before the slash. "a/Pic.BMP" gives ".bmp".
std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < start) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string SignPictureExtension(const std::string& path, bool convertBmpToPng) {
    const std::string ext = LowerExtension(path);
    return convertBmpToPng && ext == ".bmp" ? ".png" : ext;
}

std::vector<uint8_t> PrepareSignPicture(const std::string& path, bool convertBmpToPng) {
    // Any file other than a ".bmp" under conversion goes as its raw bytes. A ".bmp" is decoded and
    // encoded again as PNG in memory.
    if (!(convertBmpToPng && LowerExtension(path) == ".bmp")) return platform::ReadFileBytes(path);
    platform::MemoryStream png;
    SavePngToStream(png, platform::BmpFile::Load(path));
    return std::move(png.Bytes());
}

// ---- text

TTextSendDocument::TTextSendDocument(const std::string& fileName) : fileName_(fileName) {
    pages_.LoadFromFile(fileName);
}

void TTextSendDocument::WritePlayList(platform::Stream& stream, const std::string&) {
    TPageProperties props;
    pages_.GetPageProperties(props);
    // The page count is narrowed to 32 bits. The frame size comes from the page properties.
    WriteTextAutorunRdf(stream, static_cast<uint32_t>(pages_.GetPageCount()), props.Width, props.Height);
}

// ---- image

TImageSendDocument::TImageSendDocument(const std::string& fileName) : fileName_(fileName) {
    const std::string ext = LowerExtension(fileName);
    if (ext == ".bmp") {
        bitmap_ = platform::BmpFile::Load(fileName);
    } else if (ext == ".png") {
        TPngImage png;
        png.LoadFromFile(fileName);
        bitmap_ = png.GetBitmap();
    } else if (ext == ".jpg" || ext == ".jpeg") {
        bitmap_ = platform::JpegFile::Load(fileName);
    } else if (ext == ".gif") {
        // A GIF is never decoded into bitmap_, so bitmap_ stays empty. SavePicture then copies the
        // GIF file's bytes whatever the target extension.
        TGif89a gif;
        if (!gif.LoadFromFile(fileName)) throw platform::Exception(fileName + ": " + gif.LastError());
        width_ = gif.GetWidth();
        height_ = gif.GetHeight();
        // One frame is a still picture; two or more make an animation.
        animation_ = gif.FrameCount() >= 2;
        return;
    } else {
        // Any other extension, or none, fails here, before anything is sent.
        throw platform::Exception("\"" + fileName + "\" is not a picture file.");
    }
    width_ = bitmap_.Width();
    height_ = bitmap_.Height();
}

void TImageSendDocument::SavePicture(const std::string& path) {
    const std::string ext = LowerExtension(path);
    // The picture is saved from the bitmap only for a ".png" or ".bmp" target with a decoded
    // picture. Any other target, such as ".jpg", gets the source file copied unchanged.
    if (ext == ".png" && !bitmap_.IsEmpty())
        SavePngFile(path, bitmap_);
    else if (ext == ".bmp" && !bitmap_.IsEmpty())
        platform::BmpFile::Save(path, bitmap_);
    else
        platform::WriteFileAtomically(path, platform::ReadFileBytes(fileName_));
}

void TImageSendDocument::WritePlayList(platform::Stream& stream, const std::string& pageFileName) {
    WriteImageAutorunRdf(stream, pageFileName, animation_, width_, height_);
}

// ---- schedule

TScheduleSendDocument::TScheduleSendDocument(const std::string& fileName, bool convertBmpToPng)
    : fileName_(fileName), convertBmpToPng_(convertBmpToPng) {
    schedule_.LoadFromFile(fileName);
    // Without its window nobody would learn that part of the schedule is missing.
    if (!schedule_.LoadProblem().empty()) throw platform::Exception(schedule_.LoadProblem());
}

void TScheduleSendDocument::ResetSent() {
    sent_ = false;
    // Each source's flag is cleared along with the document's, so the whole schedule counts as
    // unsent again.
    for (size_t i = 0; i < schedule_.Sources().Count(); ++i) schedule_.Sources().GetSource(i)->Sent = false;
}

void TScheduleSendDocument::WritePlayList(platform::Stream& stream, const std::string&) {
    // A fresh writer is made on each call, over the loaded schedule and starting from its root.
    TPlayListWriter(schedule_, convertBmpToPng_).WriteAutorunRdf(schedule_.Root(), stream);
}
