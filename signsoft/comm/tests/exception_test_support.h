#pragma once
#include <exception>
#include <string>

#include "signsoft/base/qvapp_exception.h"

// The code of the EQvappException that f raises; -1 when it raises nothing.
template <typename F>
int QvappCodeOf(F&& f) {
    try {
        f();
    } catch (const EQvappException& e) {
        return e.Code();
    }
    return -1;
}

// The message of the exception that f raises; empty when it raises nothing.
template <typename F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
