/*
 * Defines the status codes of this layer as signed 32-bit values in the HRESULT layout, where a
 * set top bit marks failure, along with the tests for success and failure. Each named code is a
 * compile-time constant, so it can label a switch case.
 */
#pragma once
#include <cstdint>
#include <string>

namespace platform::com {

// A status code in the Windows HRESULT layout: negative means failure.
using HRESULT = int32_t;

// Hex literals above 0x7FFFFFFF are unsigned; the cast wraps them to negative values, so
// 0x80004005 becomes -2147467259 and Failed reports it.
constexpr HRESULT MakeResult(uint32_t code) { return static_cast<HRESULT>(code); }
// Any non-negative code counts as success, so S_FALSE (1) passes Succeeded even though it carries
// a negative answer.
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
// Callers that only test Failed treat S_FALSE like S_OK; those that need the answer must compare
// with S_OK.
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
constexpr HRESULT E_POINTER = MakeResult(0x80004003);
constexpr HRESULT E_FAIL = MakeResult(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);

constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeResult(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeResult(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = MakeResult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MakeResult(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeResult(0x8002000E);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeResult(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = MakeResult(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeResult(0x80040151);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
constexpr HRESULT SELFREG_E_TYPELIB = MakeResult(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = MakeResult(0x80040201);
constexpr HRESULT CO_E_CLASSSTRING = MakeResult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeResult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MakeResult(0x800401F9);

// The text a caller shows for a status ("Member not found.", "Type mismatch."); unknown
// codes read "Error 0x8xxxxxxx.".
std::string ResultMessage(HRESULT hr);

}  // namespace platform::com
