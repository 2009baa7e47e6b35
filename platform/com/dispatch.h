#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace platform::com {

using DispId = int32_t;
constexpr DispId DISPID_UNKNOWN = -1;
// The stock member that shows an object's About box.
constexpr DispId DISPID_ABOUTBOX = -552;

// Late-bound calls: a member's name gives its dispatch id, and a call names the id and
// passes the arguments in their order.
class IDispatch : public IUnknown {
public:
    static constexpr Guid kIid = Guid::Literal("{00020400-0000-0000-C000-000000000046}");
    using Base = IUnknown;

    // ids[0] receives the id of the member names[0] (case-insensitive), or DISPID_UNKNOWN and
    // DISP_E_MEMBERNOTFOUND. Parameter names after the first are not supported: their ids
    // are DISPID_UNKNOWN and the result DISP_E_UNKNOWNNAME. ids holds names.size() entries.
    virtual HRESULT GetIDsOfNames(std::span<const std::string> names, DispId* ids) = 0;
    // Calls member id. DISP_E_MEMBERNOTFOUND for an id the object lacks, DISP_E_BADPARAMCOUNT
    // for a wrong number of arguments, DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW for an argument
    // that does not convert, DISP_E_EXCEPTION when the member failed. result may be null.
    virtual HRESULT Invoke(DispId id, std::span<const Variant> args, Variant* result) = 0;

protected:
    ~IDispatch() = default;
};

// Looks up name and calls it.
HRESULT InvokeByName(IDispatch& object, const std::string& name, std::span<const Variant> args, Variant* result);

}  // namespace platform::com
