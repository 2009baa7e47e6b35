#pragma once
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/core/text.h"

namespace platform::com {

// The members of a dispatch interface, bound to member functions of T. Parameters and
// results of the types short (int16_t), long (int32_t), pointer-sized integer (intptr_t),
// bool and text (std::string) convert from and to variants; a void function returns empty.
//
//   static const DispatchTable<Calc>& Table() {
//       static const DispatchTable<Calc> table = DispatchTable<Calc>()
//           .Method(1, "Add", &Calc::Add)
//           .Method(2, "Name", &Calc::Name);
//       return table;
//   }
template <class T>
class DispatchTable {
public:
    // The interface identifier under which the object also answers as IDispatch.
    DispatchTable&& Interface(const Guid& iid) && {
        iid_ = iid;
        return std::move(*this);
    }

    template <typename R, typename... Args>
    DispatchTable&& Method(DispId id, std::string name, R (T::*fn)(Args...)) && {
        Add<R, Args...>(id, std::move(name), [fn](T& object, auto&... args) { return (object.*fn)(args...); });
        return std::move(*this);
    }
    template <typename R, typename... Args>
    DispatchTable&& Method(DispId id, std::string name, R (T::*fn)(Args...) const) && {
        Add<R, Args...>(id, std::move(name), [fn](T& object, auto&... args) { return (object.*fn)(args...); });
        return std::move(*this);
    }

    const std::optional<Guid>& InterfaceId() const { return iid_; }

    HRESULT GetIDsOfNames(std::span<const std::string> names, DispId* ids) const {
        if (names.empty()) return S_OK;
        if (!ids) return E_POINTER;
        for (size_t i = 0; i < names.size(); ++i) ids[i] = DISPID_UNKNOWN;
        const Entry* entry = FindName(names[0]);
        if (!entry) return DISP_E_MEMBERNOTFOUND;
        ids[0] = entry->id;
        return names.size() > 1 ? DISP_E_UNKNOWNNAME : S_OK;
    }

    // Never lets an exception out: a failing member gives DISP_E_EXCEPTION.
    HRESULT Invoke(T& object, DispId id, std::span<const Variant> args, Variant* result) const noexcept {
        const Entry* entry = FindId(id);
        if (!entry) return DISP_E_MEMBERNOTFOUND;
        if (args.size() != entry->argumentCount) return DISP_E_BADPARAMCOUNT;
        try {
            Variant value;
            HRESULT hr = entry->call(object, args, value);
            if (Succeeded(hr) && result) *result = std::move(value);
            return hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return DISP_E_EXCEPTION;
        }
    }

private:
    using Call = std::function<HRESULT(T&, std::span<const Variant>, Variant&)>;
    struct Entry {
        DispId id;
        std::string name;
        size_t argumentCount;
        Call call;
    };

    template <typename R, typename... Args, typename Fn>
    void Add(DispId id, std::string name, Fn fn) {
        Call call = [fn](T& object, std::span<const Variant> args, Variant& result) -> HRESULT {
            std::tuple<std::decay_t<Args>...> values;
            HRESULT hr = Convert(args, values, std::index_sequence_for<Args...>{});
            if (Failed(hr)) return hr;
            auto invoke = [&](auto&... v) { return fn(object, v...); };
            if constexpr (std::is_void_v<R>) {
                std::apply(invoke, values);
                result = Variant();
            } else {
                result = Variant(std::apply(invoke, values));
            }
            return S_OK;
        };
        entries_.push_back(Entry{id, std::move(name), sizeof...(Args), std::move(call)});
    }

    template <typename Tuple, size_t... I>
    static HRESULT Convert(std::span<const Variant> args, Tuple& values, std::index_sequence<I...>) {
        (void)args;  // unused for a member without parameters
        HRESULT hr = S_OK;
        ((Succeeded(hr) ? void(hr = FromVariant(args[I], std::get<I>(values))) : void()), ...);
        return hr;
    }

    const Entry* FindName(const std::string& name) const {
        for (const Entry& e : entries_)
            if (EqualIgnoringAsciiCase(e.name, name)) return &e;
        return nullptr;
    }

    const Entry* FindId(DispId id) const {
        for (const Entry& e : entries_)
            if (e.id == id) return &e;
        return nullptr;
    }

    std::optional<Guid> iid_;
    std::vector<Entry> entries_;
};

// A dispatch object whose members are the table that Derived::Table() returns. It also
// answers the table's interface identifier with its IDispatch. Extra interfaces may follow.
template <class Derived, class... Extra>
class DispatchObject : public ComObject<IDispatch, Extra...> {
public:
    HRESULT QueryInterface(const Guid& iid, void** out) override {
        const std::optional<Guid>& own = Derived::Table().InterfaceId();
        if (out && own && iid == *own) {
            *out = static_cast<IDispatch*>(this);
            this->AddRef();
            return S_OK;
        }
        return ComObject<IDispatch, Extra...>::QueryInterface(iid, out);
    }
    HRESULT GetIDsOfNames(std::span<const std::string> names, DispId* ids) override {
        return Derived::Table().GetIDsOfNames(names, ids);
    }
    HRESULT Invoke(DispId id, std::span<const Variant> args, Variant* result) override {
        return Derived::Table().Invoke(static_cast<Derived&>(*this), id, args, result);
    }
};

}  // namespace platform::com
