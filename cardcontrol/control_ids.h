#pragma once
#include <cstddef>

#include "platform/com/guid.h"

// The fixed identifiers of the card control, shared by the control library and its hosts
// (a host creates the control by kControlClass and calls it through kDispatchInterface).
namespace cardcontrol {

using platform::com::Guid;

constexpr Guid kControlClass = Guid::Literal("{3B8E5A10-6C2D-4F7A-9E41-2D0C7B5F8A01}");
constexpr Guid kPropertyPageClass = Guid::Literal("{3B8E5A11-6C2D-4F7A-9E41-2D0C7B5F8A01}");
constexpr Guid kDispatchInterface = Guid::Literal("{3B8E5A12-6C2D-4F7A-9E41-2D0C7B5F8A01}");
constexpr Guid kEventInterface = Guid::Literal("{3B8E5A13-6C2D-4F7A-9E41-2D0C7B5F8A01}");
constexpr Guid kTypeLibrary = Guid::Literal("{3B8E5A14-6C2D-4F7A-9E41-2D0C7B5F8A01}");

constexpr const char* kControlProgId = "CORVALINDERSTMQ04.CorvalinderSTMQ04Ctrl.1";
constexpr const char* kPropertyPageProgId = "CORVALINDERSTMQ04.CorvalinderSTMQ04PropPage.1";
constexpr const char* kControlTypeName = "CorvalinderST_MQ04 Control";
constexpr const char* kPropertyPageTypeName = "CorvalinderST_MQ04 Property Page";
// The control library's file version.
constexpr const char* kControlVersion = "4.1.0.5";

constexpr const char* kTypeLibraryName = "CORVALINDERST_MQ04Lib";
constexpr const char* kDispatchInterfaceName = "_DCorvalinderST_MQ04";
constexpr const char* kEventInterfaceName = "_DCorvalinderST_MQ04Events";
constexpr uint16_t kTypeLibraryMajor = 1;
constexpr uint16_t kTypeLibraryMinor = 0;
constexpr uint32_t kTypeLibraryLocale = 0x409;

// The longest reply the control hands to a host: a read that only the card's frame bounds
// (firmware version, BIOS, flash page) can fill this many bytes.
constexpr size_t kLargestReply = 9216;
// The card's gamma correction table: 256 entries of two bytes, high byte first. A gamma read
// answered with any other length failed.
constexpr size_t kCardGammaTableSize = 512;

// Activate when visible, set client site first, inside-out, cannot link inside, recompose
// on resize.
constexpr uint32_t kControlMiscStatus = 0x20191;
constexpr int kControlToolboxBitmap = 1;

}  // namespace cardcontrol
