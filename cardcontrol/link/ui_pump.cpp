/*
 * Holds the wait hook in an atomic; a null hook falls back to the one that does nothing.
 */
#include "cardcontrol/link/ui_pump.h"

#include <atomic>

namespace cardcontrol {

namespace {
void NoPump() {}
std::atomic<UiPumpHook> g_hook{&NoPump};
}  // namespace

void SetUiPumpHook(UiPumpHook hook) { g_hook = hook ? hook : &NoPump; }

void PumpUiMessages() { g_hook.load()(); }

}  // namespace cardcontrol
