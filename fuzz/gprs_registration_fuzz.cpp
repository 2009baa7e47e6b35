// The registration record of a GPRS terminal: a record that is read encodes back to bytes
// that read to the same registration; each of its texts shows with nothing hidden left, and
// what shows names what the text names, whichever of two texts is asked about.
#include <cstdlib>

#include "platform/io/gprs_server.h"
#include "signsoft/comm/gprs_names.h"

namespace {

void CheckShownAndNamed(const std::string& text) {
    const std::string shown = VisibleGPRSText(text);
    if (VisibleGPRSText(shown) != shown) abort();
    const std::string key = GPRSNameKey(text);
    if (GPRSNameKey(shown) != key || VisibleGPRSText(key) != key) abort();
    if (!key.empty() && (!SameGPRSName(text, shown) || !SameGPRSName(shown, text))) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::GprsRegistration registration;
    if (!platform::DecodeGprsRegistration(data, size, registration)) return 0;
    for (const std::string* text : {&registration.identifier, &registration.textB, &registration.textC,
                                    &registration.textD, &registration.textE}) {
        if (text->size() > platform::kGprsTextSize) abort();
        CheckShownAndNamed(*text);
    }
    // Whether two texts are one name does not hang on which is asked about.
    if (SameGPRSName(registration.identifier, registration.textC) !=
            SameGPRSName(registration.textC, registration.identifier) ||
        SameGPRSName(registration.textB, registration.textE) != SameGPRSName(registration.textE, registration.textB))
        abort();
    const std::vector<uint8_t> encoded = platform::EncodeGprsRegistration(registration);
    platform::GprsRegistration again;
    if (!platform::DecodeGprsRegistration(encoded.data(), encoded.size(), again)) abort();
    if (again.identifier != registration.identifier || again.value != registration.value ||
        again.textB != registration.textB || again.textC != registration.textC ||
        again.textD != registration.textD || again.textE != registration.textE)
        abort();
    return 0;
}
