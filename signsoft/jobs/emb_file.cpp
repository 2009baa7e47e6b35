/*
 * Writes the 24-byte page-file header, from the magic through the background flag, and then
 * deflates the page stream after it. Returns the whole file's bytes.
 */
#include "signsoft/jobs/emb_file.h"

#include "signsoft/pictures/png_image.h"

std::vector<uint8_t> MakeEmbFile(int width, int height, int colorType, bool hasBackground,
                                 platform::MemoryStream& pageStream) {
    platform::MemoryStream file;
    file.Write(kEmbMagic.data(), kEmbMagic.size());
    file.WriteU32(kEmbVersion);
    // The width and height are cut to 16 bits, so larger values wrap.
    file.WriteU16(static_cast<uint16_t>(width));
    file.WriteU16(static_cast<uint16_t>(height));
    file.WriteU32(static_cast<uint32_t>(colorType));
    file.WriteU32(hasBackground ? 1 : 0);
    DeflateStream(pageStream, file);
    return std::move(file.Bytes());
}
