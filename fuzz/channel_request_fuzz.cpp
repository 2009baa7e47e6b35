// Requests on the channel between programs: a payload that is read as a request encodes
// back to the same bytes.
#include <cstdlib>

#include "platform/ui/channel_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> payload(data, data + size);
    const std::optional<platform::ChannelRequest> request = platform::ChannelRequest::Decode(payload);
    if (request && request->Encode() != payload) abort();
    return 0;
}
