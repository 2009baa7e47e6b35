/*
 * Decodes DEFLATE data, the format inside zlib and PNG. Input comes from a TInflateSource one byte
 * at a time through NextByte, with the rest of that source's buffer lent in bulk through
 * TakeReady, and is gathered least significant bit first into the bit store bits_/count_. Each
 * block is decoded with canonical Huffman tables built by THuffman::Build and written into
 * history_, which also serves as the back-reference window. Finished output goes to output_ in
 * kOutputBlock pieces, and whatever is left goes out at the end of Inflate. Inflate resizes the
 * history itself when its size does not match windowSize_, so it still works after FreeWindow.
 */
#include "signsoft/pictures/png_inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

using platform::Exception;

// The order in which a dynamic block lists the 3-bit lengths of the code-length alphabet; any
// symbol it does not list keeps length 0.
const std::array<uint8_t, 19> TCodeLengthHuffman::kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

// Symbols whose length is 0 or above kMaxLength get no code. symbols_ is sorted by code length and
// then by symbol number, which is the order canonical codes are given out in.
void THuffman::Build(const uint8_t* lengths, int count) {
    count_.fill(0);
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0 && lengths[i] <= kMaxLength) ++count_[lengths[i]];
    offset_[1] = 0;
    for (int length = 1; length <= kMaxLength; ++length) offset_[static_cast<size_t>(length) + 1] = offset_[static_cast<size_t>(length)] + count_[static_cast<size_t>(length)];
    symbols_.assign(static_cast<size_t>(offset_[kMaxLength + 1]), 0);
    // A copy of the start offsets, used as insertion cursors so the offset_ array itself stays
    // unchanged.
    std::array<int, kMaxLength + 2> next = offset_;
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 0 && lengths[i] <= kMaxLength) symbols_[static_cast<size_t>(next[lengths[i]]++)] = static_cast<uint16_t>(i);
    minLength_ = maxLength_ = 0;
    for (int length = 1; length <= kMaxLength; ++length)
        if (count_[static_cast<size_t>(length)] > 0) {
            if (minLength_ == 0) minLength_ = length;
            maxLength_ = length;
        }
    // More codes of a length than the code space left for it cannot be a prefix code.
    valid_ = minLength_ > 0;
    // left is the number of unused codes at each length. For lengths {1,1,1} it is 2-3=-1 at
    // length 1, so the table is invalid. Codes that leave space unused are accepted, and a lookup
    // that lands in that space finds entry 0.
    int64_t left = 1;
    for (int length = 1; length <= kMaxLength && valid_; ++length) {
        left = left * 2 - count_[static_cast<size_t>(length)];
        if (left < 0) valid_ = false;
    }

    // Canonical codes, reversed into stream bit order. A code no longer than kFastBits fills
    // every entry it is a prefix of; a longer one fills its part of the sub-table of its
    // first kFastBits bits (all sub-tables are wide enough for the longest code).
    table_.assign(size_t{1} << kFastBits, 0);
    if (!valid_) return;
    // Each sub-table has room for the bits of the longest code beyond the first kFastBits bits.
    const int subBits = std::max(0, maxLength_ - kFastBits);
    uint32_t code = 0;
    for (int length = 1; length <= maxLength_; ++length) {
        for (int k = 0; k < count_[static_cast<size_t>(length)]; ++k, ++code) {
            const uint32_t symbol = symbols_[static_cast<size_t>(offset_[static_cast<size_t>(length)] + k)];
            uint32_t reversed = 0;
            // DEFLATE sends a code's most significant bit first, but bits are read from the low
            // end, so the code is reversed. For example, length-3 code 110 becomes 011.
            for (int b = 0; b < length; ++b) reversed |= ((code >> b) & 1u) << (length - 1 - b);
            // The low byte holds the code length (the decoder takes entry & 31 bits) and the
            // symbol sits above it. A real code never gives entry 0, because its length is at
            // least 1.
            const uint32_t entry = symbol << 8 | static_cast<uint32_t>(length);
            if (length <= kFastBits) {
                // Every index whose low length bits match the code decodes to it. A reversed
                // length-3 code of 3 fills entries 3, 11, 19 and so on.
                for (uint32_t r = reversed; r < (1u << kFastBits); r += 1u << length) table_[r] = entry;
                continue;
            }
            const uint32_t prefix = reversed & ((1u << kFastBits) - 1);
            // Codes that share the same first kFastBits bits share one sub-table, which is
            // allocated when the first of them is seen.
            if (!(table_[prefix] & kLink)) {
                table_[prefix] = static_cast<uint32_t>(table_.size()) << 8 | kLink | static_cast<uint32_t>(subBits);
                table_.resize(table_.size() + (size_t{1} << subBits), 0);
            }
            const size_t sub = table_[prefix] >> 8;
            for (uint32_t r = reversed >> kFastBits; r < (1u << subBits); r += 1u << (length - kFastBits)) table_[sub + r] = entry;
        }
        // The canonical step: the first code of the next length is the next code of this length
        // with a zero appended.
        code <<= 1;
    }
}

// ---- sources

int TStreamInflateSource::NextByte() {
    // The buffer is refilled only once it is used up. -1 marks the end of the stream.
    if (pos_ == size_) {
        size_ = stream_.Read(buffer_.data(), buffer_.size());
        pos_ = 0;
        if (size_ == 0) return -1;
    }
    return buffer_[pos_++];
}

// Lends every buffered byte still unread and counts them all as consumed. The count is 0 when the
// stream has ended.
const uint8_t* TStreamInflateSource::TakeReady(size_t& count) {
    if (pos_ == size_) {
        size_ = stream_.Read(buffer_.data(), buffer_.size());
        pos_ = 0;
    }
    count = size_ - pos_;
    const uint8_t* p = buffer_.data() + pos_;
    pos_ = size_;
    return p;
}

// ---- the inflater

void THuffmanStream::SetWindowSize(int size) {
    windowSize_ = size;
    // The history holds the window, the bytes not yet handed out and one match, twice over
    // so that it moves back only once per window's worth of output.
    history_.assign(2 * static_cast<size_t>(size) + kOutputBlock + 258 + 8, 0);
    // Emptying the history also resets the back-reference limit produced_.
    historyEnd_ = flushed_ = 0;
    produced_ = 0;
}

void THuffmanStream::FreeWindow() {
    history_.clear();
    history_.shrink_to_fit();
}

void THuffmanStream::Refill() {
    // The limit of 56 means a whole byte always fits in the 64-bit store. With 8 or more lent
    // bytes the work passes to RefillWord.
    while (count_ <= 56 && lentLeft_ > 0) {
        if (lentLeft_ >= 8) {
            RefillWord();
            return;
        }
        bits_ |= uint64_t{*lent_++} << count_;
        count_ += 8;
        --lentLeft_;
    }
}

// NextByte may do more than a buffer read (for example, step to a new chunk), so it runs only once
// the lent bytes are gone. Whatever the source then has ready is borrowed in bulk.
void THuffmanStream::ReadUntil(int minBits) {
    while (count_ < minBits) {
        const int b = input_->NextByte();
        if (b < 0) return;
        bits_ |= uint64_t(static_cast<uint8_t>(b)) << count_;
        count_ += 8;
        lent_ = input_->TakeReady(lentLeft_);
        Refill();
    }
}

int THuffmanStream::GetBitsSlow(int n) {
    Refill();
    if (count_ < n) ReadUntil(n);
    if (count_ < n) {
        // Callers pass the -1 on. CodedBlock checks inputEnded_ to tell running out of input apart
        // from a bad code.
        inputEnded_ = true;
        return -1;
    }
    return TakeBits(n);
}

void THuffmanStream::AlignToByte() {
    // Bits always arrive as whole bytes, so count_ % 8 is what is left of a partly read byte. With
    // count_=13, 5 bits are dropped and 8 are left.
    bits_ >>= count_ % 8;
    count_ -= count_ % 8;
}

int THuffmanStream::ReadAlignedByte() {
    // Bytes are taken in stream order: those already in the bit store first, then lent bytes, then
    // the source. The caller must be byte aligned.
    if (count_ >= 8) return TakeBits(8);
    if (lentLeft_ > 0) {
        --lentLeft_;
        return *lent_++;
    }
    return input_->NextByte();
}

int THuffmanStream::DecodeSymbolSlow(const THuffman& table) {
    // A symbol is decoded with at least 25 bits at hand where the input holds them.
    if (count_ <= 24) {
        Refill();
        if (count_ <= 24) ReadUntil(25);
    }
    // An invalid table gives -1 only after the bits have been fetched.
    if (!table.Valid()) return -1;
    if (count_ >= table.MaxLength()) {
        const uint32_t entry = table.Lookup(bits_);
        // Entry 0 is code space that Build left unused.
        if (entry == 0) throw Exception("Huffman decode error, code not found");
        TakeBits(static_cast<int>(entry & 31));
        return static_cast<int>(entry >> 8);
    }
    // Too few bits left for the longest code: bit by bit, as far as they go.
    return table.Decode([this] { return GetBits(1); });
}

void THuffmanStream::DropOldHistory() {
    // Keeps the last window's worth of bytes, or more if more is still unflushed. With window
    // 32768, historyEnd_ 70000 and flushed_ 69000, bytes 37232..70000 move to the front, flushed_
    // becomes 31768 and historyEnd_ becomes 32768.
    const size_t keep = std::max(static_cast<size_t>(windowSize_), historyEnd_ - flushed_);
    std::memmove(history_.data(), history_.data() + historyEnd_ - keep, keep);
    flushed_ -= historyEnd_ - keep;
    historyEnd_ = keep;
}

void THuffmanStream::FlushBlocks() {
    // Only whole blocks are written here. The remainder waits for more output or for the end of
    // Inflate.
    while (historyEnd_ - flushed_ >= kOutputBlock) {
        const size_t at = flushed_;
        flushed_ += kOutputBlock;
        output_->Write(history_.data() + at, kOutputBlock);
    }
}

namespace {

[[noreturn]] void Truncated() { throw Exception("Compressed image data ends early."); }

// Turns the -1 of a short input into the truncation exception.
int Need(int value) {
    if (value < 0) Truncated();
    return value;
}

}  // namespace

void THuffmanStream::Inflate() {
    // A window size change or FreeWindow leaves the history the wrong size, so it is rebuilt and
    // the positions are reset.
    if (history_.size() != 2 * static_cast<size_t>(windowSize_) + kOutputBlock + 258 + 8) SetWindowSize(windowSize_);
    bits_ = 0;
    count_ = 0;
    lent_ = nullptr;
    lentLeft_ = 0;
    inputEnded_ = false;
    bool final = false;
    while (!final) {
        // Block header: the final-block bit comes first, then the 2-bit block type.
        final = Need(GetBits(1)) == 1;
        const int type = Need(GetBits(2));
        if (type == 0) {
            StoredBlock();
        } else if (type == 1) {
            // The fixed code's alphabets hold 288 and 32 entries, but these limits make CodedBlock
            // reject literal/length symbols 286-287 and distance codes 30-31.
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
    // The last, partial block of output is written here.
    if (historyEnd_ > flushed_) {
        const size_t at = flushed_;
        flushed_ = historyEnd_;
        output_->Write(history_.data() + at, historyEnd_ - at);
    }
    // Leaves the read position on a byte boundary, so the data after the DEFLATE stream can be
    // read with aligned reads.
    AlignToByte();
}

void THuffmanStream::StoredBlock() {
    AlignToByte();
    // LEN and then NLEN, each little-endian. LEN=5 is sent as 05 00, followed by FA FF.
    const int b0 = ReadAlignedByte(), b1 = ReadAlignedByte(), b2 = ReadAlignedByte(), b3 = ReadAlignedByte();
    if (b3 < 0) Truncated();
    const int len = b0 | (b1 << 8);
    const int nlen = b2 | (b3 << 8);
    if ((len ^ 0xFFFF) != nlen) throw Exception("Stored block length does not match its complement.");
    for (int left = len; left > 0;) {
        MakeRoom();
        // Bytes at hand go over in bulk; the next one is read only once the bytes before it
        // have gone out.
        size_t n = std::min<size_t>(static_cast<size_t>(left), history_.size() - 8 - historyEnd_);
        // Bits already in the store come before the lent bytes, so they are used up one byte at a
        // time before any bulk copy. The bulk copy is capped by the free history, less the 8-byte
        // slack.
        if (count_ >= 8 || lentLeft_ == 0) {
            history_[historyEnd_] = static_cast<uint8_t>(Need(ReadAlignedByte()));
            n = 1;
        } else {
            n = std::min(n, lentLeft_);
            std::memcpy(history_.data() + historyEnd_, lent_, n);
            lent_ += n;
            lentLeft_ -= n;
        }
        historyEnd_ += n;
        produced_ += n;
        left -= static_cast<int>(n);
        FlushBlocks();
    }
}

void THuffmanStream::DynamicTables(THuffman& literals, THuffman& distances) {
    // HLIT gives 257-288 literal/length lengths, HDIST gives 1-32 distance lengths and HCLEN gives
    // 4-19 code-length lengths.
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
        // Literal lengths 0-15 are remembered for symbol 16. Symbols 17 and 18 reset previous to
        // 0.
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
    // The literal/length and distance lengths are decoded as one run, so a repeat may cross from
    // one into the other before the sequence is split here.
    literals.Build(lengths, hlit_);
    distances.Build(lengths + hlit_, hdist_);
}

void THuffmanStream::CodedBlock(const THuffman& literals, const THuffman& distances) {
    for (;;) {
        const int symbol = DecodeSymbol(literals);
        if (symbol < 0 && inputEnded_) Truncated();
        // Rejects symbols beyond the block's HLIT and the two reserved ones, 286 and 287.
        if (symbol < 0 || symbol >= hlit_ || symbol > 285) throw Exception("Huffman decode error, Invalid Literal");
        if (symbol < 256) {
            MakeRoom();
            history_[historyEnd_++] = static_cast<uint8_t>(symbol);
            ++produced_;
            if (historyEnd_ - flushed_ >= kOutputBlock) FlushBlocks();
            continue;
        }
        if (symbol == 256) return;
        int length;
        // Symbols 257-264 give lengths 3-10.
        if (symbol <= 264) {
            length = symbol - 254;
        } else if (symbol == 285) {
            length = 258;
        } else {
            // e is the number of extra bits. Symbol 265 gives e=0 and length 11 plus 0 extra bits;
            // symbol 269 gives e=2 and lengths 19-22.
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
            // Distance codes 0-3 give distances 1-4. Code 4 gives 5-6 with 1 extra bit, code 5
            // gives 7-8, and code 29 gives 24577-32768 with 13 extra bits.
            const int half = d / 2;
            distance = (1 << half) + 1 + (d % 2) * (1 << (half - 1)) + Need(GetBits((d - 2) / 2));
        }
        // A back-reference only reaches data already produced and still in the window.
        if (static_cast<uint64_t>(distance) > produced_ || distance > windowSize_)
            throw Exception("Huffman decode error, Invalid Distance");
        MakeRoom();
        uint8_t* to = history_.data() + historyEnd_;
        const uint8_t* from = to - distance;
        if (distance >= 8) {
            // Eight bytes at a time: each piece was complete before it is read.
            for (int i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else if (distance == 1) {
            // A distance of 1 repeats the last byte.
            std::memset(to, *from, static_cast<size_t>(length));
        } else {
            // Short distances overlap the bytes being written, so they are copied byte by byte to
            // repeat the pattern. Distance 3 and length 7 after "abc" produce "abcabca".
            for (int i = 0; i < length; ++i) to[i] = from[i];
        }
        historyEnd_ += static_cast<size_t>(length);
        produced_ += static_cast<uint64_t>(length);
        if (historyEnd_ - flushed_ >= kOutputBlock) FlushBlocks();
    }
}
