/*
 * Turns a status code into the text a caller shows. The named codes of result.h each get a fixed
 * sentence, and any other code is printed as its eight hex digits.
 */
#include "platform/com/result.h"

#include <cstdio>

namespace platform::com {

std::string ResultMessage(HRESULT hr) {
    switch (hr) {
        case S_OK: return "The operation completed successfully.";
        case S_FALSE: return "The operation completed with a negative answer.";
        case E_UNEXPECTED: return "Catastrophic failure.";
        case E_NOTIMPL: return "Not implemented.";
        case E_NOINTERFACE: return "No such interface supported.";
        case E_POINTER: return "Invalid pointer.";
        case E_FAIL: return "Unspecified error.";
        case E_OUTOFMEMORY: return "Not enough memory.";
        case E_INVALIDARG: return "The parameter is incorrect.";
        case DISP_E_MEMBERNOTFOUND: return "Member not found.";
        case DISP_E_TYPEMISMATCH: return "Type mismatch.";
        case DISP_E_UNKNOWNNAME: return "Unknown name.";
        case DISP_E_EXCEPTION: return "Exception occurred.";
        case DISP_E_OVERFLOW: return "Out of present range.";
        case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
        case CLASS_E_NOAGGREGATION: return "Class does not support aggregation.";
        case CLASS_E_CLASSNOTAVAILABLE: return "The class factory cannot supply the requested class.";
        case REGDB_E_READREGDB: return "Could not read key from registry.";
        case REGDB_E_WRITEREGDB: return "Could not write key to registry.";
        case REGDB_E_CLASSNOTREG: return "Class not registered.";
        case SELFREG_E_TYPELIB: return "The server could not register its type library.";
        case SELFREG_E_CLASS: return "The server could not register its classes.";
        case CO_E_CLASSSTRING: return "Invalid class string.";
        case CO_E_DLLNOTFOUND: return "The server library could not be loaded.";
        case CO_E_ERRORINDLL: return "The server library has no class-object function.";
        // Codes outside the table, including successes other than S_OK and S_FALSE, fall through
        // to the numeric form.
        default: break;
    }
    // Thirty-two bytes hold "Error 0x", eight digits, the period and the terminator with room to
    // spare, so the text is never cut off.
    char text[32];
    // The cast to unsigned prints a failure such as -2147467259 as "Error 0x80004005." rather than
    // with a sign and a shorter digit string.
    std::snprintf(text, sizeof text, "Error 0x%08X.", static_cast<unsigned>(hr));
    return text;
}

}  // namespace platform::com
