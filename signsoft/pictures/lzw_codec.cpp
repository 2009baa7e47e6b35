#include "signsoft/pictures/lzw_codec.h"

#include <algorithm>
#include <cstring>

namespace {

// Code sizes the table layout allows: symbols are bytes, the clear and end codes must
// leave room below the largest code, and prefixes are 16-bit entries of at most 4096.
bool ValidMinCodeSize(int minCodeSize, int maxCodeWidth) {
    return minCodeSize >= 2 && minCodeSize <= 8 && minCodeSize + 1 <= maxCodeWidth && maxCodeWidth <= 12;
}

}  // namespace

int TLzwCodec::ReadByte() { return -1; }

void TLzwCodec::WriteSymbol(int) {}

void TLzwCodec::WriteSymbols(const uint8_t* symbols, size_t count) {
    for (size_t i = 0; i < count; ++i) WriteSymbol(symbols[i]);
}

int TLzwCodec::ReadSymbol() { return -1; }

void TLzwCodec::WriteCode(int) {}

void TLzwCodec::ResetCodeReader() {
    window_ = 0;
    windowBits_ = 0;
}

int TLzwCodec::ReadCode() {
    while (windowBits_ < codeWidth_) {
        const int b = ReadByte();
        if (b < 0) return -1;
        window_ |= static_cast<uint32_t>(b & 0xFF) << windowBits_;
        windowBits_ += 8;
    }
    const int code = static_cast<int>(window_ & ((1u << codeWidth_) - 1));
    window_ >>= codeWidth_;
    windowBits_ -= codeWidth_;
    return code;
}

void TLzwCodec::ResetTable(int minCodeSize) {
    const int clear = 1 << minCodeSize;
    table_.resize(static_cast<size_t>(clear) + 2);
    for (int i = 0; i < clear + 2; ++i) {
        const auto symbol = static_cast<uint8_t>(i);
        table_[static_cast<size_t>(i)] = Entry{-1, symbol, symbol, 1};
    }
    codeWidth_ = minCodeSize + 1;
    if (!strings_.empty()) std::fill(strings_.begin(), strings_.end(), Slot{-1, 0});
}

void TLzwCodec::OutputString(int code, int extra) {
    // Decoded symbols gather in the history and go to WriteSymbols in runs of a few thousand.
    const Entry& e = table_[static_cast<size_t>(code)];
    const size_t length = e.length;
    const size_t total = length + (extra >= 0 ? 1 : 0);
    if (historyEnd_ + total > history_.size()) {
        // Keep the most recent symbols, where strings are found again.
        FlushSymbols();
        const size_t keep = std::min(historyEnd_, kHistoryKept);
        std::memmove(history_.data(), history_.data() + historyEnd_ - keep, keep);
        historyBase_ += historyEnd_ - keep;
        historyEnd_ = written_ = keep;
    }
    uint8_t* out = history_.data() + historyEnd_;
    const uint64_t seen = where_[static_cast<size_t>(code)];
    if (length == 1) {
        out[0] = e.suffix;
    } else if (seen != kNowhere && seen >= historyBase_) {
        // The string was output before and is still held: copied from there.
        std::memcpy(out, history_.data() + (seen - historyBase_), length);
    } else {
        // Prefixes always have lower indices than their entries, so the walk ends at a root.
        size_t i = length;
        for (int c = code; c >= 0; c = table_[static_cast<size_t>(c)].prefix) out[--i] = table_[static_cast<size_t>(c)].suffix;
    }
    if (extra >= 0) out[length] = static_cast<uint8_t>(extra);
    where_[static_cast<size_t>(code)] = historyBase_ + historyEnd_;
    historyEnd_ += total;
    if (historyEnd_ - written_ >= 4096) FlushSymbols();
}

void TLzwCodec::FlushSymbols() {
    const size_t from = written_;
    written_ = historyEnd_;
    if (historyEnd_ > from) WriteSymbols(history_.data() + from, historyEnd_ - from);
}

bool TLzwCodec::Decode(int minCodeSize) {
    if (!ValidMinCodeSize(minCodeSize, MaxCodeWidth)) return false;
    ResetCodeReader();
    ResetTable(minCodeSize);
    history_.resize(kHistoryKept + 2 * 4096 + 4096);
    historyEnd_ = written_ = 0;
    historyBase_ = 0;
    where_.assign(size_t{1} << MaxCodeWidth, kNowhere);

    bool ok = false;
    try {
        ok = DecodeCodes(minCodeSize);
    } catch (...) {
        FlushSymbols();
        throw;
    }
    FlushSymbols();
    table_.clear();
    table_.shrink_to_fit();
    history_.clear();
    history_.shrink_to_fit();
    where_.clear();
    where_.shrink_to_fit();
    return ok;
}

bool TLzwCodec::DecodeCodes(int minCodeSize) {
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    const int tableLimit = 1 << MaxCodeWidth;
    int next = clear + 2;
    int prev = -1;
    bool ok = false;
    for (;;) {
        const int code = ReadCode();
        if (code < 0) break;
        if (code == end) {
            ok = true;
            break;
        }
        if (code == clear) {
            ResetTable(minCodeSize);
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            // First code of a run: only a root names an entry now.
            if (code >= next) break;
            OutputString(code);
            prev = code;
            continue;
        }
        // The new string, the previous one and a symbol, stands where the previous one was
        // output last: the current output, which starts with that symbol, follows it.
        uint64_t seen = where_[static_cast<size_t>(prev)];
        uint8_t first;
        if (code < next) {
            OutputString(code);
            first = table_[static_cast<size_t>(code)].first;
        } else if (code == next && next < tableLimit) {
            // The code being defined now: the previous string plus its own first symbol,
            // which is the new string itself.
            first = table_[static_cast<size_t>(prev)].first;
            OutputString(prev, first);
            seen = where_[static_cast<size_t>(prev)];
        } else {
            break;  // names no entry
        }
        // A full table stays as it is until the coder sends a clear code.
        if (next < tableLimit) {
            const Entry& p = table_[static_cast<size_t>(prev)];
            table_.push_back(Entry{static_cast<int16_t>(prev), first, p.first, static_cast<uint16_t>(p.length + 1)});
            where_[static_cast<size_t>(next)] = seen;
            if (next + 1 == (1 << codeWidth_) && codeWidth_ < MaxCodeWidth) ++codeWidth_;
            ++next;
        }
        prev = code;
    }
    return ok;
}

void TLzwCodec::Encode(int minCodeSize) {
    if (!ValidMinCodeSize(minCodeSize, MaxCodeWidth))
        throw platform::Exception("Invalid LZW minimum code size.");
    strings_.assign(size_t{2} << MaxCodeWidth, Slot{-1, 0});
    ResetTable(minCodeSize);
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    WriteCode(clear);
    int current = -1;
    int next = clear + 2;

    for (;;) {
        const int symbol = ReadSymbol();
        if (symbol < 0) break;
        if (symbol >= clear) throw platform::Exception("LZW symbol does not fit in the code size.");
        if (current < 0) {
            current = symbol;  // the root entry of the symbol
            continue;
        }
        // Each (prefix, symbol) pair is added at most once, so the string found by its key
        // is the one a search of the table would find.
        const int found = FindString(current, symbol);
        if (found >= 0) {
            current = found;
            continue;
        }
        WriteCode(current);
        if (next == (1 << codeWidth_)) {
            if (codeWidth_ >= MaxCodeWidth) {
                WriteCode(clear);
                ResetTable(minCodeSize);
                current = symbol;
                next = clear + 2;
                continue;
            }
            ++codeWidth_;
        }
        const Entry& p = table_[static_cast<size_t>(current)];
        table_.push_back(Entry{static_cast<int16_t>(current), static_cast<uint8_t>(symbol), p.first,
                               static_cast<uint16_t>(p.length + 1)});
        AddString(current, symbol, next);
        ++next;
        current = symbol;
    }
    if (current >= 0) {
        WriteCode(current);
        // The decoder adds the last entry on reading that code and may widen before the
        // end code, so the coder widens at the same point.
        if (next == (1 << codeWidth_) && codeWidth_ < MaxCodeWidth) ++codeWidth_;
    }
    WriteCode(end);
    table_.clear();
    table_.shrink_to_fit();
    strings_.clear();
    strings_.shrink_to_fit();
}

int TLzwCodec::FindString(int prefix, int symbol) const {
    const int32_t key = prefix << 8 | symbol;
    const size_t mask = strings_.size() - 1;
    for (size_t i = (static_cast<uint32_t>(key) * 0x9E3779B1u >> 16) & mask;; i = (i + 1) & mask) {
        if (strings_[i].key == key) return strings_[i].code;
        if (strings_[i].key < 0) return -1;
    }
}

void TLzwCodec::AddString(int prefix, int symbol, int code) {
    const int32_t key = prefix << 8 | symbol;
    const size_t mask = strings_.size() - 1;
    size_t i = (static_cast<uint32_t>(key) * 0x9E3779B1u >> 16) & mask;
    while (strings_[i].key >= 0) i = (i + 1) & mask;
    strings_[i] = Slot{key, static_cast<int16_t>(code)};
}

// ---------------------------------------------------------------------------------------

void TLzwStream::ResetBuffers() {
    symbolBits_ = 0;
    symbolBitCount_ = 0;
    codeBits_ = 0;
    codeBitCount_ = 0;
    ResetCodeReader();
}

void TLzwStream::Compress(platform::Stream& source, platform::Stream& dest) {
    if (SymbolWidth < 2 || SymbolWidth > 8) throw platform::Exception("Invalid LZW symbol width.");
    input_ = &source;
    output_ = &dest;
    ResetBuffers();
    // All of the source is read, so it is read in blocks; the codes gather before they go out.
    blocks_ = true;
    try {
        Encode(SymbolWidth);
    } catch (...) {
        EndBlocks();
        throw;
    }
    if (codeBitCount_ > 0) {
        PutByte(static_cast<uint8_t>(MsbFirstCodes ? codeBits_ >> 24 : codeBits_ & 0xFF));
        codeBits_ = 0;
        codeBitCount_ = 0;
    }
    EndBlocks();
}

void TLzwStream::EndBlocks() {
    blocks_ = false;
    inPos_ = inSize_ = 0;
    if (!pendingOut_.empty()) output_->Write(pendingOut_.data(), pendingOut_.size());
    pendingOut_.clear();
}

void TLzwStream::PutByte(uint8_t byte) {
    if (!blocks_) {
        output_->WriteU8(byte);
        return;
    }
    pendingOut_.push_back(byte);
    if (pendingOut_.size() >= 4096) {
        output_->Write(pendingOut_.data(), pendingOut_.size());
        pendingOut_.clear();
    }
}

bool TLzwStream::Expand(platform::Stream& source, platform::Stream& dest) {
    if (SymbolWidth < 2 || SymbolWidth > 8) return false;
    input_ = &source;
    output_ = &dest;
    ResetBuffers();
    return Decode(SymbolWidth);
}

int TLzwStream::NextInputByte() {
    if (input_ == nullptr) return -1;
    if (blocks_) {
        if (inPos_ == inSize_) {
            inSize_ = input_->Read(inBuffer_.data(), inBuffer_.size());
            inPos_ = 0;
            if (inSize_ == 0) return -1;
        }
        return inBuffer_[inPos_++];
    }
    uint8_t b;
    return input_->Read(&b, 1) == 1 ? b : -1;
}

int TLzwStream::ReadSymbol() {
    if (symbolBitCount_ < SymbolWidth) {
        const int b = NextInputByte();
        if (b < 0) return -1;
        // Held bits sit at the top of the buffer; the new byte goes right below them.
        symbolBits_ |= static_cast<uint32_t>(b) << (24 - symbolBitCount_);
        symbolBitCount_ += 8;
    }
    const int symbol = static_cast<int>(symbolBits_ >> (32 - SymbolWidth));
    symbolBits_ <<= SymbolWidth;
    symbolBitCount_ -= SymbolWidth;
    return symbol;
}

void TLzwStream::WriteSymbol(int symbol) {
    if (output_ == nullptr) return;
    const uint32_t mask = (1u << SymbolWidth) - 1;
    symbolBits_ |= (static_cast<uint32_t>(symbol) & mask) << (32 - SymbolWidth - symbolBitCount_);
    symbolBitCount_ += SymbolWidth;
    while (symbolBitCount_ >= 8) {
        PutByte(static_cast<uint8_t>(symbolBits_ >> 24));
        symbolBits_ <<= 8;
        symbolBitCount_ -= 8;
    }
}

void TLzwStream::WriteCode(int code) {
    if (output_ == nullptr) return;
    const int width = CodeWidth();
    const uint32_t value = static_cast<uint32_t>(code) & ((1u << width) - 1);
    if (MsbFirstCodes) {
        codeBits_ |= value << (32 - codeBitCount_ - width);
        codeBitCount_ += width;
        while (codeBitCount_ >= 8) {
            PutByte(static_cast<uint8_t>(codeBits_ >> 24));
            codeBits_ <<= 8;
            codeBitCount_ -= 8;
        }
    } else {
        codeBits_ |= value << codeBitCount_;
        codeBitCount_ += width;
        while (codeBitCount_ >= 8) {
            PutByte(static_cast<uint8_t>(codeBits_ & 0xFF));
            codeBits_ >>= 8;
            codeBitCount_ -= 8;
        }
    }
}

int TLzwStream::ReadCode() {
    const int width = CodeWidth();
    while (codeBitCount_ < width) {
        const int b = NextInputByte();
        if (b < 0) return -1;
        if (MsbFirstCodes)
            codeBits_ |= static_cast<uint32_t>(b) << (24 - codeBitCount_);
        else
            codeBits_ |= static_cast<uint32_t>(b) << codeBitCount_;
        codeBitCount_ += 8;
    }
    int code;
    if (MsbFirstCodes) {
        code = static_cast<int>(codeBits_ >> (32 - width));
        codeBits_ <<= width;
    } else {
        code = static_cast<int>(codeBits_ & ((1u << width) - 1));
        codeBits_ >>= width;
    }
    codeBitCount_ -= width;
    return code;
}
