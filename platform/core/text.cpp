/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page. UTF-8 and UTF-16 convert directly
 * through the per-character encoders and the decoder here, and broken input becomes U+FFFD. ANSI
 * conversions go through iconv with UTF-16LE bytes on the other side, and the UTF-8 forms chain
 * through UTF-16. Each ANSI call reads the code page name anew and takes a descriptor from a
 * per-thread cache, which resets the descriptor's state each time it hands it out. Convert runs
 * the descriptor until it meets a bad or cut-off sequence; the caller then writes a substitute,
 * skips the bytes and resets the state before going on.
 */
#include "platform/core/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Used when the environment names no code page, or names one that iconv cannot open in both
// directions.
constexpr const char* kDefaultCodePage = "WINDOWS-1252";

// Writes c as one to four bytes, chosen by its range; for example U+00E9 gives 0xC3 0xA9 (0xC0 |
// 3, then 0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Values above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives 0xD800
// | 0x3D and then 0xDC00 | 0x200.
void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// Decodes one character at pos and moves past it; a broken sequence gives U+FFFD and moves
// past the bytes that belonged to it so far.
char32_t NextUtf8(std::string_view s, size_t& pos) {
    auto b = static_cast<unsigned char>(s[pos++]);
    if (b < 0x80) return b;
    int more;
    char32_t c, min;
    // Lead bytes 0xC0, 0xC1, 0xF5 and above, and bare continuation bytes, are rejected at once;
    // min is the least value that each length may encode.
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, c = b & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < more; ++i) {
        if (pos >= s.size()) return kReplacement;
        auto t = static_cast<unsigned char>(s[pos]);
        // A failing byte is not consumed, so the next call decodes it on its own; E0 80 thus gives
        // two U+FFFD.
        if ((t & 0xC0) != 0x80) return kReplacement;
        // After the first continuation, c holds the top bits, so shifting it by the remaining
        // 6-bit groups gives the least value still reachable: E0 80 yields 0, below 0x800; ED A0
        // yields 0x360, a surrogate; F4 90 yields 0x110, which becomes 0x110000 after the shift.
        c = (c << 6) | (t & 0x3F);
        // A second byte that can only start an overlong form, a surrogate or a value beyond
        // U+10FFFF ends the sequence before it.
        if (i == 0 && more >= 2 && ((c << (6 * (more - 1))) < min || (more == 2 && c >= 0x360 && c <= 0x37F) ||
                                    (more == 3 && (c << 12) > 0x10FFFF)))
            return kReplacement;
        ++pos;
    }
    return c;
}

// Conversion descriptors are kept per thread and per direction, as opening one is costly.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& [names, cd] : open_) iconv_close(cd);
    }
    // A name pair that iconv cannot open is also stored, as (iconv_t)-1, so it is not tried again
    // on this thread.
    iconv_t Get(const std::string& from, const std::string& to) {
        auto key = std::make_pair(from, to);
        auto it = open_.find(key);
        if (it == open_.end()) it = open_.emplace(key, iconv_open(to.c_str(), from.c_str())).first;
        // Resets the shift state, so every caller starts from the initial state whatever a
        // previous user left behind.
        if (it->second != reinterpret_cast<iconv_t>(-1)) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

iconv_t Descriptor(const std::string& from, const std::string& to) {
    // One cache per thread, so two threads never use the same descriptor at once; its descriptors
    // are closed when the thread ends.
    thread_local IconvCache cache;
    return cache.Get(from, to);
}

// A code page counts only if iconv opens it in both directions, since text goes both ways through
// it.
bool Usable(const std::string& codePage) {
    return Descriptor(codePage, "UTF-16LE") != reinterpret_cast<iconv_t>(-1) &&
           Descriptor("UTF-16LE", codePage) != reinterpret_cast<iconv_t>(-1);
}

// Done means all input was used. Invalid means a sequence the source lacks, or a character the
// target cannot hold. Incomplete means the input ends inside a multibyte sequence.
enum class Stop { Done, Invalid, Incomplete };

// Runs iconv over input from pos into out until the end or a byte sequence it cannot take.
Stop Convert(iconv_t cd, std::string_view input, size_t& pos, std::string& out) {
    char buffer[4096];
    for (;;) {
        char* in = const_cast<char*>(input.data() + pos);
        size_t inLeft = input.size() - pos;
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        // With no input left, a null input pointer makes iconv write the sequence that returns a
        // stateful encoding to its initial state.
        size_t rc = iconv(cd, inLeft ? &in : nullptr, &inLeft, &o, &outLeft);
        // errno is read before append, which may change it.
        int err = errno;
        out.append(buffer, static_cast<size_t>(o - buffer));
        // pos counts the bytes iconv consumed, so on a stop it is the offset of the offending
        // sequence.
        pos = input.size() - inLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) return Stop::Done;
            continue;
        }
        // E2BIG only means the buffer filled up; what was written is already kept, so the loop
        // goes round again.
        if (err == E2BIG) continue;
        return err == EINVAL ? Stop::Incomplete : Stop::Invalid;
    }
}

std::string Utf16ToBytesLE(std::u16string_view s) {
    std::string bytes;
    bytes.reserve(s.size() * 2);
    for (char16_t c : s) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::u16string BytesLEToUtf16(const std::string& bytes) {
    std::u16string s;
    s.reserve(bytes.size() / 2);
    // A trailing odd byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        s += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return s;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) AppendUtf16(out, NextUtf8(utf8, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate followed by a low one makes one character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string AnsiCodePage() {
    std::string name = kDefaultCodePage;
    // A variable that is set but empty counts as unset. A name of all digits is taken as a Windows
    // code page number; other names pass to iconv as they are.
    if (const char* env = std::getenv("LEDSUITE_ANSI_CODEPAGE"); env && *env) {
        name = env;
        if (name == "65001")
            name = "UTF-8";
        else if (name.find_first_not_of("0123456789") == std::string::npos)
            name = "CP" + name;
    }
    // The name is read on each call, so a change to the variable applies from the next conversion
    // on.
    return Usable(name) ? name : kDefaultCodePage;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    iconv_t cd = Descriptor(AnsiCodePage(), "UTF-16LE");
    std::string bytes;
    size_t pos = 0;
    for (;;) {
        Stop stop = Convert(cd, ansi, pos, bytes);
        if (stop == Stop::Done) break;
        bytes += "\xFD\xFF";  // U+FFFD
        // A cut-off sequence can only be the end of the input, so one U+FFFD stands for it and
        // conversion ends.
        if (stop == Stop::Incomplete) break;
        // Skips one byte of the invalid sequence and resets the state before converting the rest.
        ++pos;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return BytesLEToUtf16(bytes);
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
    iconv_t cd = Descriptor("UTF-16LE", AnsiCodePage());
    std::string input = Utf16ToBytesLE(utf16);
    std::string out;
    size_t pos = 0;
    // Convert works on the UTF-16LE bytes, so pos is a byte offset, and halving it gives the code
    // unit that failed.
    while (Convert(cd, input, pos, out) != Stop::Done) {
        out += '?';
        // Skip the whole character: a surrogate pair is one.
        size_t unit = pos / 2;
        bool pair = unit + 1 < utf16.size() && utf16[unit] >= 0xD800 && utf16[unit] <= 0xDBFF &&
                    utf16[unit + 1] >= 0xDC00 && utf16[unit + 1] <= 0xDFFF;
        // A lone high surrogate at the end stops as Incomplete; min keeps pos inside the input.
        pos = std::min(input.size(), pos + (pair ? 4 : 2));
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) { return Utf16ToUtf8(AnsiToUtf16(ansi)); }

std::string Utf8ToAnsi(std::string_view utf8) { return Utf16ToAnsi(Utf8ToUtf16(utf8)); }

std::string CutAnsi(std::string_view ansi, size_t maxBytes) {
    if (ansi.size() <= maxBytes) return std::string(ansi);
    std::string_view head = ansi.substr(0, maxBytes);
    // Only the place where conversion of the head stops matters; the converted text in scratch is
    // thrown away.
    iconv_t cd = Descriptor(AnsiCodePage(), "UTF-16LE");
    std::string scratch;
    size_t pos = 0;
    for (;;) {
        scratch.clear();
        Stop stop = Convert(cd, head, pos, scratch);
        if (stop == Stop::Done) return std::string(head);
        // The head ends inside a character, which is left out. For example, with CP936 text of one
        // ASCII letter and one two-byte character and maxBytes 2, the head holds the letter and a
        // lead byte; Convert stops at pos 1, and only the letter is returned.
        if (stop == Stop::Incomplete) return std::string(head.substr(0, pos));
        ++pos;  // a byte that is no character stands alone
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // namespace platform
