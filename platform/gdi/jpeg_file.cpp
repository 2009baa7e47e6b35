#include "platform/gdi/jpeg_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

namespace platform {

namespace {

// Largest picture decoded, in pixels, and the most memory libjpeg may take for it.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
constexpr long kMaxDecoderMemory = 512L << 20;

// libjpeg reports fatal errors through error_exit, which must not return; it jumps back
// to the call that set up the jump buffer. The message is kept for the exception.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

void ErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings about damaged but decodable data are ignored as libjpeg's own tools do, except
// the end of the data before the picture is complete: that would pass a half picture.
void EmitMessage(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0) {
        ++info->err->num_warnings;
        if (info->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
    }
}

jpeg_error_mgr* InitErrors(ErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = ErrorExit;
    err.base.emit_message = EmitMessage;
    err.message[0] = 0;
    err.truncated = false;
    return &err.base;
}

// Runs the decoder into bitmap; false with err.message set on failure. Only plain data
// lives in this frame, so the long jump skips no destructor.
bool DecodeInto(const uint8_t* data, size_t size, Bitmap& bitmap, ErrorManager& err) {
    jpeg_decompress_struct info;
    info.err = InitErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Sizes are checked before libjpeg allocates for them.
    if (info.image_width > static_cast<unsigned>(Bitmap::kMaxDimension) ||
        info.image_height > static_cast<unsigned>(Bitmap::kMaxDimension) ||
        uint64_t{info.image_width} * info.image_height > kMaxPixels) {
        std::snprintf(err.message, sizeof err.message, "JPEG picture too large (%ux%u)", info.image_width,
                      info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.mem->max_memory_to_use = kMaxDecoderMemory;
    // libjpeg-turbo writes the bitmap's blue-green-red order itself.
#ifdef JCS_EXTENSIONS
    info.out_color_space = JCS_EXT_BGR;
#else
    info.out_color_space = JCS_RGB;
#endif
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        std::snprintf(err.message, sizeof err.message, "JPEG picture does not convert to RGB");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Sizing may throw (out of memory); that is outside libjpeg's jump, so catch it here.
    try {
        bitmap.Create(static_cast<int>(info.output_width), static_cast<int>(info.output_height), 24);
    } catch (...) {
        std::snprintf(err.message, sizeof err.message, "Out of memory for the JPEG picture");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Straight into the bitmap's rows, several at a time; stops at the first sign that the
    // data ended early rather than padding the rest.
    constexpr unsigned kRows = 16;
    while (info.output_scanline < info.output_height && !err.truncated) {
        const unsigned first = info.output_scanline;
        const unsigned count = std::min(kRows, info.output_height - first);
        JSAMPROW rows[kRows];
        for (unsigned i = 0; i < count; ++i) rows[i] = bitmap.Row(static_cast<int>(first + i));
        const unsigned done = jpeg_read_scanlines(&info, rows, count);
#ifndef JCS_EXTENSIONS
        // RGB in place to the bitmap's BGR order.
        for (unsigned i = 0; i < done; ++i)
            for (unsigned x = 0; x < info.output_width; ++x) std::swap(rows[i][3 * x], rows[i][3 * x + 2]);
#else
        (void)done;
#endif
    }
    if (err.truncated) {
        std::snprintf(err.message, sizeof err.message, "Premature end of JPEG file");
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool EncodeInto(const Bitmap& bitmap, int quality, uint8_t* rowBuffer, unsigned char** out, unsigned long* outSize,
                ErrorManager& err) {
    jpeg_compress_struct info;
    info.err = InitErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const bool direct = bitmap.BitsPerPixel() == 24;
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < bitmap.Width(); ++x) {
            uint8_t* p = rowBuffer + 3 * x;
            if (direct) {
                const uint8_t* s = bitmap.Row(y) + 3 * x;
                p[0] = s[2], p[1] = s[1], p[2] = s[0];
            } else {
                const COLORREF c = bitmap.GetPixel(x, y);
                p[0] = GetRValue(c), p[1] = GetGValue(c), p[2] = GetBValue(c);
            }
        }
        JSAMPROW rows[1] = {rowBuffer};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

Bitmap JpegFile::Decode(const uint8_t* data, size_t size) {
    if (size == 0) throw EBitmapError("Not a JPEG file: empty");
    Bitmap bitmap;
    ErrorManager err;
    if (!DecodeInto(data, size, bitmap, err)) throw EBitmapError(std::string("Bad JPEG file: ") + err.message);
    return bitmap;
}

Bitmap JpegFile::Load(const std::string& path) {
    return Decode(ReadFileBytes(path));
}

std::vector<uint8_t> JpegFile::Encode(const Bitmap& bitmap, int quality) {
    if (bitmap.IsEmpty()) throw EBitmapError("Cannot write an empty picture as JPEG");
    if (quality < 1) quality = 1;
    if (quality > 100) quality = 100;
    std::vector<uint8_t> rowBuffer(static_cast<size_t>(bitmap.Width()) * 3);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    ErrorManager err;
    const bool ok = EncodeInto(bitmap, quality, rowBuffer.data(), &out, &outSize, err);
    std::vector<uint8_t> bytes;
    if (ok) bytes.assign(out, out + outSize);
    std::free(out);
    if (!ok) throw EBitmapError(std::string("JPEG encoding failed: ") + err.message);
    return bytes;
}

void JpegFile::Write(Stream& stream, const Bitmap& bitmap, int quality) {
    stream.WriteBytes(Encode(bitmap, quality));
}

void JpegFile::Save(const std::string& path, const Bitmap& bitmap, int quality) {
    WriteFileAtomically(path, Encode(bitmap, quality));
}

}  // namespace platform
