/*
 * Converts a Variant's held value to each wanted type the way a dispatch call coerces a parameter.
 * The three integer targets go through ToInteger, which widens the held number (or parses a text
 * with ParseInteger) to 64 bits and then checks the target's range. ToBool and ChangeType build on
 * these conversions, and ChangeType writes its result only when the conversion succeeds.
 */
#include "platform/com/variant.h"

#include <cstdint>
#include <limits>

#include "platform/core/text.h"

namespace platform::com {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A decimal number with optional blanks around it and an optional sign.
HRESULT ParseInteger(const std::string& text, int64_t& out) {
    // Blanks are trimmed from both ends first, so " 42 " parses as 42; a text of only blanks, or
    // of only a sign, is a type mismatch.
    size_t i = 0, end = text.size();
    while (i < end && IsSpace(text[i])) ++i;
    while (end > i && IsSpace(text[end - 1])) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return DISP_E_TYPEMISMATCH;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return DISP_E_TYPEMISMATCH;
        // Past this bound, multiplying by 10 and adding a digit could wrap. Any value that trips
        // it already exceeds the signed 64-bit range, so the remaining characters are only checked
        // for being digits.
        if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) overflow = true;
        if (!overflow) value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    // A negative magnitude may be one larger: "-9223372036854775808" is accepted, and the unsigned
    // negation below turns it into INT64_MIN.
    if (overflow || value > uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0))
        return DISP_E_OVERFLOW;
    out = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    return S_OK;
}

}  // namespace

HRESULT Variant::ToInteger(int64_t low, int64_t high, int64_t& out) const {
    int64_t value = 0;
    switch (Type()) {
        // Empty converts to 0 and a true Bool to -1, and both still pass the range check below.
        case VarType::Empty: break;
        case VarType::Short: value = std::get<int16_t>(value_); break;
        case VarType::Long: value = std::get<int32_t>(value_); break;
        case VarType::IntPtr: value = std::get<intptr_t>(value_); break;
        case VarType::Bool: value = std::get<bool>(value_) ? -1 : 0; break;
        case VarType::Text: {
            HRESULT hr = ParseInteger(std::get<std::string>(value_), value);
            if (Failed(hr)) return hr;
            break;
        }
    }
    // The range check applies to every source, so "40000" gives DISP_E_OVERFLOW for a Short but
    // succeeds for a Long.
    if (value < low || value > high) return DISP_E_OVERFLOW;
    out = value;
    return S_OK;
}

HRESULT Variant::ToShort(int16_t& out) const {
    int64_t v;
    HRESULT hr = ToInteger(INT16_MIN, INT16_MAX, v);
    if (Succeeded(hr)) out = static_cast<int16_t>(v);
    return hr;
}

HRESULT Variant::ToLong(int32_t& out) const {
    int64_t v;
    HRESULT hr = ToInteger(INT32_MIN, INT32_MAX, v);
    if (Succeeded(hr)) out = static_cast<int32_t>(v);
    return hr;
}

HRESULT Variant::ToIntPtr(intptr_t& out) const {
    int64_t v;
    HRESULT hr = ToInteger(INTPTR_MIN, INTPTR_MAX, v);
    if (Succeeded(hr)) out = static_cast<intptr_t>(v);
    return hr;
}

HRESULT Variant::ToBool(bool& out) const {
    if (Type() == VarType::Bool) {
        out = std::get<bool>(value_);
        return S_OK;
    }
    if (Type() == VarType::Text) {
        const std::string& text = std::get<std::string>(value_);
        if (EqualIgnoringAsciiCase(text, "true")) return out = true, S_OK;
        if (EqualIgnoringAsciiCase(text, "false")) return out = false, S_OK;
    }
    // Any other text, and every numeric or Empty value, takes the full 64-bit conversion: "0" and
    // Empty give false, " 7 " gives true, and "yes" gives DISP_E_TYPEMISMATCH.
    int64_t v;
    HRESULT hr = ToInteger(INT64_MIN, INT64_MAX, v);
    if (Succeeded(hr)) out = v != 0;
    return hr;
}

HRESULT Variant::ToText(std::string& out) const {
    switch (Type()) {
        case VarType::Empty: out.clear(); break;
        case VarType::Short: out = std::to_string(std::get<int16_t>(value_)); break;
        case VarType::Long: out = std::to_string(std::get<int32_t>(value_)); break;
        case VarType::IntPtr: out = std::to_string(std::get<intptr_t>(value_)); break;
        // These spellings are the ones ToBool reads back through its case-insensitive match.
        case VarType::Bool: out = std::get<bool>(value_) ? "True" : "False"; break;
        case VarType::Text: out = std::get<std::string>(value_); break;
    }
    return S_OK;
}

HRESULT Variant::ChangeType(VarType type, Variant& out) const {
    // The lambda takes a zero value of the target type by copy, fills it through the matching To
    // method, and only then replaces out, so a failed conversion leaves out as it was.
    auto convert = [&](auto value, HRESULT (Variant::*to)(decltype(value)&) const) {
        HRESULT hr = (this->*to)(value);
        if (Succeeded(hr)) out = Variant(std::move(value));
        return hr;
    };
    switch (type) {
        case VarType::Empty: out = Variant(); return S_OK;
        case VarType::Short: return convert(int16_t(0), &Variant::ToShort);
        case VarType::Long: return convert(int32_t(0), &Variant::ToLong);
        case VarType::IntPtr: return convert(intptr_t(0), &Variant::ToIntPtr);
        case VarType::Bool: return convert(false, &Variant::ToBool);
        case VarType::Text: return convert(std::string(), &Variant::ToText);
    }
    return DISP_E_TYPEMISMATCH;
}

}  // namespace platform::com
