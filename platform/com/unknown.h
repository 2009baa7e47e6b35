#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "platform/com/guid.h"
#include "platform/com/module.h"
#include "platform/com/result.h"

namespace platform::com {

// The root of every interface: reference counting and the query for another interface by
// its identifier. An interface class names its identifier as kIid and, unless it derives
// from IUnknown directly, its base interface as Base.
class IUnknown {
public:
    static constexpr Guid kIid = Guid::Literal("{00000000-0000-0000-C000-000000000046}");

    // Stores an interface of the object with one reference added, or null and E_NOINTERFACE.
    virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
    // Both return the new count.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// An owning interface pointer: one reference while it holds the object.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on p.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr Adopt(T* p) {
        ComPtr ptr;
        ptr.p_ = p;
        return ptr;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(p_, nullptr); }
    // Releases what is held and returns the slot for a function that stores a new reference.
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }

    // Queries the object for interface U.
    template <class U>
    HRESULT As(ComPtr<U>& out) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(U::kIid, out.Out());
    }

private:
    T* p_ = nullptr;
};

namespace detail {

template <class I>
bool Answers(const Guid& iid) {
    if (iid == I::kIid) return true;
    if constexpr (requires { typename I::Base; })
        return Answers<typename I::Base>(iid);
    else
        return false;
}

template <class First, class... Rest>
struct FirstOf {
    using Type = First;
};

}  // namespace detail

// An object that implements the interfaces listed: reference counting, the query by
// identifier (also for each interface's bases) and a hold on its library while it lives.
// It starts with no reference; the creator takes the first with QueryInterface or ComPtr.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() { ModuleLocks::Lock(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() { ModuleLocks::Unlock(); }

    HRESULT QueryInterface(const Guid& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IUnknown::kIid) {
            using First = typename detail::FirstOf<Interfaces...>::Type;
            *out = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            // The first listed interface that is iid or derives from it.
            auto pick = [&]<class I>(I* self) {
                if (!*out && detail::Answers<I>(iid)) *out = self;
            };
            (pick(static_cast<Interfaces*>(this)), ...);
        }
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
    uint32_t Release() override {
        uint32_t left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<uint32_t> refs_{0};
};

}  // namespace platform::com
