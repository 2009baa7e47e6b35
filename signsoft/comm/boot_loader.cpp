/*
 * Builds the boot loader's outgoing address and command parts and parses its replies one character
 * at a time. Feed turns caret pairs into control codes and keeps the current part's raw text in
 * buffer_ while in an address or command state. It shifts checksum digits into rxCrc_ and passes
 * control codes to ControlCode. CheckReply then compares the collected command text with what
 * Expect set up and reports through ReplyDone and ResendAsked. Call Expect before feeding a reply:
 * it clears both flags and drops any half-received message.
 */
#include "signsoft/comm/boot_loader.h"

#include "platform/core/stream.h"
#include "signsoft/base/conversions.h"
#include "signsoft/base/crc.h"
#include "signsoft/base/reply_reader.h"

namespace {

// These are the control codes as bytes. In caret notation each is '^' followed by the letter 64
// above it, which is how Feed turns "^A" into 1.
constexpr uint8_t kStartCommand = 1;   // ^A
constexpr uint8_t kStartAddress = 2;   // ^B
constexpr uint8_t kEnd = 3;            // ^C
constexpr uint8_t kStartChecksum = 4;  // ^D

uint32_t Crc32(const std::string& text) {
    TCRC32 crc;
    crc.Update(text.data(), static_cast<int>(text.size()));
    return crc.Value();
}

}  // namespace

std::string BootChecksum(const std::string& part) { return DWordToHex(Crc32(part), false); }

// The checksum covers the literal caret characters as sent, so BootAddressPart(12) is "^B12^D"
// followed by the CRC-32 of those six characters.
std::string BootAddressPart(int address) {
    const std::string part = "^B" + std::to_string(address) + "^D";
    return part + BootChecksum(part);
}

std::string BootCommandPart(const std::string& command) {
    const std::string part = "^A" + command + "^D";
    return part + BootChecksum(part) + "^C";
}

// The expectation is stored before GoIdle, so a message half received earlier is dropped rather
// than checked against the new word.
void TBootReplyParser::Expect(const std::string& word, uint32_t a, uint32_t b) {
    expectedWord_ = word;
    expectedA_ = a;
    expectedB_ = b;
    ReplyDone = false;
    ResendAsked = false;
    GoIdle();
}

void TBootReplyParser::GoIdle() {
    // A message is checked once: a stray ^A or ^C later must not check it again.
    buffer_.clear();
    state_ = psIdle;
}

// Starts a part's text in the form it arrived: "^B" when the code came as a caret pair, otherwise
// the single byte ('B' minus 64 is 2). This keeps the buffer equal to what the sender's checksum
// covered.
void TBootReplyParser::RestartBuffer(char letter) {
    buffer_.clear();
    if (prev_ == '^')
        buffer_ += std::string("^") + letter;
    else
        buffer_ += static_cast<char>(letter - 64);
}

bool TBootReplyParser::CrcMatches() const { return crcSeen_ && Crc32(buffer_) == rxCrc_; }

// In the checksum states unknownMakesIdle is true, so anything but a digit or a known code
// abandons the message. A lone '^' never idles, because it is the first half of a caret pair.
void TBootReplyParser::ControlCode(uint8_t c, bool unknownMakesIdle) {
    switch (c) {
    case kStartCommand:
        CheckReply();
        buffer_.clear();
        state_ = psCommand;
        break;
    case '^': break;
    case kStartAddress:
        partValid_ = false;
        crcSeen_ = false;
        rxCrc_ = 0;
        RestartBuffer('B');
        state_ = psAddress;
        break;
    case kEnd:
        CheckReply();
        GoIdle();
        break;
    case kStartChecksum:
        crcSeen_ = false;
        rxCrc_ = 0;
        state_ = psCommandCrc;
        break;
    default:
        if (unknownMakesIdle) GoIdle();
        break;
    }
}

// Text states append the raw character before conversion, so a caret pair stays two characters in
// the buffer. prev_ keeps the converted code, so "^AB" gives 1 and then a plain 'B'.
void TBootReplyParser::Feed(char ch) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (state_ == psAddress || state_ == psCommand) {
        if (buffer_.size() >= kMaxReply) {
            GoIdle();
            prev_ = c;
            return;
        }
        buffer_ += ch;
    }
    if (prev_ == '^' && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 64);
    const int digit = HexDigitValue(static_cast<char>(c));
    switch (state_) {
    case psAddress:
        // A new message may start inside a broken address part.
        if (c == kStartAddress) {
            ControlCode(c, false);
            break;
        }
        // ^A, ^D or a token delimiter marks the address text as complete and clears the checksum.
        // A ^A with no checksum goes straight to the command part.
        if (c == kStartCommand || c == kStartChecksum || IsTokenDelimiter(static_cast<char>(c))) {
            partValid_ = true;
            crcSeen_ = false;
            rxCrc_ = 0;
            if (c == kStartChecksum) {
                state_ = psAddressCrc;
            } else if (c == kStartCommand) {
                RestartBuffer('A');
                state_ = psCommand;
            }
        }
        break;
    case psAddressCrc:
        if (c == kStartCommand) {
            partValid_ = CrcMatches();
            if (partValid_) {
                RestartBuffer('A');
                state_ = psCommand;
            } else {
                GoIdle();
            }
        } else if (digit >= 0) {
            // Each digit shifts in four bits, so "1F" gives 31; past eight digits only the low 32
            // bits remain.
            rxCrc_ = rxCrc_ * 16 + static_cast<uint32_t>(digit);
            crcSeen_ = true;
        } else {
            ControlCode(c, true);
        }
        break;
    case psCommandCrc:
        if (c == kStartCommand || c == kEnd) {
            if (CrcMatches()) CheckReply();
            if (c == kStartCommand) {
                RestartBuffer('A');
                state_ = psCommand;
            } else {
                GoIdle();
            }
        } else if (digit >= 0) {
            rxCrc_ = rxCrc_ * 16 + static_cast<uint32_t>(digit);
            crcSeen_ = true;
        } else {
            ControlCode(c, true);
        }
        break;
    default:
        ControlCode(c, false);
        break;
    }
    prev_ = c;
}

// ResendAsked is cleared on every check. ReplyDone keeps its value when the token is neither the
// awaited word nor "resend". An awaited word of "resend" sets ReplyDone without ResendAsked.
void TBootReplyParser::CheckReply() {
    ResendAsked = false;
    platform::MemoryStream reply(std::vector<uint8_t>(buffer_.begin(), buffer_.end()));
    SkipReplyPrefix(reply);
    const std::string token = ReadToken(reply, 16);
    if (!token.empty() && token == expectedWord_) {
        if (token == "write") {
            uint32_t a = 0, b = 0;
            const bool both = ReadNumber(reply, a) && ReadNumber(reply, b);
            ReplyDone = both && a == expectedA_ && b == expectedB_;
        } else if (token == "baud") {
            uint32_t a = 0;
            ReplyDone = ReadNumber(reply, a) && a == expectedA_;
        } else {
            ReplyDone = true;
        }
    } else if (token == "resend") {
        ReplyDone = true;
        ResendAsked = true;
    }
}
