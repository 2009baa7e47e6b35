// What a sign sends as files: the information text split into lines, and file headers of
// 28 bytes one after another as a directory holds them.
#include <cstdlib>

#include "signsoft/comm/sign_commands.h"
#include "signsoft/comm/sign_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& line : SplitInfoLines(std::string(data, data + size))) {
        if (line.size() > 4096 || line == "END") abort();
        for (char c : line)
            if (static_cast<uint8_t>(c) < 0x20) abort();
    }
    platform::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    while (stream.Remaining() >= TQVFile::kHeaderSize) {
        TQVFile file;
        uint16_t sector = 0;
        uint32_t crc = 0;
        file.LoadHeader(stream, &sector, &crc);
        if (file.Name.size() > TQVFile::kNameSize) abort();
        (void)file.Time.Text();
        platform::MemoryStream saved;
        file.SaveHeader(saved, sector, crc);
        if (saved.Size() != TQVFile::kHeaderSize) abort();
    }
    return 0;
}
