// Schedule files (.rdf): a refused file leaves the schedule as it was; what is read is
// written again and reads back to the same bytes.
#include <cstdlib>

#include "signsoft/schedule/rdf_schedule.h"

namespace {

std::vector<uint8_t> Saved(const TRdfSchedule& schedule) {
    platform::MemoryStream stream;
    schedule.SaveToStream(stream);
    return stream.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRdfSchedule schedule;
    const std::vector<uint8_t> before = Saved(schedule);
    platform::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        schedule.LoadFromStream(stream);
    } catch (const platform::Exception&) {
        if (Saved(schedule) != before) abort();
        return 0;
    }
    const std::vector<uint8_t> saved = Saved(schedule);
    TRdfSchedule again;
    platform::MemoryStream copy(saved);
    again.LoadFromStream(copy);
    if (Saved(again) != saved) abort();
    return 0;
}
