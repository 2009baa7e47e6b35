/*
 * Answers program-wide questions from fixed text, the build's file version and the INI file beside
 * the program, and builds two pieces of interface data. The version stamp splits a dotted version
 * into four text parts, checks each part it uses with ParseInt, and packs it as BCD into fixed
 * byte positions of a base stamp. The INI switch is trimmed and compared with "1". Font face names
 * are cut by UTF-8 characters with CutChars before duplicates are dropped, and the cursor is a
 * pair of bit planes laid out row by row.
 */
#include "signsoft/base/program_info.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/version_info.h"
#include "signsoft/base/conversions.h"

namespace {

constexpr uint32_t kBaseStamp = 0x01000001;
constexpr size_t kMaxFaceNameChars = 32;

// A decimal number with an optional sign and nothing else; false otherwise.
bool ParseInt(const std::string& s, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    // A lone sign leaves i at the end and fails on the next line, as an empty string does.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    // At most 18 digits keep value below 10^18, so value * 10 + digit cannot overflow int64_t.
    if (i == s.size() || s.size() - i > 18) return false;
    value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    if (negative) value = -value;
    return true;
}

// Bytes of the first maxChars UTF-8 characters of s.
std::string CutChars(const std::string& s, size_t maxChars) {
    size_t pos = 0;
    for (size_t n = 0; n < maxChars && pos < s.size(); ++n) {
        const auto lead = static_cast<uint8_t>(s[pos]);
        // The lead byte sets the step: 0xC0 and up is two bytes, 0xE0 and up three, 0xF0 and up
        // four, and a stray continuation byte counts as one character. A last character cut short
        // adds its missing bytes to pos, but only the bytes s holds are returned.
        pos += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    return s.substr(0, std::min(pos, s.size()));
}

}  // namespace

std::string GetAppTitle() { return "KVT Sign Software"; }

uint32_t GetSoftwareVersion(const std::string& fileVersion) {
    std::array<std::string, 4> parts = {"1", "0", "1", "1"};
    if (!fileVersion.empty()) {
        size_t start = 0;
        // The fourth part takes the rest of the string, dots and all. A shorter version stops at
        // its last part, and the parts after it keep their defaults.
        for (size_t k = 0; k < 4 && start <= fileVersion.size(); ++k) {
            size_t dot = k < 3 ? fileVersion.find('.', start) : std::string::npos;
            if (dot == std::string::npos) {
                parts[k] = fileVersion.substr(start);
                break;
            }
            parts[k] = fileVersion.substr(start, dot - start);
            start = dot + 1;
        }
    }
    uint32_t stamp = kBaseStamp;
    const std::array<std::pair<size_t, int>, 3> used = {{{0, 24}, {1, 16}, {3, 0}}};
    for (const auto& [index, shift] : used) {
        int64_t value;
        // A part that is empty or no number stops the packing, so "1.x.3.4" gives 0x01000001, with
        // only part a ORed in.
        if (!ParseInt(parts[index], value)) break;
        try {
            stamp |= IntToBcd(value) << shift;
        } catch (const platform::EConvertError&) {
            break;
        }
    }
    return stamp;
}

uint32_t GetSoftwareVersion() { return GetSoftwareVersion(platform::kFileVersion); }

bool ReadMultriProgram(const std::string& configIniPath) {
    const platform::IniFile ini(configIniPath);
    // The value is read into a buffer of 32 characters, as the setting always was.
    std::string value = ini.ReadString("Settings", "MultriProgram", "0").substr(0, 31);
    // Blanks, tabs and line ends around the value are stripped after the cut, so " 1 " counts as
    // true but "01" does not.
    const size_t first = value.find_first_not_of(" \t\r\n");
    const size_t last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return value == "1";
}

bool ReadMultriProgram() { return ReadMultriProgram(platform::InstallFolder() + "config.ini"); }

bool FontEnumProc(const std::string& faceName, std::vector<std::string>& list) {
    const std::string name = CutChars(faceName, kMaxFaceNameChars);
    // Duplicates are found by comparing the cut names, so two faces that share their first 32
    // characters are listed once.
    if (name.empty() || name[0] == '@') return true;
    for (const std::string& present : list)
        if (present == name) return true;
    list.push_back(name);
    return true;
}

SquareCursor CreateSquareCursor(int size) {
    SquareCursor cursor;
    // A size of 0 or less returns an empty cursor: size 0 and no planes.
    if (size <= 0) return cursor;
    cursor.size = size;
    // Each row is rounded up to whole 16-bit words: size 20 gives (20 + 15) / 16 * 2 = 4 bytes,
    // and size 16 gives 2.
    cursor.rowBytes = (size + 15) / 16 * 2;
    cursor.andPlane.assign(static_cast<size_t>(cursor.rowBytes) * size, 0);
    cursor.xorPlane.assign(static_cast<size_t>(cursor.rowBytes) * size, 0);
    // White inside, black on the outermost rows and columns.
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x)
            cursor.xorPlane[static_cast<size_t>(y * cursor.rowBytes + x / 8)] |=
                static_cast<uint8_t>(0x80 >> (x % 8));
    // Sizes 1 and 2 have no inner pixels, so their XOR plane stays all zero. The hot spot is the
    // centre, (10, 10) for size 20.
    cursor.hotX = size / 2;
    cursor.hotY = size / 2;
    return cursor;
}
