#pragma once
#include <exception>

// Runs one access to stored settings by itself: a value that is missing or of another
// type, or a write that cannot be stored, raises and is passed over, so that a read keeps
// what the control or record holds and the rest go on.
template <typename Access>
void Guarded(Access access) {
    try {
        access();
    } catch (const std::exception&) {
    }
}
