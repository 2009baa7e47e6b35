// The address book (AddressBook.dat): a refused book leaves the list as it was; what is read
// is written again and reads back to entries that write the same bytes (a byte that is no
// character of the code page is written as "?" once).
#include <cstdlib>

#include "fuzz/fuzz_file.h"
#include "signsoft/comm/comm_sign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCommSignList list;
    TCommSign kept;
    kept.Address = "1";
    kept.Name = "kept";
    list.Add(kept);
    const std::vector<uint8_t> before = SavedBytes(list);
    // The first byte chooses between every entry and one group's.
    const bool allGroups = size > 0 && data[0] % 2 == 0;
    platform::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        list.LoadFromStream(stream, allGroups, "G");
    } catch (const platform::Exception&) {
        if (SavedBytes(list) != before) abort();
        return 0;
    }
    const std::vector<uint8_t> saved = SavedBytes(list);
    TCommSignList again;
    platform::MemoryStream copy(saved);
    again.LoadFromStream(copy, true, "");
    if (again.Count() != list.Count() || SavedBytes(again) != saved) abort();
    return 0;
}
