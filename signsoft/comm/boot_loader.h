#pragma once
#include <cstdint>
#include <string>

// The text protocol of the sign's boot loader on the raw serial line. Control codes are
// written in caret notation ("^A" stands for 1): ^A starts a command, ^B an address, ^C
// ends a message, ^D starts a checksum. A message is an address part "^B" address "^D"
// checksum, then a command part "^A" text "^D" checksum "^C"; each checksum is the CRC-32
// of its part from "^B" or "^A" through "^D", as 8 upper-case hexadecimal digits.

// "^B" + address in decimal + "^D" + checksum.
std::string BootAddressPart(int address);
// "^A" + command + "^D" + checksum + "^C".
std::string BootCommandPart(const std::string& command);
// The checksum of a part as the messages carry it.
std::string BootChecksum(const std::string& part);

// Reads the boot loader's replies one character at a time and tells when the awaited one
// came. It never fails: anything malformed makes it idle until the next "^B" or "^A".
// A reply is checked when its command part ends with a good checksum, or when a ^A or ^C
// ends it without one; the parser forgets a message when it goes idle.
class TBootReplyParser {
public:
    // The most raw characters one message may hold; a longer one is dropped.
    static constexpr size_t kMaxReply = 4096;

    enum TParseState { psIdle = 0, psAddress = 1, psAddressCrc = 2, psCommand = 3, psCommandCrc = 4 };

    // Awaits a reply whose first word is word ("write" and "baud" also carry numbers a and
    // b, or a); clears ReplyDone and ResendAsked and makes the parser idle.
    void Expect(const std::string& word, uint32_t a = 0, uint32_t b = 0);
    void Feed(char ch);

    // The awaited reply, or "resend", arrived.
    bool ReplyDone = false;
    // The boot loader answered "resend".
    bool ResendAsked = false;

    int ParseState() const { return state_; }
    size_t BufferedLength() const { return buffer_.size(); }

private:
    void GoIdle();
    void RestartBuffer(char letter);
    void ControlCode(uint8_t c, bool unknownMakesIdle);
    bool CrcMatches() const;
    void CheckReply();

    std::string buffer_;  // ReplyBuffer: the raw characters of the message being received
    int state_ = psIdle;
    uint8_t prev_ = 0;
    bool partValid_ = false;
    bool crcSeen_ = false;
    uint32_t rxCrc_ = 0;
    std::string expectedWord_;
    uint32_t expectedA_ = 0, expectedB_ = 0;
};
