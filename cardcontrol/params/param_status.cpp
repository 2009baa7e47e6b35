/*
 * Records, per thread, why a conversion could not open its file, for LastFileError to report.
 */
#include "cardcontrol/params/param_status.h"

namespace cardparams {

namespace {
thread_local std::string lastFileError;
}  // namespace

const std::string& LastFileError() { return lastFileError; }

ParamStatus FileNotOpened(const std::string& why) {
    lastFileError = why;
    return kStatusFileNotOpened;
}

}  // namespace cardparams
