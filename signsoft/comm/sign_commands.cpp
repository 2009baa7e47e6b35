/*
 * Carries out sign operations over one TCommunication link, choosing per call between single-frame
 * byte commands and, from protocol version 3 on, command files sent with SendCommandFile and files
 * read back with ReadFile. A byte command is sent by SendCommand and answered in a fixed order:
 * WaitReply for the same code, the answer bytes, then WaitReady. Several commands read no answer
 * at all when link.Address is 0. The text and byte builders for the clock and the information text
 * are kept apart from the link code so they can be used on their own.
 */
#include "signsoft/comm/sign_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/core/file_time.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/packet_io.h"
#include "signsoft/base/qvapp_exception.h"

namespace {

// ReadSignBrightness cuts a longer "$BRIGHT$" file to this many bytes.
constexpr size_t kBrightnessSize = 159;
// Both information readers drop characters past this length instead of starting a new line.
constexpr size_t kMaxInfoLine = 4096;
// Far above any sign's status text: a sign that keeps sending lines without "END" ends
// the read here instead of holding it until Cancel.
constexpr size_t kMaxInfoText = 256 * 1024;

bool UsesFiles(const TCommunication& link) { return link.GetProtocolVersionOfLink() >= 3; }

// Each command is one fresh frame holding the code byte, then any arguments; with no arguments
// only the code byte is sent.
void SendCommand(TCommunication& link, char code, const std::vector<uint8_t>& arguments = {}) {
    link.ResetState();
    link.WriteByte(static_cast<uint8_t>(code));
    if (!arguments.empty()) link.WriteBytes(arguments.data(), static_cast<int>(arguments.size()));
    link.SendFrame();
}

// One answer byte; it serves both as a result byte and as a character of the 'C' information text.
uint8_t ReadResult(TCommunication& link) {
    uint8_t result = 0;
    link.ReadBytes(&result, 1);
    return result;
}

// Waits for the answer to code and fails with failCode when its result byte is 0.
void ExpectSuccess(TCommunication& link, char code, uint8_t failCode) {
    // A zero result throws before WaitReady, so the reply is left unfinished on failure.
    link.WaitReply(code);
    if (ReadResult(link) == 0) throw EQvappException(failCode);
    link.WaitReady();
}

std::vector<uint8_t> ReadWholeFile(TCommunication& link, const std::string& name) {
    platform::MemoryStream stream;
    ReadFile(link, name, stream);
    return stream.Bytes();
}

// The callback gets step 1, the text and zero counts; an empty callback is skipped.
void Report(const TTransferProgress& progress, const char* text) {
    if (progress) progress(1, text, 0, 0);
}

}  // namespace

int TSignClock::Weekday() const {
    using namespace std::chrono;
    // c_encoding counts from Sunday 0, so 2024-01-01, a Monday, gives 1.
    const year_month_day date{year{Year}, month{static_cast<unsigned>(Month)}, day{static_cast<unsigned>(Day)}};
    return static_cast<int>(weekday{sys_days{date}}.c_encoding());
}

// The upper bound is exclusive at 1 January of the year after the last, so all of 31 December 2255
// still holds.
bool SignClockHolds(double dateTime) {
    // Also false for a value that is not a number.
    return dateTime >= platform::EncodeDate(kSignClockFirstYear, 1, 1) &&
           dateTime < platform::EncodeDate(kSignClockLastYear + 1, 1, 1);
}

std::vector<uint8_t> ClockCommandBytes(const TSignClock& clock) {
    // Year + 48 fits one byte because 2000 + 48 is 2048, a multiple of 256: 2024 gives 2072, which
    // the cast turns into 24.
    return {static_cast<uint8_t>(clock.Second), static_cast<uint8_t>(clock.Minute),
            static_cast<uint8_t>(clock.Hour),   static_cast<uint8_t>(clock.Weekday()),
            static_cast<uint8_t>(clock.Day),    static_cast<uint8_t>(clock.Month),
            static_cast<uint8_t>(clock.Year + 48), 0};
}

std::string SetTimeCommandText(const TSignClock& clock) {
    // For 2024-03-05 14:07:09, a Tuesday, this gives "settime 202403051407092".
    char text[64];
    std::snprintf(text, sizeof text, "settime %04d%02d%02d%02d%02d%02d%d", clock.Year, clock.Month, clock.Day,
                  clock.Hour, clock.Minute, clock.Second, clock.Weekday());
    return text;
}

std::vector<std::string> SplitInfoLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            // "END" is tested before it is stored, so it never appears in the result and anything
            // after it is ignored.
            if (line == "END") return lines;
            lines.push_back(line);
            line.clear();
        } else if (static_cast<uint8_t>(c) >= 0x20 && line.size() < kMaxInfoLine) {
            line += c;
        }
    }
    // A last line with no line feed is kept; empty lines before "END" are kept too.
    if (!line.empty() && line != "END") lines.push_back(line);
    return lines;
}

void EnterProgrammingMode(TCommunication& link) {
    SendCommand(link, '!');
    ExpectSuccess(link, '!', qeTimeout);
}

void ClearSignMemory(TCommunication& link, const TTransferProgress& progress) {
    Report(progress, "Clearing memory...");
    if (UsesFiles(link)) {
        SendCommandFile(link, "$CMD$", "clear ");
        return;
    }
    SendCommand(link, 'A');
    // With address 0 the answer to 'A' is not read.
    if (link.Address != 0) ExpectSuccess(link, 'A', qeUnknownError);
}

void SetSignClock(TCommunication& link, const TSignClock& clock, const TTransferProgress& progress) {
    Report(progress, "Adjusting time...");
    if (UsesFiles(link)) {
        SendCommandFile(link, "$CMD$", SetTimeCommandText(clock));
        return;
    }
    SendCommand(link, 'B', ClockCommandBytes(clock));
    // The answer to 'B' is waited for, but no result byte is read from it.
    if (link.Address != 0) {
        link.WaitReply('B');
        link.WaitReady();
    }
}

std::vector<std::string> ReadSignInformation(TCommunication& link) {
    if (UsesFiles(link)) {
        const auto bytes = ReadWholeFile(link, "$INF$");
        return SplitInfoLines(std::string(bytes.begin(), bytes.end()));
    }
    SendCommand(link, 'C');
    link.WaitReply('C');
    std::vector<std::string> lines;
    std::string line;
    // The counter also counts dropped characters, so the limit is on bytes received, not on text
    // kept.
    for (size_t read = 0;; ++read) {
        if (read == kMaxInfoText)
            throw platform::Exception("The sign's information has no \"END\" within " + std::to_string(kMaxInfoText) +
                                      " bytes.");
        const char c = static_cast<char>(ReadResult(link));
        if (c != '\n') {
            if (static_cast<uint8_t>(c) >= 0x20 && line.size() < kMaxInfoLine) line += c;
            continue;
        }
        // Compared only at a line feed, so "END" has to stand alone on its line; a carriage return
        // before it has already been dropped.
        if (line == "END") break;
        lines.push_back(line);
        line.clear();
    }
    link.WaitReady();
    return lines;
}

void RemoveSignFiles(TCommunication& link, const std::vector<std::string>& names) {
    if (UsesFiles(link)) {
        std::string text = "remove ";
        // Names are joined with trailing blanks: {"A", "B"} gives "remove A B ".
        for (const auto& name : names) text += name + " ";
        SendCommandFile(link, "$CMD$", text);
        return;
    }
    for (const auto& name : names) {
        const auto padded = PaddedSignName(name);
        // Each name goes out as its own '4' command; its result byte is read and ignored.
        SendCommand(link, '4', std::vector<uint8_t>(padded.begin(), padded.end()));
        link.WaitReply('4');
        ReadResult(link);
        link.WaitReady();
    }
}

int32_t RenameSignFile(TCommunication& link, const std::string& oldName, const std::string& newName) {
    if (UsesFiles(link)) {
        SendCommandFile(link, "$CMD$", "rename " + oldName + " " + newName);
        const auto bytes = ReadWholeFile(link, "$ERROR$");
        // The error code is the first four bytes of "$ERROR$", little-endian.
        if (bytes.size() < 4) throw platform::Exception("failed to get last error code.");
        return static_cast<int32_t>(GetLE32(bytes.data()));
    }
    const auto oldPadded = PaddedSignName(oldName);
    const auto newPadded = PaddedSignName(newName);
    std::vector<uint8_t> arguments(oldPadded.begin(), oldPadded.end());
    arguments.insert(arguments.end(), newPadded.begin(), newPadded.end());
    SendCommand(link, '5', arguments);
    link.WaitReply('5');
    const uint8_t result = ReadResult(link);
    link.WaitReady();
    // A nonzero result byte maps to 0 and a zero byte to -1.
    return result != 0 ? 0 : -1;
}

std::string ReadOSFileName(TCommunication& link) {
    // The answer is a fixed 512-byte block; the name starts at offset 52 and ends at the first
    // zero byte or after kSignNameSize bytes.
    SendCommand(link, '6', {0, 0});
    link.WaitReply('6');
    uint8_t block[512];
    link.ReadBytes(block, sizeof block);
    link.WaitReady();
    const char* name = reinterpret_cast<const char*>(block + 52);
    return std::string(name, strnlen(name, kSignNameSize));
}

void ChangeSignBaudRate(TCommunication& link, uint32_t baudRate) {
    std::vector<uint8_t> arguments;
    // 115200 goes out as 00 C2 01 00.
    AppendLE32(arguments, baudRate);
    SendCommand(link, '9', arguments);
    if (link.Address != 0) ExpectSuccess(link, '9', qeTimeout);
}

void SendConfigurationText(TCommunication& link, const std::string& text, bool awaitAnswer) {
    if (UsesFiles(link)) {
        SendCommandFile(link, "$CFG$", text);
        return;
    }
    if (text.size() > 0xFFFF) throw platform::Exception("The configuration text is too long.");
    // The length is a two-byte little-endian prefix, which is why it is limited to 0xFFFF; 300
    // characters give 2C 01.
    std::vector<uint8_t> arguments = {static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8)};
    arguments.insert(arguments.end(), text.begin(), text.end());
    SendCommand(link, 'D', arguments);
    if (awaitAnswer) ExpectSuccess(link, 'D', qeTimeout);
}

void SendRawSignCommand(TCommunication& link, const std::string& command) {
    char suffix[8];
    // Only the low bytes are used: group 1 and address 0x1A give the suffix "011A".
    std::snprintf(suffix, sizeof suffix, "%02X%02X", link.Group & 0xFF, link.Address & 0xFF);
    link.SendRawString(command + suffix);
}

std::vector<uint8_t> ReadSignBrightness(TCommunication& link) {
    auto bytes = ReadWholeFile(link, "$BRIGHT$");
    if (bytes.size() > kBrightnessSize) bytes.resize(kBrightnessSize);
    return bytes;
}

uint32_t ReadSignMaxBrightness(TCommunication& link, uint32_t value) {
    const auto bytes = ReadWholeFile(link, "$MAXBRIGHT$");
    // Only the bytes present replace bytes of value: 0x12345678 with the file AA BB gives
    // 0x1234BBAA.
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 4); ++i) {
        value &= ~(uint32_t(0xFF) << (8 * i));
        value |= uint32_t(bytes[i]) << (8 * i);
    }
    return value;
}
