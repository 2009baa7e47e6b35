#pragma once
#include "platform/com/guid.h"

// The identifiers of the test server library, shared by the server and its tests.
namespace test_server {

using platform::com::Guid;

constexpr Guid kCalcClass = Guid::Literal("{6F0C2D31-8A54-4E2B-9B7D-1C3E5A7F9021}");
constexpr Guid kCalcInterface = Guid::Literal("{6F0C2D32-8A54-4E2B-9B7D-1C3E5A7F9021}");
constexpr Guid kTypeLib = Guid::Literal("{6F0C2D33-8A54-4E2B-9B7D-1C3E5A7F9021}");
// Registered to the library, which does not serve it.
constexpr Guid kUnservedClass = Guid::Literal("{6F0C2D34-8A54-4E2B-9B7D-1C3E5A7F9021}");
constexpr const char* kCalcProgId = "LedSuite.TestCalc.1";
constexpr const char* kUnservedProgId = "LedSuite.TestUnserved.1";

}  // namespace test_server
