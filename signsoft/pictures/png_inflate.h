#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/stream.h"

// One canonical Huffman decoding table of DEFLATE (RFC 1951): per code length 1 to 18 the
// number of codes and their symbols in increasing order, and the same codes as a look-up
// table in stream bit order: one entry per value of the next kFastBits bits, with a
// sub-table for the longer codes that share those bits.
class THuffman {
public:
    static constexpr int kMaxLength = 18;
    // Codes up to this length are found by one look-up of the next bits.
    static constexpr int kFastBits = 9;

    virtual ~THuffman() = default;

    // Builds the table from one code length per symbol (0: unused). A set without any
    // code, or with more codes of some length than the code space holds, is invalid.
    void Build(const uint8_t* lengths, int count);
    bool Valid() const { return valid_; }
    int MaxLength() const { return maxLength_; }

    // Decodes one symbol, taking bits one at a time from readBit (a bit, or -1 at the end
    // of the input). Returns -1 on an invalid table or at the end of the input; raises
    // "Huffman decode error, code not found" when no code matches.
    template <typename BitSource>
    int Decode(BitSource&& readBit) const;

    // The look-up entry for the next kFastBits bits in stream order (first bit lowest):
    // symbol << 4 | code length, or 0 when the code is longer or absent.
    uint16_t Fast(uint32_t bits) const {
        const uint32_t e = table_.empty() ? 0 : table_[bits & ((1u << kFastBits) - 1)];
        return (e & kLink) ? 0 : static_cast<uint16_t>(((e >> 8) << 4) | (e & 31));
    }

    // Decodes the symbol at the start of bits (stream order, at least MaxLength() bits of a
    // valid table): symbol << 8 | code length, or 0 when no code matches.
    uint32_t Lookup(uint64_t bits) const {
        const uint32_t e = table_[bits & ((1u << kFastBits) - 1)];
        if (!(e & kLink)) return e;
        return table_[(e >> 8) + ((bits >> kFastBits) & ((1u << (e & 31)) - 1))];
    }

private:
    // A table entry: symbol << 8 | length, or for a sub-table offset << 8 | kLink | its bits.
    static constexpr uint32_t kLink = 0x80;

    std::array<int, kMaxLength + 1> count_{};
    std::array<int, kMaxLength + 2> offset_{};  // start of each length's symbols in symbols_
    std::vector<uint16_t> symbols_;
    std::vector<uint32_t> table_;
    int minLength_ = 0;
    int maxLength_ = 0;
    bool valid_ = false;
};

// The table of the 19-symbol code-length alphabet of a dynamic block.
class TCodeLengthHuffman : public THuffman {
public:
    // The order in which a dynamic block lists the code-length code lengths.
    static const std::array<uint8_t, 19> kOrder;
};

// Where the inflater takes its compressed bytes from. Bytes that are at hand can be lent in
// bulk; the next byte beyond them may need work that can fail (the next chunk of a file), so
// it is asked for only when the data cannot be decoded without it.
class TInflateSource {
public:
    virtual ~TInflateSource() = default;
    // The next byte, or -1 when no more follow.
    virtual int NextByte() = 0;
    // The bytes at hand that need no further work; they count as read. The pointer stays
    // valid until the next call of NextByte.
    virtual const uint8_t* TakeReady(size_t& count) = 0;
};

// A plain stream as an inflate source, read in blocks.
class TStreamInflateSource : public TInflateSource {
public:
    explicit TStreamInflateSource(platform::Stream& stream) : stream_(stream) {}
    int NextByte() override;
    const uint8_t* TakeReady(size_t& count) override;

private:
    platform::Stream& stream_;
    std::array<uint8_t, 4096> buffer_{};
    size_t pos_ = 0;
    size_t size_ = 0;
};

// The DEFLATE inflater. Every decompressed byte is kept in a history that holds at least the
// window (32 KB or smaller) and goes to the output stream in blocks of 4096 bytes. Compressed
// bytes are read in bulk where the source lends them and otherwise one at a time, no further
// ahead than the decoding of the next code or the next extra bits needs (a symbol asks for 25
// bits when fewer are held), so the source is asked for more at the same points of the data,
// whatever it does then.
class THuffmanStream {
public:
    explicit THuffmanStream(int windowSize = 32768) : windowSize_(windowSize) {}
    virtual ~THuffmanStream() = default;

    void SetStreams(TInflateSource* input, platform::Stream* output) {
        input_ = input;
        output_ = output;
    }
    // Sets the window size (256 to 32768) and empties the window.
    void SetWindowSize(int size);
    // Inflates blocks up to the one marked final. Raises platform::Exception with the
    // reason on damaged or truncated data.
    void Inflate();
    // Releases the window.
    void FreeWindow();

protected:
    // Next n bits (at most 16), least significant first; -1 when the input ends first.
    int GetBits(int n) { return count_ >= n ? TakeBits(n) : GetBitsSlow(n); }
    // Drops the bits left of the current byte.
    void AlignToByte();
    // After AlignToByte: the next whole byte, from the bits read ahead first; -1 at the end.
    int ReadAlignedByte();

private:
    static constexpr size_t kOutputBlock = 4096;

    // Moves lent bytes into the bit buffer.
    void Refill();
    // Eight lent bytes at once (at least eight must be lent).
    void RefillWord() {
        uint64_t v;
        std::memcpy(&v, lent_, 8);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        const int take = (63 - count_) / 8;
        bits_ |= v << count_;
        bits_ &= (uint64_t{1} << (count_ + 8 * take)) - 1;
        count_ += 8 * take;
        lent_ += take;
        lentLeft_ -= static_cast<size_t>(take);
    }
    int GetBitsSlow(int n);
    // Reads bytes one by one, taking what the source lends after each, until at least
    // minBits bits are held or the input ends. Only when no lent bytes are left.
    void ReadUntil(int minBits);
    int TakeBits(int n) {
        const int value = static_cast<int>(bits_ & ((1u << n) - 1));
        bits_ >>= n;
        count_ -= n;
        return value;
    }
    // The next symbol: one look-up while plenty of bits are held, else DecodeSymbolSlow.
    int DecodeSymbol(const THuffman& table) {
        if (count_ <= 24 && lentLeft_ >= 8) RefillWord();
        if (count_ > 24 && table.Valid()) {
            const uint32_t entry = table.Lookup(bits_);
            if (entry != 0) {
                TakeBits(static_cast<int>(entry & 31));
                return static_cast<int>(entry >> 8);
            }
        }
        return DecodeSymbolSlow(table);
    }
    int DecodeSymbolSlow(const THuffman& table);
    void StoredBlock();
    void CodedBlock(const THuffman& literals, const THuffman& distances);
    void DynamicTables(THuffman& literals, THuffman& distances);
    // Room for one more match in the history, dropping what lies beyond the window.
    void MakeRoom() {
        if (historyEnd_ + 258 + 8 > history_.size()) DropOldHistory();
    }
    void DropOldHistory();
    // Hands every whole block of decompressed bytes to the output.
    void FlushBlocks();

    TInflateSource* input_ = nullptr;
    platform::Stream* output_ = nullptr;
    uint64_t bits_ = 0;
    int count_ = 0;
    const uint8_t* lent_ = nullptr;
    size_t lentLeft_ = 0;
    bool inputEnded_ = false;
    int windowSize_;
    uint64_t produced_ = 0;
    int hlit_ = 0;
    int hdist_ = 0;
    std::vector<uint8_t> history_;
    size_t historyEnd_ = 0;  // where the next byte goes
    size_t flushed_ = 0;     // bytes before this went to the output
};

template <typename BitSource>
int THuffman::Decode(BitSource&& readBit) const {
    if (!valid_) return -1;
    int code = 0;
    for (int i = 0; i < minLength_; ++i) {
        const int bit = readBit();
        if (bit < 0) return -1;
        code = (code << 1) | bit;
    }
    int first = 0;
    for (int length = minLength_;; ++length) {
        const int n = count_[static_cast<size_t>(length)];
        if (code < first + n) return symbols_[static_cast<size_t>(offset_[static_cast<size_t>(length)] + code - first)];
        if (length >= maxLength_) throw platform::Exception("Huffman decode error, code not found");
        first = (first + n) * 2;
        const int bit = readBit();
        if (bit < 0) return -1;
        code = (code << 1) | bit;
    }
}
