/*
 * Paints the program's pictures with QPainter at run time. Each picture is drawn by a function on
 * a 16-unit grid; PaintedImage scales that grid to the asked size on a transparent image and
 * Painted wraps the result as an icon. Small helpers for a page, a disk, a handset, text lines,
 * bars, a letter, an arrow and a frame are shared among the public functions: AppIcon at 48
 * pixels, DocumentKindIcon at 32, ToolIcon at 20 and ProgramIconImage at any size. FillModePicture
 * alone draws straight in pixels on a 24 x 16 pixmap.
 */
#include "signsoft/shell/shell_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

const QColor kInk(40, 40, 40);
const QColor kBlue(30, 90, 200);
const QColor kRed(210, 30, 30);
const QColor kGreen(30, 150, 60);
const QColor kPaper(255, 255, 250);

// Every picture is drawn on a 16 x 16 grid, scaled to the size asked for.
template <typename Draw>
QImage PaintedImage(int size, Draw draw) {
    // Cleared to transparent so everything a picture does not paint stays see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the grid onto the image: size 20 gives a factor of 1.25, so grid point 16 lands on
    // pixel 20; size 48 gives 3.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    p.end();
    return image;
}

template <typename Draw>
QIcon Painted(int size, Draw draw) {
    return QIcon(QPixmap::fromImage(PaintedImage(size, draw)));
}

// A page with a folded top-right corner: the outline cuts the corner from (10.5, 1.5) to (13.5,
// 4.5) and the polyline draws the fold; the .5 coordinates centre the 1-unit pen on grid cells.
void Page(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPolygon(QPolygonF({{3.5, 1.5}, {10.5, 1.5}, {13.5, 4.5}, {13.5, 14.5}, {3.5, 14.5}}));
    p.drawPolyline(QPolygonF({{10.5, 1.5}, {10.5, 4.5}, {13.5, 4.5}}));
}

// An 11 x 11 disk whose top-left is at (x, y), with a white label at its top and a grey shutter at
// its bottom; SaveAll draws two, offset by 4.
void Disk(QPainter& p, double x, double y) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBlue);
    p.drawRect(QRectF(x + 0.5, y + 0.5, 11, 11));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(x + 2.5, y + 0.5, 7, 4));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(x + 2.5, y + 7.5, 7, 4));
}

// Rotates about the grid centre (8, 8); the bar and its two hanging ends are merged by
// simplified() into one outline, and save/restore keep the rotation from reaching later drawing.
void Handset(QPainter& p, const QColor& color, double angle) {
    p.save();
    p.translate(8, 8);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath path;
    path.addRoundedRect(QRectF(-7, -2, 14, 4), 2, 2);
    path.addRoundedRect(QRectF(-7, -2, 4, 7), 1.5, 1.5);
    path.addRoundedRect(QRectF(3, -2, 4, 7), 1.5, 1.5);
    p.drawPath(path.simplified());
    p.restore();
}

void Lines(QPainter& p, const int (&lengths)[4], int align) {
    p.setPen(QPen(kInk, 1.5));
    for (int i = 0; i < 4; ++i) {
        const double y = 3.5 + i * 3;
        const double length = lengths[i];
        double left = 2;
        if (align == 1) left = 8 - length / 2;
        if (align == 2) left = 14 - length;
        p.drawLine(QPointF(left, y), QPointF(left + length, y));
    }
}

// Two bars 3 units apart inside a grey box; where 0, 1 or 2 puts the first bar at y 4, 6.5 or 9.
void Bars(QPainter& p, int where) {
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(kInk, 1.5));
    const double top = where == 0 ? 4 : where == 1 ? 6.5 : 9;
    for (int i = 0; i < 2; ++i) p.drawLine(QPointF(4, top + i * 3), QPointF(12, top + i * 3));
}

// The font size is in grid units, so the letter scales with the picture; it is centred in the
// whole 16 x 16 cell.
void Letter(QPainter& p, const QString& text, bool bold, bool italic, bool underline) {
    QFont font("DejaVu Serif");
    font.setPixelSize(13);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

void Arrow(QPainter& p, bool up) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    if (up)
        p.drawPolygon(QPolygonF({{8, 3}, {13, 9}, {10, 9}, {10, 13}, {6, 13}, {6, 9}, {3, 9}}));
    else
        p.drawPolygon(QPolygonF({{8, 13}, {13, 7}, {10, 7}, {10, 3}, {6, 3}, {6, 7}, {3, 7}}));
}

// A grey box with four small dark squares along its top and bottom edges, at x 3.5, 6, 8.5 and 11.
void Frame(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
    p.setBrush(kInk);
    for (int i = 0; i < 4; ++i) {
        p.drawRect(QRectF(3.5 + i * 2.5, 4, 1, 1));
        p.drawRect(QRectF(3.5 + i * 2.5, 11, 1, 1));
    }
}

void DrawAppIcon(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 0.8));
    p.setBrush(QColor(20, 20, 20));
    // The dark rounded panel that the dots below sit on.
    p.drawRoundedRect(QRectF(0.5, 3.5, 15, 9), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    // "KVT" in LED dots.
    static const char* const rows[5] = {"1..1.1...1.111", "1.1..1...1..1.", "11...1...1..1.",
                                        "1.1...1.1...1.", "1..1...1....1."};
    // Each row string is walked until its end, so the row's length sets the number of columns;
    // with 14 characters the last dot's centre is at 1.65 + 13 x 0.98 = 14.39, inside the panel.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; rows[y][x]; ++x) {
            // Only '1' is lit red; every other character draws a dim dot.
            p.setBrush(rows[y][x] == '1' ? kRed : QColor(60, 20, 20));
            p.drawEllipse(QPointF(1.65 + x * 0.98, 5.6 + y * 1.2), 0.4, 0.4);
        }
}

// Every kind starts from the page; kind 0 a bold letter, 1 a picture of sky, hill and sun, 2 a
// list with red bullets, and any other the shrunken frame.
void DrawDocumentKind(QPainter& p, int kind) {
    Page(p);
    // No outline for the shapes of kinds 1 and 2 unless a case sets its own pen.
    p.setPen(Qt::NoPen);
    switch (kind) {
    case 0:
        Letter(p, "A", true, false, false);
        break;
    case 1:
        p.setBrush(QColor(120, 180, 240));
        p.drawRect(QRectF(4.5, 6, 8.5, 7));
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({{4.5, 13}, {7.5, 8.5}, {10, 11}, {11, 10}, {13, 13}}));
        p.setBrush(QColor(250, 210, 40));
        p.drawEllipse(QPointF(11, 7.8), 1, 1);
        break;
    case 2:
        p.setPen(QPen(kInk, 0.8));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5, 5.5 + i * 2.2), QPointF(12, 5.5 + i * 2.2));
        p.setBrush(kRed);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) p.drawEllipse(QPointF(5, 5.5 + i * 2.2), 0.7, 0.7);
        break;
    default:
        // Grid point (x, y) goes to (0.5 + 0.8x, 2 + 0.8y), so the frame's box from 2.5 to 13.5
        // across lands between 2.5 and 11.3, and from 3.5 to 12.5 down between 4.8 and 12.
        p.translate(0.5, 2);
        p.scale(0.8, 0.8);
        Frame(p);
        break;
    }
}

}  // namespace

QIcon AppIcon() { return Painted(48, DrawAppIcon); }

QIcon DocumentKindIcon(int kind) {
    return Painted(32, [kind](QPainter& p) { DrawDocumentKind(p, kind); });
}

QImage ProgramIconImage(int index, int size) {
    switch (index) {
    // Index 1 is the kind-0 picture and index 2 the kind-2 picture; any other index gives the
    // program picture.
    case 1: return PaintedImage(size, [](QPainter& p) { DrawDocumentKind(p, 0); });
    case 2: return PaintedImage(size, [](QPainter& p) { DrawDocumentKind(p, 2); });
    default: return PaintedImage(size, DrawAppIcon);
    }
}

QIcon ToolIcon(TToolIcon icon) {
    // Every tool picture is 20 pixels; a value the switch has no case for gives an empty
    // transparent icon.
    return Painted(20, [icon](QPainter& p) {
        switch (icon) {
        case TToolIcon::New: Page(p); break;
        case TToolIcon::Open:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(240, 200, 80));
            p.drawPolygon(QPolygonF({{1.5, 4.5}, {6.5, 4.5}, {7.5, 5.5}, {13.5, 5.5}, {13.5, 13.5}, {1.5, 13.5}}));
            p.setBrush(QColor(250, 225, 120));
            p.drawPolygon(QPolygonF({{3.5, 8.5}, {15.5, 8.5}, {13.5, 13.5}, {1.5, 13.5}}));
            break;
        case TToolIcon::Save: Disk(p, 2, 2); break;
        case TToolIcon::SaveAll:
            Disk(p, 0, 0);
            Disk(p, 4, 4);
            break;
        // Dial is a green handset tilted by 30 degrees, HangUp a level red one.
        case TToolIcon::Dial: Handset(p, kGreen, -30); break;
        case TToolIcon::HangUp: Handset(p, kRed, 0); break;
        case TToolIcon::QuickSend:
        case TToolIcon::Send:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(20, 20, 20));
            p.drawRect(QRectF(7.5, 4.5, 8, 7));
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) p.drawEllipse(QPointF(9.5 + x * 2, 6.5 + y * 1.6), 0.6, 0.6);
            // QuickSend and Send share the sign and the arrow, and differ only in the arrow's
            // colour.
            p.setBrush(icon == TToolIcon::Send ? kBlue : kGreen);
            p.drawPolygon(QPolygonF({{0.5, 6}, {4.5, 6}, {4.5, 4}, {7, 8}, {4.5, 12}, {4.5, 10}, {0.5, 10}}));
            break;
        case TToolIcon::GridLines:
            p.setPen(QPen(QColor(110, 110, 110), 1));
            // Five lines each way, 3.25 units apart: 1.5 + 4 x 3.25 = 14.5, so the grid closes
            // exactly on the far edge.
            for (int i = 0; i < 5; ++i) {
                p.drawLine(QPointF(1.5 + i * 3.25, 1.5), QPointF(1.5 + i * 3.25, 14.5));
                p.drawLine(QPointF(1.5, 1.5 + i * 3.25), QPointF(14.5, 1.5 + i * 3.25));
            }
            break;
        case TToolIcon::AlignLeft: Lines(p, {12, 8, 12, 6}, 0); break;
        case TToolIcon::AlignCenter: Lines(p, {12, 8, 12, 6}, 1); break;
        case TToolIcon::AlignRight: Lines(p, {12, 8, 12, 6}, 2); break;
        // Four equal full-length lines, drawn left-aligned.
        case TToolIcon::AlignScatter: Lines(p, {12, 12, 12, 12}, 0); break;
        case TToolIcon::AlignTop: Bars(p, 0); break;
        case TToolIcon::AlignMiddle: Bars(p, 1); break;
        case TToolIcon::AlignBottom: Bars(p, 2); break;
        case TToolIcon::Bold: Letter(p, "B", true, false, false); break;
        case TToolIcon::Italic: Letter(p, "I", false, true, false); break;
        case TToolIcon::Underline: Letter(p, "U", false, false, true); break;
        case TToolIcon::OutlineColor:
            p.setPen(QPen(kRed, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(3, 3, 10, 10));
            break;
        case TToolIcon::Select:
            p.setPen(QPen(kInk, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            break;
        case TToolIcon::Erase:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(240, 160, 180));
            p.drawPolygon(QPolygonF({{2, 10}, {8, 4}, {14, 8}, {8, 14}}));
            break;
        case TToolIcon::Fill:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(220, 220, 220));
            p.drawPolygon(QPolygonF({{3, 7}, {8, 2}, {13, 7}, {8, 12}}));
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawEllipse(QPointF(13, 12), 1.8, 2.4);
            break;
        case TToolIcon::Pencil:
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(250, 200, 60));
            p.drawPolygon(QPolygonF({{2, 14}, {3, 10}, {11, 2}, {14, 5}, {6, 13}}));
            break;
        case TToolIcon::Line:
            p.setPen(QPen(kInk, 1.5));
            p.drawLine(QPointF(2, 14), QPointF(14, 2));
            break;
        case TToolIcon::Rectangle:
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(2, 4, 12, 8));
            break;
        case TToolIcon::Polygon:
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(QPolygonF({{2, 12}, {5, 3}, {10, 6}, {14, 2}, {13, 13}}));
            break;
        case TToolIcon::Ellipse:
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(2, 4, 12, 8));
            break;
        case TToolIcon::RoundRect:
            p.setPen(QPen(kInk, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(2, 4, 12, 8), 3, 3);
            break;
        case TToolIcon::Text: Letter(p, "T", true, false, false); break;
        case TToolIcon::FrameNew:
            Frame(p);
            p.setPen(QPen(kGreen, 2));
            p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
            p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
            break;
        case TToolIcon::FrameDelete:
            Frame(p);
            p.setPen(QPen(kRed, 2));
            p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            break;
        case TToolIcon::FrameUp: Arrow(p, true); break;
        case TToolIcon::FrameDown: Arrow(p, false); break;
        case TToolIcon::Preview:
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawPolygon(QPolygonF({{4, 2}, {14, 8}, {4, 14}}));
            break;
        }
    });
}

// Drawn in pixels with no scaling.
QPixmap FillModePicture(bool transparent) {
    QPixmap pixmap(24, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Only the opaque choice gets the white fill; the transparent one leaves the background
    // showing behind the letter.
    if (!transparent) p.fillRect(QRect(3, 2, 18, 12), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    // The outline is one pixel smaller than the fill, so the 1-pixel pen stays on the filled area.
    p.drawRect(QRect(3, 2, 17, 11));
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(3, 2, 18, 12), Qt::AlignCenter, "A");
    return pixmap;
}
