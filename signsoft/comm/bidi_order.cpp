#include "signsoft/comm/bidi_order.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "signsoft/comm/bidi_classes.h"

namespace bidi {

namespace {

// Numbers count as right to left beside neutrals.
Class Side(Class type) { return type == kEN || type == kAN ? kR : type; }

// The pairs of brackets of a text, by their openings: each neutral closing bracket with the
// nearest open one it closes (the ones opened after that are left unclosed).
std::vector<std::pair<size_t, size_t>> BracketPairs(const std::u32string& text, const std::vector<Class>& types) {
    // Two angle brackets have another code of the same.
    const auto canonical = [](char32_t c) { return c == 0x2329 ? char32_t(0x3008) : c == 0x232A ? char32_t(0x3009) : c; };
    constexpr size_t kDeepest = 63;
    std::vector<std::pair<char32_t, size_t>> open;  // the closing bracket awaited, where it opened
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < text.size(); ++i) {
        if (types[i] != kON) continue;
        const char32_t c = canonical(text[i]);
        const auto* pair = std::find_if(std::begin(kBracketPairs), std::end(kBracketPairs),
                                        [&](const auto& brackets) { return canonical(brackets[0]) == c; });
        if (pair != std::end(kBracketPairs)) {
            if (open.size() == kDeepest) break;
            open.emplace_back(canonical((*pair)[1]), i);
            continue;
        }
        for (size_t k = open.size(); k > 0; --k)
            if (open[k - 1].first == c) {
                pairs.emplace_back(open[k - 1].second, i);
                open.resize(k - 1);
                break;
            }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// The mirror image of a character, or the character itself when it has none.
char32_t MirrorOf(char32_t c) {
    const char32_t first = MirrorPairFirst(c);
    if (first != c) return first;
    // Each first of a pair by the other of it.
    static const std::vector<std::pair<char32_t, char32_t>> others = [] {
        std::vector<std::pair<char32_t, char32_t>> found;
        for (const auto& pair : kMirrorPairFirsts)
            if (pair[0] != pair[1]) found.emplace_back(pair[1], pair[0]);
        std::sort(found.begin(), found.end());
        return found;
    }();
    const auto it = std::lower_bound(others.begin(), others.end(), std::pair<char32_t, char32_t>(c, 0));
    return it != others.end() && it->first == c ? it->second : c;
}

}  // namespace

Class ClassOf(char32_t c) {
    const auto* it = std::upper_bound(std::begin(kClassRanges), std::end(kClassRanges), c,
                                      [](char32_t value, const ClassRange& r) { return value < r.first; });
    return it != std::begin(kClassRanges) && c <= std::prev(it)->last ? std::prev(it)->type : kL;
}

char32_t MirrorPairFirst(char32_t c) {
    const auto* it = std::lower_bound(std::begin(kMirrorPairFirsts), std::end(kMirrorPairFirsts), c,
                                      [](const auto& pair, char32_t value) { return pair[0] < value; });
    return it != std::end(kMirrorPairFirsts) && (*it)[0] == c ? (*it)[1] : c;
}

bool HoldsRightToLeft(const std::u32string& text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) {
        const Class type = ClassOf(c);
        return type == kR || type == kAL;
    });
}

std::u32string ShownOrder(const std::u32string& text, bool rightToLeft) {
    const size_t n = text.size();
    const Class outside = rightToLeft ? kR : kL;  // the line's direction, before and after the text
    std::vector<Class> types(n);
    std::transform(text.begin(), text.end(), types.begin(), ClassOf);
    const std::vector<Class> given = types;
    // A mark is of the class of its character.
    for (size_t i = 0; i < n; ++i)
        if (types[i] == kNSM) types[i] = i == 0 ? outside : types[i - 1];
    // European digits after Arabic letters are Arabic numbers; Arabic letters run right to left.
    Class strong = outside;
    for (Class& type : types) {
        if (type == kL || type == kR || type == kAL) strong = type;
        if (type == kEN && strong == kAL) type = kAN;
        if (type == kAL) type = kR;
    }
    // A separator between two numbers of a kind joins them; terminators beside a European
    // number are part of it; other separators and terminators are neutral.
    for (size_t i = 1; i + 1 < n; ++i) {
        const Class before = types[i - 1], after = types[i + 1];
        if (before == after && ((types[i] == kES && before == kEN) || (types[i] == kCS && (before == kEN || before == kAN))))
            types[i] = before;
    }
    for (size_t start = 0; start < n;) {
        size_t end = start;
        while (end < n && types[end] == kET) ++end;
        if (end > start && ((start > 0 && types[start - 1] == kEN) || (end < n && types[end] == kEN)))
            std::fill(types.begin() + static_cast<std::ptrdiff_t>(start), types.begin() + static_cast<std::ptrdiff_t>(end), kEN);
        start = end == start ? start + 1 : end;
    }
    for (Class& type : types)
        if (type == kES || type == kET || type == kCS) type = kON;
    // European numbers after left-to-right letters are left to right.
    strong = outside;
    for (Class& type : types) {
        if (type == kL || type == kR) strong = type;
        if (type == kEN && strong == kL) type = kL;
    }
    // A pair of brackets holding a letter of the line's direction takes it; one holding letters
    // of the other direction only takes the direction before it, when that is the other too.
    for (const auto& [opening, closing] : BracketPairs(text, types)) {
        bool line = false, other = false;
        for (size_t i = opening + 1; i < closing; ++i) {
            const Class type = Side(types[i]);
            line = line || type == outside;
            other = other || (type != outside && (type == kL || type == kR));
        }
        if (!line && !other) continue;
        Class before = outside;
        for (size_t i = opening; i > 0; --i)
            if (Side(types[i - 1]) == kL || Side(types[i - 1]) == kR) {
                before = Side(types[i - 1]);
                break;
            }
        const Class direction = line ? outside : before;
        for (const size_t bracket : {opening, closing})
            for (size_t i = bracket; i < n && (i == bracket || given[i] == kNSM); ++i) types[i] = direction;
    }
    // Other neutrals between two sides of one direction take it, others the line's.
    for (size_t start = 0; start < n;) {
        if (types[start] != kWS && types[start] != kON) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < n && (types[end] == kWS || types[end] == kON)) ++end;
        const Class before = start == 0 ? outside : Side(types[start - 1]);
        const Class after = end == n ? outside : Side(types[end]);
        std::fill(types.begin() + static_cast<std::ptrdiff_t>(start), types.begin() + static_cast<std::ptrdiff_t>(end),
                  before == after ? before : outside);
        start = end;
    }
    // Levels: even runs left to right, odd right to left.
    const int base = rightToLeft ? 1 : 0;
    std::vector<int> levels(n);
    for (size_t i = 0; i < n; ++i) {
        const Class type = types[i];
        levels[i] = rightToLeft ? (type == kR ? 1 : 2) : (type == kL ? 0 : type == kR ? 1 : 2);
    }
    // White space ending the line is of the line's direction.
    for (size_t i = n; i > 0 && given[i - 1] == kWS; --i) levels[i - 1] = base;
    // A character at a right-to-left level shows as its mirror image.
    std::u32string shown = text;
    for (size_t i = 0; i < n; ++i)
        if (levels[i] % 2 == 1) shown[i] = MirrorOf(text[i]);
    // From the highest level down to the lowest odd one, each run at that level or higher turns.
    for (int level = 2; level >= 1; --level)
        for (size_t start = 0; start < n;) {
            if (levels[start] < level) {
                ++start;
                continue;
            }
            size_t end = start;
            while (end < n && levels[end] >= level) ++end;
            std::reverse(shown.begin() + static_cast<std::ptrdiff_t>(start), shown.begin() + static_cast<std::ptrdiff_t>(end));
            std::reverse(levels.begin() + static_cast<std::ptrdiff_t>(start), levels.begin() + static_cast<std::ptrdiff_t>(end));
            start = end;
        }
    return shown;
}

}  // namespace bidi
