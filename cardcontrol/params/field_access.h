#pragma once
#include <cstdint>
#include <type_traits>

// Accessors that read and write one member of a parameter record as a 32-bit value, so that
// tables of fields can name their member once. Used inside the parameter library only.
namespace cardparams::detail {

template <typename T>
T Narrow(uint32_t value) {
    return static_cast<T>(value);
}

// A char of OrderNumber counts as its unsigned byte.
template <typename T>
uint32_t Widen(T value) {
    return static_cast<std::make_unsigned_t<T>>(value);
}

}  // namespace cardparams::detail

// A getter and a setter (truncating to the member's type) of a scalar member, or of one
// element of an array member, as two captureless lambdas taking the element index.
#define CARDPARAMS_SCALAR(R, member)                                           \
    [](const R& r, int) -> uint32_t { return ::cardparams::detail::Widen(r.member); }, \
        [](R& r, int, uint32_t v) {                                            \
            r.member = ::cardparams::detail::Narrow<std::remove_reference_t<decltype(r.member)>>(v); \
        }
#define CARDPARAMS_ELEMENT(R, member)                                                \
    [](const R& r, int i) -> uint32_t { return ::cardparams::detail::Widen(r.member[i]); }, \
        [](R& r, int i, uint32_t v) {                                                \
            r.member[i] = ::cardparams::detail::Narrow<std::remove_reference_t<decltype(r.member[0])>>(v); \
        }
