#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/stream.h"

// One canonical Huffman decoding table of DEFLATE (RFC 1951): per code length 1 to 18 the
// number of codes and their symbols in increasing order.
class THuffman {
public:
    static constexpr int kMaxLength = 18;
    // Codes up to this length are also found by one look-up of the next bits.
    static constexpr int kFastBits = 9;

    virtual ~THuffman() = default;

    // Builds the table from one code length per symbol (0: unused). A set without any
    // code, or with more codes of some length than the code space holds, is invalid.
    void Build(const uint8_t* lengths, int count);
    bool Valid() const { return valid_; }

    // Decodes one symbol, taking bits one at a time from readBit (a bit, or -1 at the end
    // of the input). Returns -1 on an invalid table or at the end of the input; raises
    // "Huffman decode error, code not found" when no code matches.
    template <typename BitSource>
    int Decode(BitSource&& readBit) const;

    // The look-up entry for the next kFastBits bits in stream order (first bit lowest):
    // symbol << 4 | code length, or 0 when the code is longer or absent.
    uint16_t Fast(uint32_t bits) const { return fast_[bits & ((1u << kFastBits) - 1)]; }

private:
    std::array<int, kMaxLength + 1> count_{};
    std::array<int, kMaxLength + 2> offset_{};  // start of each length's symbols in symbols_
    std::vector<uint16_t> symbols_;
    std::array<uint16_t, 1 << kFastBits> fast_{};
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

// The DEFLATE inflater. Compressed bytes come from the input stream one at a time (a few
// may be read ahead; ReadAlignedByte hands them out after the last block) and every
// decompressed byte goes through a 32 KB (or smaller) ring window to the output stream,
// in small batches.
class THuffmanStream {
public:
    explicit THuffmanStream(int windowSize = 32768) : windowSize_(windowSize) {}
    virtual ~THuffmanStream() = default;

    void SetStreams(platform::Stream* input, platform::Stream* output) {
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
    int GetBits(int n);
    int GetBit() { return GetBits(1); }
    // Drops the bits left of the current byte.
    void AlignToByte();
    // After AlignToByte: the next whole byte, from the bits read ahead first; -1 at the end.
    int ReadAlignedByte();
    int ReadInputByte();

private:
    void StoredBlock();
    void CodedBlock(const THuffman& literals, const THuffman& distances);
    void DynamicTables(THuffman& literals, THuffman& distances);
    void Output(uint8_t byte);
    void FlushOutput();
    int DecodeSymbol(const THuffman& table);

    platform::Stream* input_ = nullptr;
    platform::Stream* output_ = nullptr;
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    bool inputEnded_ = false;
    int windowSize_;
    int windowPos_ = 0;
    uint64_t produced_ = 0;
    int hlit_ = 0;
    int hdist_ = 0;
    std::vector<uint8_t> window_;
    // Decompressed bytes not yet handed to the output stream.
    std::array<uint8_t, 4096> pending_{};
    size_t pendingCount_ = 0;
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
