#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/com/result.h"

namespace platform::com {

// Buffer addresses travel as pointer-sized integers, which must not be the 32-bit type.
static_assert(!std::is_same_v<intptr_t, int32_t>, "a 64-bit target is expected");

enum class VarType : uint8_t { Empty, Short, Long, IntPtr, Bool, Text };

// One argument or result of a dispatch call: nothing, a 16-bit or 32-bit integer, a
// pointer-sized integer (a buffer address), a truth value or a UTF-8 text.
class Variant {
public:
    Variant() = default;
    Variant(int16_t v) : value_(v) {}
    Variant(int32_t v) : value_(v) {}
    Variant(intptr_t v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    // The address of a buffer or record, as a pointer-sized integer.
    static Variant FromPointer(const void* p) { return Variant(reinterpret_cast<intptr_t>(p)); }

    VarType Type() const { return static_cast<VarType>(value_.index()); }
    bool IsEmpty() const { return Type() == VarType::Empty; }

    // Conversions as a dispatch call makes them for a parameter of the wanted type:
    // DISP_E_TYPEMISMATCH when the value has no such meaning (a text that is no number),
    // DISP_E_OVERFLOW when the number does not fit. The target is left alone on failure.
    HRESULT ToShort(int16_t& out) const;
    HRESULT ToLong(int32_t& out) const;
    HRESULT ToIntPtr(intptr_t& out) const;
    HRESULT ToBool(bool& out) const;
    HRESULT ToText(std::string& out) const;
    HRESULT ChangeType(VarType type, Variant& out) const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    HRESULT ToInteger(int64_t low, int64_t high, int64_t& out) const;

    std::variant<std::monostate, int16_t, int32_t, intptr_t, bool, std::string> value_;
};

// The same conversions chosen by the C++ type of the target.
inline HRESULT FromVariant(const Variant& v, int16_t& out) { return v.ToShort(out); }
inline HRESULT FromVariant(const Variant& v, int32_t& out) { return v.ToLong(out); }
inline HRESULT FromVariant(const Variant& v, intptr_t& out) { return v.ToIntPtr(out); }
inline HRESULT FromVariant(const Variant& v, bool& out) { return v.ToBool(out); }
inline HRESULT FromVariant(const Variant& v, std::string& out) { return v.ToText(out); }

}  // namespace platform::com
