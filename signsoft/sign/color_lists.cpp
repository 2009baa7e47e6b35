/*
 * Maps between positions in the text editor's colour lists and sign colour indices. The list is
 * picked by the global SignColorType on every call, so results change with the sign type. An index
 * that a list lacks is sent to the position of the colour that stands in for it.
 */
#include "signsoft/sign/color_lists.h"

#include <algorithm>
#include <span>

#include "signsoft/sign/sign_colors.h"

namespace {

constexpr int kSingleList[] = {0, 12};
constexpr int kBiList[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 26};
constexpr int kRedLevelList[] = {0, 27, 28, 29, 30, 31, 32, 12, 26};
constexpr int kTriList[] = {21, 0, 1, 22, 2, 23, 24, 3, 4, 5, 6, 7, 25, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 26};

// Types 1, 4 and 7 share one list, as do 3 and 6; every other type gets the full list.
std::span<const int> ColorList(int colorType) {
    switch (colorType) {
    case 0: return kSingleList;
    case 1: case 4: case 7: return kBiList;
    case 3: case 6: return kRedLevelList;
    default: return kTriList;
    }
}

// The position of an index that the list of the colour type does not hold.
int StandInPosition(int colorType, int colorIndex) {
    // Each result is the position, in that type's list, of the substitute colour: for type 3,
    // index 15 gives 7, where 12 sits, and for types 1, 4 and 7, index 21 gives 2.
    switch (colorType) {
    case 0: return colorIndex >= 12 && colorIndex <= 20 ? 1 : 0;
    case 1: case 4: case 7:
        switch (colorIndex) {
        case 21: return 2;
        case 22: case 23: return 1;
        case 25: return 3;
        default: return 0;
        }
    case 3: case 6:
        if (colorIndex >= 12 && colorIndex <= 20) return 7;
        if (colorIndex >= 27 && colorIndex <= 32) return colorIndex - 26;
        return 0;
    default: return 0;
    }
}

}  // namespace

int ListIndexToColorIndex(int listIndex) {
    const auto list = ColorList(SignColorType);
    // Out-of-range positions read the first entry; e.g. type 6 and position 8 give 26.
    if (listIndex < 0 || listIndex >= static_cast<int>(list.size())) listIndex = 0;
    return list[listIndex];
}

int ColorIndexToListIndex(int colorIndex) {
    const int type = SignColorType;
    const auto list = ColorList(type);
    const auto it = std::find(list.begin(), list.end(), colorIndex);
    if (it != list.end()) return static_cast<int>(it - list.begin());
    return StandInPosition(type, colorIndex);
}
