// Schedule files (.rdf): a refused file leaves the schedule as it was; what is read is
// written again and reads back to the same bytes.
#include <cstdlib>

#include "fuzz/fuzz_file.h"
#include "signsoft/schedule/rdf_schedule.h"

// A schedule keeps working copies of its sources in the temporary folder: the scratch folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TMPDIR", FuzzFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRdfSchedule schedule;
    const std::vector<uint8_t> before = SavedBytes(schedule);
    platform::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        schedule.LoadFromStream(stream);
    } catch (const platform::Exception&) {
        if (SavedBytes(schedule) != before) abort();
        return 0;
    }
    const std::vector<uint8_t> saved = SavedBytes(schedule);
    TRdfSchedule again;
    platform::MemoryStream copy(saved);
    again.LoadFromStream(copy);
    if (SavedBytes(again) != saved) abort();
    return 0;
}
