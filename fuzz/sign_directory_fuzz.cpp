// Sign directory listings: the "$ROOT$" file (a header, then the entries) and the answer to
// '0' (a count, an entry size, then the entries). A refused listing leaves the list empty; an
// accepted one holds every entry the count names, all inside the bytes, each readable as
// the file manager shows it.
#include <cstdlib>

#include "signsoft/jobs/install_thread.h"

namespace {

void Parse(const uint8_t* data, size_t size, uint32_t count, uint32_t entrySize) {
    TQVFileList list;
    list.Add().Name = "kept";
    try {
        ParseDirectoryEntries(data, size, count, entrySize, list);
    } catch (const platform::Exception&) {
        if (!list.Empty()) abort();
        return;
    }
    if (list.Count() != count || uint64_t(count) * entrySize > size) abort();
    for (size_t i = 0; i < list.Count(); ++i) {
        const TQVFile& file = list.Items(i);
        if (file.Name.size() > TQVFile::kNameSize || file.Time.Text().empty()) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const TSignDirectoryHeader head = ParseDirectoryHeader(data, size);
        if (head.First < 20 || head.First > size) abort();
        Parse(data + head.First, size - head.First, head.Count, head.EntrySize);
    } catch (const platform::Exception&) {
    }
    if (size >= 3) Parse(data + 3, size - 3, data[0] | data[1] << 8, data[2]);
    return 0;
}
