#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Program-level helpers of the sign software: title, version stamp, the second-copy
// switch, the font list and the image editor's brush cursor.

// "KVT Sign Software".
std::string GetAppTitle();

// The 32-bit version stamp compared with the stored "SoftwareVersion": 0x01000001 OR
// BCD(a) << 24 OR BCD(b) << 16 OR BCD(d) for the file version "a.b.c.d". Missing parts
// take the defaults 1, 0, 1, 1; a part that is no number ends the stamp there.
uint32_t GetSoftwareVersion(const std::string& fileVersion);
// The stamp of this program's file version.
uint32_t GetSoftwareVersion();

// True when "MultriProgram" in section "Settings" of the INI file is "1" (trimmed,
// any case), which allows a second running copy.
bool ReadMultriProgram(const std::string& configIniPath);
// The same for "config.ini" beside the program.
bool ReadMultriProgram();

// Adds a font family's face name (cut to 32 characters) to list unless it begins with "@"
// or the list holds it already. Returns true: the enumeration always goes on.
bool FontEnumProc(const std::string& faceName, std::vector<std::string>& list);

// A monochrome cursor: both planes hold size rows of rowBytes bytes (padded to 16-bit
// words), leftmost pixel in the most significant bit.
struct SquareCursor {
    int size = 0;
    int rowBytes = 0;
    std::vector<uint8_t> andPlane;  // all 0
    std::vector<uint8_t> xorPlane;  // white square (1) with a black 1-pixel border (0)
    int hotX = 0;
    int hotY = 0;
};
SquareCursor CreateSquareCursor(int size);
