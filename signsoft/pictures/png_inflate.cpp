#include "signsoft/pictures/png_inflate.h"

#include <algorithm>

using platform::Exception;

const std::array<uint8_t, 19> TCodeLengthHuffman::kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

void THuffman::Build(const uint8_t* lengths, int count) {
    count_.fill(0);
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0 && lengths[i] <= kMaxLength) ++count_[lengths[i]];
    offset_[1] = 0;
    for (int length = 1; length <= kMaxLength; ++length) offset_[static_cast<size_t>(length) + 1] = offset_[static_cast<size_t>(length)] + count_[static_cast<size_t>(length)];
    symbols_.assign(static_cast<size_t>(offset_[kMaxLength + 1]), 0);
    std::array<int, kMaxLength + 2> next = offset_;
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0 && lengths[i] <= kMaxLength) symbols_[static_cast<size_t>(next[lengths[i]]++)] = static_cast<uint16_t>(i);
    minLength_ = maxLength_ = 0;
    for (int length = 1; length <= kMaxLength; ++length)
        if (count_[static_cast<size_t>(length)] > 0) {
            if (minLength_ == 0) minLength_ = length;
            maxLength_ = length;
        }
    // Canonical codes, reversed into stream bit order, for the look-up of short codes.
    fast_.fill(0);
    int code = 0;
    for (int length = 1; length <= kMaxLength; ++length) {
        for (int k = 0; k < count_[static_cast<size_t>(length)]; ++k, ++code) {
            if (length > kFastBits) continue;
            const int symbol = symbols_[static_cast<size_t>(offset_[static_cast<size_t>(length)] + k)];
            uint32_t reversed = 0;
            for (int b = 0; b < length; ++b) reversed |= ((static_cast<uint32_t>(code) >> b) & 1u) << (length - 1 - b);
            if (reversed >= (1u << length)) continue;  // an over-full length; the set is invalid
            for (uint32_t r = reversed; r < (1u << kFastBits); r += 1u << length)
                fast_[r] = static_cast<uint16_t>((symbol << 4) | length);
        }
        code <<= 1;
    }
    // More codes of a length than the code space left for it cannot be a prefix code.
    valid_ = minLength_ > 0;
    int64_t left = 1;
    for (int length = 1; length <= kMaxLength && valid_; ++length) {
        left = left * 2 - count_[static_cast<size_t>(length)];
        if (left < 0) valid_ = false;
    }
}

void THuffmanStream::SetWindowSize(int size) {
    windowSize_ = size;
    window_.assign(static_cast<size_t>(size), 0);
    windowPos_ = 0;
    produced_ = 0;
}

void THuffmanStream::FreeWindow() {
    window_.clear();
    window_.shrink_to_fit();
}

int THuffmanStream::ReadInputByte() {
    uint8_t b;
    return input_->Read(&b, 1) == 1 ? b : -1;
}

int THuffmanStream::GetBits(int n) {
    while (bitCount_ < n) {
        const int b = ReadInputByte();
        if (b < 0) {
            inputEnded_ = true;
            return -1;
        }
        bitBuffer_ |= static_cast<uint32_t>(b) << bitCount_;
        bitCount_ += 8;
    }
    const int value = static_cast<int>(bitBuffer_ & ((1u << n) - 1));
    bitBuffer_ >>= n;
    bitCount_ -= n;
    return value;
}

void THuffmanStream::AlignToByte() {
    bitBuffer_ >>= bitCount_ % 8;
    bitCount_ -= bitCount_ % 8;
}

int THuffmanStream::ReadAlignedByte() {
    if (bitCount_ >= 8) {
        const int b = static_cast<int>(bitBuffer_ & 0xFF);
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
        return b;
    }
    return ReadInputByte();
}

int THuffmanStream::DecodeSymbol(const THuffman& table) {
    // Read ahead whole bytes so that a short code is found by one look-up.
    while (bitCount_ <= 24) {
        const int b = ReadInputByte();
        if (b < 0) break;
        bitBuffer_ |= static_cast<uint32_t>(b) << bitCount_;
        bitCount_ += 8;
    }
    const uint16_t entry = table.Valid() ? table.Fast(bitBuffer_) : 0;
    const int length = entry & 15;
    if (length > 0 && length <= bitCount_) {
        bitBuffer_ >>= length;
        bitCount_ -= length;
        return entry >> 4;
    }
    return table.Decode([this] { return GetBit(); });
}

void THuffmanStream::FlushOutput() {
    if (pendingCount_ == 0) return;
    const size_t n = pendingCount_;
    pendingCount_ = 0;
    output_->Write(pending_.data(), n);
}

void THuffmanStream::Output(uint8_t byte) {
    window_[static_cast<size_t>(windowPos_)] = byte;
    if (++windowPos_ == windowSize_) windowPos_ = 0;
    ++produced_;
    pending_[pendingCount_++] = byte;
    if (pendingCount_ == pending_.size()) FlushOutput();
}

namespace {

[[noreturn]] void Truncated() { throw Exception("Compressed image data ends early."); }

int Need(int value) {
    if (value < 0) Truncated();
    return value;
}

}  // namespace

void THuffmanStream::Inflate() {
    if (window_.size() != static_cast<size_t>(windowSize_)) SetWindowSize(windowSize_);
    bitBuffer_ = 0;
    bitCount_ = 0;
    inputEnded_ = false;
    pendingCount_ = 0;
    bool final = false;
    while (!final) {
        final = Need(GetBits(1)) == 1;
        const int type = Need(GetBits(2));
        if (type == 0) {
            StoredBlock();
        } else if (type == 1) {
            hlit_ = 286;
            hdist_ = 30;
            uint8_t lengths[288 + 32];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            std::fill(lengths + 288, lengths + 320, 5);
            THuffman literals, distances;
            literals.Build(lengths, 288);
            distances.Build(lengths + 288, 32);
            CodedBlock(literals, distances);
        } else if (type == 2) {
            THuffman literals, distances;
            DynamicTables(literals, distances);
            CodedBlock(literals, distances);
        } else {
            throw Exception("Invalid compressed block type.");
        }
    }
    FlushOutput();
    AlignToByte();
}

void THuffmanStream::StoredBlock() {
    AlignToByte();
    const int b0 = ReadAlignedByte(), b1 = ReadAlignedByte(), b2 = ReadAlignedByte(), b3 = ReadAlignedByte();
    if (b3 < 0) Truncated();
    const int len = b0 | (b1 << 8);
    const int nlen = b2 | (b3 << 8);
    if ((len ^ 0xFFFF) != nlen) throw Exception("Stored block length does not match its complement.");
    for (int i = 0; i < len; ++i) Output(static_cast<uint8_t>(Need(ReadAlignedByte())));
}

void THuffmanStream::DynamicTables(THuffman& literals, THuffman& distances) {
    hlit_ = Need(GetBits(5)) + 257;
    hdist_ = Need(GetBits(5)) + 1;
    const int hclen = Need(GetBits(4)) + 4;
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < hclen; ++i) codeLengths[TCodeLengthHuffman::kOrder[static_cast<size_t>(i)]] = static_cast<uint8_t>(Need(GetBits(3)));
    TCodeLengthHuffman lengthCode;
    lengthCode.Build(codeLengths, 19);
    if (!lengthCode.Valid()) throw Exception("Huffman decode error, invalid code length table");

    uint8_t lengths[288 + 32] = {};
    const int total = hlit_ + hdist_;
    int previous = 0;
    for (int i = 0; i < total;) {
        const int symbol = Need(DecodeSymbol(lengthCode));
        int repeat = 1;
        int value = 0;
        if (symbol <= 15) {
            value = previous = symbol;
        } else if (symbol == 16) {
            value = previous;
            repeat = 3 + Need(GetBits(2));
        } else if (symbol == 17) {
            repeat = 3 + Need(GetBits(3));
            previous = 0;
        } else if (symbol == 18) {
            repeat = 11 + Need(GetBits(7));
            previous = 0;
        } else {
            throw Exception("Huffman decode error, invalid code length table");
        }
        // A repeat stops at the end of the sequence.
        for (; repeat > 0 && i < total; --repeat) lengths[i++] = static_cast<uint8_t>(value);
    }
    literals.Build(lengths, hlit_);
    distances.Build(lengths + hlit_, hdist_);
}

void THuffmanStream::CodedBlock(const THuffman& literals, const THuffman& distances) {
    for (;;) {
        const int symbol = DecodeSymbol(literals);
        if (symbol < 0 && inputEnded_) Truncated();
        if (symbol < 0 || symbol >= hlit_ || symbol > 285) throw Exception("Huffman decode error, Invalid Literal");
        if (symbol < 256) {
            Output(static_cast<uint8_t>(symbol));
            continue;
        }
        if (symbol == 256) return;
        int length;
        if (symbol <= 264) {
            length = symbol - 254;
        } else if (symbol == 285) {
            length = 258;
        } else {
            const int e = (symbol - 261) / 4;
            length = (1 << (e + 2)) + 3 + ((symbol - 1) % 4) * (1 << e) + Need(GetBits(e));
        }
        const int d = DecodeSymbol(distances);
        if (d < 0 && inputEnded_) Truncated();
        if (d < 0 || d >= hdist_ || d > 29) throw Exception("Huffman decode error, Invalid Distance");
        int distance;
        if (d <= 3) {
            distance = d + 1;
        } else {
            const int half = d / 2;
            distance = (1 << half) + 1 + (d % 2) * (1 << (half - 1)) + Need(GetBits((d - 2) / 2));
        }
        // A back-reference only reaches data already produced and still in the window.
        if (static_cast<uint64_t>(distance) > produced_ || distance > windowSize_)
            throw Exception("Huffman decode error, Invalid Distance");
        int from = windowPos_ - distance;
        if (from < 0) from += windowSize_;
        for (int i = 0; i < length; ++i) {
            const uint8_t b = window_[static_cast<size_t>(from)];
            if (++from == windowSize_) from = 0;
            Output(b);
        }
    }
}
