/*
 * Combines the name lookup and the call of a dispatch object into one step.
 */
#include "platform/com/dispatch.h"

namespace platform::com {

HRESULT InvokeByName(IDispatch& object, const std::string& name, std::span<const Variant> args, Variant* result) {
    DispId id = DISPID_UNKNOWN;
    HRESULT hr = object.GetIDsOfNames(std::span<const std::string>(&name, 1), &id);
    // A failed lookup returns its status before Invoke, so the DISPID_UNKNOWN placeholder is never
    // called.
    if (Failed(hr)) return hr;
    return object.Invoke(id, args, result);
}

}  // namespace platform::com
