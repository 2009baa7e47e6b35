#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The Unicode blocks of the Basic Multilingual Plane as the insert symbol dialog offers
// them: the codes it shows of each (both 0 for a block it never shows) and whether the
// block is on by default.
struct TUnicodeBlock {
    std::string Name;
    uint16_t First = 0;
    uint16_t Last = 0;
    bool Enabled = false;

    bool Shown() const { return First != 0; }
    int CellCount() const { return Shown() ? Last - First + 1 : 0; }
};

// The 104 blocks in code order, with their default flags.
std::vector<TUnicodeBlock> DefaultUnicodeBlocks();

// The enabled blocks laid out one after another in cells of a grid of kColumns columns:
// cell index = row * kColumns + column.
class TSymbolLayout {
public:
    static constexpr int kColumns = 24;

    explicit TSymbolLayout(const std::vector<TUnicodeBlock>& blocks) : blocks_(blocks) { Rebuild(); }
    // After a block's flag changed.
    void Rebuild();

    int CellCount() const { return cellCount_; }
    int RowCount() const { return (cellCount_ + kColumns - 1) / kColumns; }
    // The block and the code of a cell; -1 for a cell beyond the last one.
    int BlockOfCell(int cell) const;
    int CodeOfCell(int cell) const;
    // The first cell of an enabled block; -1 for a block that is off.
    int FirstCellOfBlock(int block) const;

private:
    struct Run {
        int block;
        int firstCell;
    };
    const std::vector<TUnicodeBlock>& blocks_;
    std::vector<Run> runs_;
    int cellCount_ = 0;
};
