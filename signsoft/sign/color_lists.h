#pragma once

// The colour lists that the text editor's colour pickers offer, by sign colour type.

// The colour index at a list position (a position outside the list counts as 0).
int ListIndexToColorIndex(int listIndex);
// The list position of a colour index; an index the list lacks gives the position of
// the colour that stands in for it on this sign.
int ColorIndexToListIndex(int colorIndex);
