#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures (tool buttons, document kinds, the About box), drawn at run time.

enum class TToolIcon {
    New, Open, Save, SaveAll, Dial, HangUp, QuickSend, Send, GridLines,
    AlignLeft, AlignCenter, AlignRight, AlignScatter, AlignTop, AlignMiddle, AlignBottom,
    Bold, Italic, Underline, OutlineColor,
    Select, Erase, Fill, Pencil, Line, Rectangle, Polygon, Ellipse, RoundRect, Text,
    FrameNew, FrameDelete, FrameUp, FrameDown, Preview
};

QIcon AppIcon();
QIcon ToolIcon(TToolIcon icon);
// 0 text, 1 image, 2 script, 3 animation (32 x 32).
QIcon DocumentKindIcon(int kind);
// The program's icons by the number the file types name them with, as size x size
// pictures: 0 the program, 1 a text message (".qvt"), 2 a schedule (".rdf").
QImage ProgramIconImage(int index, int size);
// The pictures of the fill-mode choices: opaque (a letter on a filled box) and
// transparent (the letter over what lies behind).
QPixmap FillModePicture(bool transparent);
