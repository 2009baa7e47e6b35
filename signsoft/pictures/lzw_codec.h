#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/stream.h"

// Variable-width LZW coder and decoder of the GIF kind. The bit sources and sinks are
// virtual so that subclasses bind the algorithm to GIF data, bitmaps or memory streams.
class TLzwCodec {
public:
    TLzwCodec() = default;
    virtual ~TLzwCodec() = default;
    TLzwCodec(const TLzwCodec&) = delete;
    TLzwCodec& operator=(const TLzwCodec&) = delete;

    // Largest code width in bits; the table holds at most 2^MaxCodeWidth entries.
    int MaxCodeWidth = 12;

    // Next byte of coded input, or -1 at its end.
    virtual int ReadByte();
    // Next code of the current width, taken least significant bit first from ReadByte;
    // -1 when the input ends first.
    virtual int ReadCode();
    // Receives one decoded symbol.
    virtual void WriteSymbol(int symbol);
    // Receives the decoded string of one code, first symbol first (base: WriteSymbol for
    // each), so that a subclass can take whole runs.
    virtual void WriteSymbols(const uint8_t* symbols, size_t count);
    // Decodes codes up to the end code. True on the end code; false when the input ends
    // first, the minimum code size is out of range or a code does not name a table entry.
    virtual bool Decode(int minCodeSize);
    // Next symbol to encode, or -1 at the end.
    virtual int ReadSymbol();
    // Emits one code of the current width.
    virtual void WriteCode(int code);
    // Encodes every symbol from ReadSymbol, framed by a clear code and the end code.
    // Raises platform::Exception for a minimum code size out of range or a symbol that
    // does not fit in it.
    virtual void Encode(int minCodeSize);

protected:
    int CodeWidth() const { return codeWidth_; }
    // Forgets the read-ahead window of the base ReadCode.
    void ResetCodeReader();

private:
    // A string of the table: the string of its prefix code and one more symbol. Its first
    // symbol and its length are kept, so a string is spelt in one walk of its prefixes.
    struct Entry {
        int16_t prefix;  // -1 for a root entry
        uint8_t suffix;
        uint8_t first;
        uint16_t length;
    };

    void ResetTable(int minCodeSize);
    // The decoder's loop: true on an end code.
    bool DecodeCodes(int minCodeSize);
    // Adds the string of code, followed by one more symbol when extra >= 0, to the symbols
    // waiting for WriteSymbols.
    void OutputString(int code, int extra = -1);
    void FlushSymbols();
    // The code of the string (prefix, symbol) among the strings added since the table was
    // set up; -1 when it is not there.
    int FindString(int prefix, int symbol) const;
    void AddString(int prefix, int symbol, int code);

    std::vector<Entry> table_;
    // The decoder's recent output: strings output before are copied from here while held.
    static constexpr size_t kHistoryKept = 32768;
    static constexpr uint64_t kNowhere = ~uint64_t{0};
    std::vector<uint8_t> history_;
    uint64_t historyBase_ = 0;  // how many symbols were dropped from the front
    size_t historyEnd_ = 0;
    size_t written_ = 0;  // symbols before this went to WriteSymbols
    std::vector<uint64_t> where_;  // per code: where its string was output last
    // The encoder's strings by (prefix, symbol), open addressing; a key of -1 is free.
    struct Slot {
        int32_t key;
        int16_t code;
    };
    std::vector<Slot> strings_;
    int codeWidth_ = 0;
    // Read-ahead window of the base ReadCode: bits not yet consumed, least significant first.
    uint32_t window_ = 0;
    int windowBits_ = 0;
};

// LZW over memory streams: Compress packs SymbolWidth-bit symbols (most significant bit
// first) into codes; Decode unpacks codes from the input stream into symbols on the output.
class TLzwStream : public TLzwCodec {
public:
    // Bits per input symbol, also the minimum code size (2 to 8, as in GIF).
    int SymbolWidth = 4;
    // Codes most significant bit first instead of the GIF order (least significant first).
    bool MsbFirstCodes = false;

    void SetInput(platform::Stream* input) { input_ = input; }
    void SetOutput(platform::Stream* output) { output_ = output; }

    // Encodes the rest of source into dest, ending with the last partly filled code byte.
    void Compress(platform::Stream& source, platform::Stream& dest);
    // Decodes the rest of source into dest; false on malformed or truncated data.
    bool Expand(platform::Stream& source, platform::Stream& dest);

    int ReadCode() override;
    void WriteSymbol(int symbol) override;
    int ReadSymbol() override;
    void WriteCode(int code) override;

private:
    void ResetBuffers();
    int NextInputByte();
    // Writes a byte, gathered while Compress runs.
    void PutByte(uint8_t byte);
    void EndBlocks();

    platform::Stream* input_ = nullptr;
    platform::Stream* output_ = nullptr;
    uint32_t symbolBits_ = 0;
    int symbolBitCount_ = 0;
    uint32_t codeBits_ = 0;
    int codeBitCount_ = 0;
    bool blocks_ = false;
    std::array<uint8_t, 4096> inBuffer_{};
    size_t inPos_ = 0;
    size_t inSize_ = 0;
    std::vector<uint8_t> pendingOut_;
};
