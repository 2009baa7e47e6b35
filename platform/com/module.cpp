/*
 * Keeps this library's object and server-lock counts in process-wide atomics and finds the file
 * this code was loaded from. Each server lock also takes a general lock, so CanUnloadNow sees both
 * kinds.
 */
#include "platform/com/module.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>

namespace platform::com {

namespace {
std::atomic<long> g_locks{0};
std::atomic<long> g_serverLocks{0};
}

void ModuleLocks::Lock() { g_locks.fetch_add(1); }
void ModuleLocks::Unlock() { g_locks.fetch_sub(1); }
long ModuleLocks::Count() { return g_locks.load(); }

void ModuleLocks::LockServer() {
    g_serverLocks.fetch_add(1);
    Lock();
}

bool ModuleLocks::UnlockServer() {
    long held = g_serverLocks.load();
    // The compare-exchange loop lowers the count only while it is positive, so two racing unlocks
    // cannot both take the last server lock.
    do {
        if (held <= 0) return false;
    } while (!g_serverLocks.compare_exchange_weak(held, held - 1));
    Unlock();
    return true;
}

std::string ModulePath() {
    Dl_info info{};
    // dladdr on this function's own address names the file that holds it; the result is empty when
    // that fails.
    if (!::dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname) return {};
    std::error_code ec;
    std::filesystem::path path = std::filesystem::canonical(info.dli_fname, ec);
    // canonical fails for a path that does not resolve, and absolute then still gives a full path.
    if (ec) path = std::filesystem::absolute(info.dli_fname, ec);
    return path.string();
}

}  // namespace platform::com
