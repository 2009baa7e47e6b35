/*
 * Checks the gap buffer's position queries and counts against brute-force answers. Walks
 * recomputes each query by visiting every text cell in order, and ExpectQueriesAgree compares the
 * two at sampled physical positions. The test drives a seeded random mix of stores, gap moves,
 * removals, drops and overwrites, and runs the check after each one. The sentinel cells at 0 and
 * Capacity()-1 lie outside the walked text but are still asked about as positions.
 */
#include "signsoft/text/cell_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace qvcell;

namespace {

// The answers of the buffer's queries found the plain way: by walking the cells.
struct Walks {
    const TCellBuffer& b;

    // Skips the start sentinel at 0, the gap GapStart..GapEnd-1 and the end sentinel at
    // Capacity()-1. The list therefore rises in physical order, and comparing two of its positions
    // is the same as comparing their order in the text.
    std::vector<int> Positions() const {  // physical positions of the text, in order
        std::vector<int> out;
        for (int p = 1; p < b.GapStart(); ++p) out.push_back(p);
        for (int p = b.GapEnd(); p < b.Capacity() - 1; ++p) out.push_back(p);
        return out;
    }
    // Compares through ToLogical, so GapStart and GapEnd, which name the same place in the text,
    // give the same count.
    int ContentBefore(int physical) const {
        int n = 0;
        for (int p : Positions())
            if (b.ToLogical(p) < b.ToLogical(physical) && IsContent(b.At(p))) ++n;
        return n;
    }
    // Returns the physical position of the last matching cell before the given one, or -1 when
    // none precedes it.
    int LastBefore(int physical, bool (*match)(uint32_t)) const {
        int last = -1;
        for (int p : Positions())
            if (b.ToLogical(p) < b.ToLogical(physical) && match(b.At(p))) last = p;
        return last;
    }
    int FirstFrom(int physical, bool (*match)(uint32_t)) const {
        // GapStart holds no cell, so a search from it begins at the first cell after the gap.
        const int from = physical == b.GapStart() ? b.GapEnd() : physical;
        for (int p : Positions())
            if (p >= from && match(b.At(p))) return p;
        return -1;
    }
};

// Plain functions, so they convert to the bool(*)(uint32_t) that LastBefore and FirstFrom take.
bool Content(uint32_t c) { return IsContent(c); }
bool Colour(uint32_t c) { return Kind(c) == kColor; }
bool Mark(uint32_t c) { return Kind(c) == kParagraph; }
bool BreakCell(uint32_t c) { return c == kLineBreak || c == kPageBreak; }

// Every position of a short text, a sample of a long one.
void ExpectQueriesAgree(const TCellBuffer& b, std::mt19937& rng) {
    const Walks w{b};
    std::vector<int> positions = w.Positions();
    // At most 48 random positions are kept for a long text. The gap start, which holds no cell,
    // and the end sentinel past the text are then added in every case.
    if (positions.size() > 48) {
        std::shuffle(positions.begin(), positions.end(), rng);
        positions.resize(48);
    }
    positions.push_back(b.GapStart());
    positions.push_back(b.Capacity() - 1);
    int content = 0;
    for (int p : w.Positions()) content += IsContent(b.At(p));
    ASSERT_EQ(b.ContentCount(), content);
    for (int p : positions) {
        SCOPED_TRACE(p);
        ASSERT_EQ(b.ContentBefore(p), w.ContentBefore(p));
        ASSERT_EQ(b.LastContentBefore(p), w.LastBefore(p, Content));
        ASSERT_EQ(b.LastOfKindBefore(p, kColor), w.LastBefore(p, Colour));
        ASSERT_EQ(b.LastOfKindBefore(p, kParagraph), w.LastBefore(p, Mark));
        // Where the walk finds no break, the buffer answers 0, the start sentinel's position;
        // hence the max.
        ASSERT_EQ(b.LastBreakBefore(p), std::max(0, w.LastBefore(p, BreakCell)));
        ASSERT_EQ(b.FirstOfKindFrom(p, kColor), w.FirstFrom(p, Colour));
        const int next = w.FirstFrom(p, Content);
        // When no content follows p, the buffer answers the end sentinel Capacity()-1 rather than
        // -1.
        ASSERT_EQ(b.FirstContentFrom(p), next < 0 ? b.Capacity() - 1 : next);
    }
    // k runs up to content + 1, whose answer is Capacity()-1, one past the last content cell. On
    // long texts k strides by 1 + content/40; for example, 101 content cells give steps of 3.
    for (int k = 1; k <= content + 1; k += 1 + content / 40) {
        int seen = 0, after = b.Capacity() - 1;
        for (int p : w.Positions())
            if (IsContent(b.At(p)) && ++seen == k) {
                after = p + 1;
                break;
            }
        ASSERT_EQ(b.AfterContent(k), after) << k;
    }
}

}  // namespace

// Random edits at and around the gap; after each, the kept positions and counts answer as
// walking the cells does.
TEST(TCellBuffer, QueriesAgreeWithWalksAfterRandomEdits) {
    std::mt19937 rng(5);
    // Seed 5 makes the edit sequence the same on every run; pick(n) yields 0..n-1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const uint32_t cells[] = {'a', 'b', kTab, kLineBreak, kPageBreak, Make(kFont, 1), Make(kColor, 2),
                              Make(kColor, 3), Make(kOutline, 1), Make(kParagraph, 0), Make(kPicture, 0)};
    TCellBuffer b;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int what = pick(10);
        if (what < 4) {
            // Steps 0, 100, 200 and 300 store runs of up to 1500 cells so that growth is
            // exercised; the other steps store 1 to 6 cells.
            std::vector<uint32_t> run(static_cast<size_t>(1 + pick(step % 100 == 0 ? 1500 : 6)));
            for (auto& c : run) c = cells[pick(11)];
            b.Store(run.data(), static_cast<int>(run.size()));
        } else if (what < 7) {
            const int to = b.ToPhysical(1 + pick(b.Length() + 1));
            b.MoveGap(to);
        } else if (what < 8 && b.Length() > 0) {
            const int logical = 1 + pick(b.Length());
            b.RemoveAt(b.ToPhysical(logical));
        } else if (what < 9) {
            // Handed a position from GapEnd up to three cells beyond it.
            b.DropAfterGap(b.GapEnd() + pick(4));
        } else if (b.Length() > 0) {
            b.Set(b.ToPhysical(1 + pick(b.Length())), cells[pick(11)]);
        }
        ExpectQueriesAgree(b, rng);
        // An ASSERT that fails inside the helper only returns from the helper, so the loop checks
        // for it here and stops at the first step that broke.
        if (HasFatalFailure()) return;
    }
    // The emptied buffer is checked as well.
    b.Clear();
    ExpectQueriesAgree(b, rng);
}
