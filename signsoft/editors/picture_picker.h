#pragma once
#include "platform/gdi/bitmap.h"

class QWidget;

// Lets the user choose a picture file in the open-picture dialog (animations not played,
// the file must exist) and loads it through the picture control. True when a picture of
// non-zero size was loaded: picture then holds it, reduced to the sign's colours. A file
// that does not load is reported in a message box and leaves picture as it was.
bool PickSignPicture(QWidget* owner, platform::Bitmap& picture);
