#include "tools/controls_demo/demo_skin.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <filesystem>

#include "platform/core/exception.h"
#include "platform/core/paths.h"

namespace {

constexpr int W = DemoSkin::kScrollCell;

QImage Canvas(int width, int height, const QColor& fill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QLinearGradient Vertical(double top, double bottom, const QColor& from, const QColor& to) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

// A push button: a rounded, bordered gradient with a light line under its top edge.
QImage Button(const QColor& background, const QColor& top, const QColor& bottom, const QColor& border) {
    const int w = DemoSkin::kButtonWidth, h = DemoSkin::kButtonHeight;
    QImage image = Canvas(w, h, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border, 1));
    p.setBrush(Vertical(0, h, top, bottom));
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(QPointF(5, 1.5), QPointF(w - 5, 1.5));
    return image;
}

// A tab: rounded at the top, square at the bottom, an accent line along its foot.
QImage Tab(const QColor& background, const QColor& top, const QColor& bottom, const QColor& accent) {
    const int w = DemoSkin::kTabWidth, h = DemoSkin::kTabHeight;
    QImage image = Canvas(w, h, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, w - 1, h + 8), 7, 7);  // the lower corners fall outside
    p.setClipRect(0, 0, w, h);
    p.setPen(QPen(bottom.darker(140), 1));
    p.setBrush(Vertical(0, h, top, bottom));
    p.drawPath(shape);
    p.fillRect(QRect(1, h - 4, w - 2, 4), accent);
    return image;
}

// A round icon with a highlight, on transparent ground.
QImage Icon() {
    const int s = DemoSkin::kIconSize;
    QImage image = Canvas(s, s, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(s * 0.35, s * 0.35, s * 0.7);
    g.setColorAt(0, QColor(255, 236, 150));
    g.setColorAt(1, QColor(232, 140, 20));
    p.setPen(QPen(QColor(150, 85, 0), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
    return image;
}

// Four small tiles, on transparent ground.
QImage TabIcon() {
    const int s = DemoSkin::kTabIconSize, half = s / 2;
    QImage image = Canvas(s, s, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {{255, 255, 255}, {255, 214, 120}, {160, 215, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i]);
        p.drawRoundedRect(QRectF((i % 2) * half + 1, (i / 2) * half + 1, half - 2, half - 2), 2, 2);
    }
    return image;
}

// One cell of a vertical scroll bar (part 0 up arrow, 1 down arrow, 2 thumb, 3 track) in
// one look (0 normal, 1 hot, 2 pressed), drawn in a W x W square at the painter's origin.
// Thumb and track do not change along the bar, as the bar tiles them that way.
void ScrollCell(QPainter& p, int part, int look) {
    const QColor track(226, 230, 235), trackEdge(204, 209, 216);
    const QColor face[] = {{214, 220, 228}, {196, 214, 236}, {44, 90, 148}};
    const QColor glyph[] = {{74, 85, 99}, {44, 90, 148}, {255, 255, 255}};
    const QColor thumb[] = {{150, 163, 180}, {112, 136, 168}, {44, 90, 148}};
    p.fillRect(QRect(0, 0, W, W), track);
    p.fillRect(QRect(0, 0, 1, W), trackEdge);
    p.fillRect(QRect(W - 1, 0, 1, W), trackEdge);
    switch (part) {
        case 0:
        case 1: {
            p.setPen(QPen(face[look].darker(125), 1));
            p.setBrush(face[look]);
            p.drawRoundedRect(QRectF(1.5, 1.5, W - 3, W - 3), 2, 2);
            p.setPen(Qt::NoPen);
            p.setBrush(glyph[look]);
            const double c = W / 2.0, r = W / 4.0;
            const double tip = part == 0 ? c - r / 1.5 : c + r / 1.5, base = part == 0 ? c + r / 1.5 : c - r / 1.5;
            const QPointF triangle[] = {{c, tip}, {c - r, base}, {c + r, base}};
            p.drawPolygon(triangle, 3);
            break;
        }
        case 2: {
            // The body runs the whole cell; its rounded ends lie within the 3-pixel caps.
            p.setPen(Qt::NoPen);
            p.setBrush(thumb[look]);
            p.drawRoundedRect(QRectF(3, 0.5, W - 6, W - 1), 2.5, 2.5);
            p.fillRect(QRectF(3, 3, W - 6, W - 6), thumb[look]);
            p.fillRect(QRectF(4, 3, 1, W - 6), thumb[look].lighter(125));
            break;
        }
        default: break;  // the track is the ground itself
    }
}

// The scroll bar's skin: columns 0-3 vertical, 4-7 the same cells turned on their side
// (a transposition turns up into left and down into right), column 8 track.
QImage ScrollBarSkin() {
    QImage image = Canvas(9 * W, 3 * W, QColor(226, 230, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int look = 0; look < 3; ++look)
        for (int part = 0; part < 4; ++part) {
            p.setTransform(QTransform::fromTranslate(part * W, look * W));
            ScrollCell(p, part, look);
            p.setTransform(QTransform(0, 1, 1, 0, (4 + part) * W, look * W));
            ScrollCell(p, part, look);
        }
    return image;
}

// A picture to scroll over: a gradient with a labelled grid.
QImage Picture() {
    const int w = DemoSkin::kPictureWidth, h = DemoSkin::kPictureHeight, step = 60;
    QImage image = Canvas(w, h, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(40, 96, 170));
    sky.setColorAt(0.5, QColor(40, 150, 160));
    sky.setColorAt(1, QColor(110, 60, 150));
    p.fillRect(image.rect(), sky);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    for (int x = step; x < w; x += step) p.drawLine(x, 0, x, h);
    for (int y = step; y < h; y += step) p.drawLine(0, y, w, y);
    QFont font = p.font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 255, 255, 200));
    for (int row = 0; row * step < h; ++row)
        for (int column = 0; column * step < w; ++column)
            p.drawText(QRect(column * step, row * step, step, step), Qt::AlignCenter,
                       QString("%1%2").arg(QChar('A' + column)).arg(row + 1));
    return image;
}

// A slider's channel: a rounded groove across the middle, in the given colours.
QImage Channel(const QColor& background, const QColor& top, const QColor& bottom) {
    const int w = DemoSkin::kChannelWidth, h = DemoSkin::kChannelHeight;
    QImage image = Canvas(w, h, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(bottom.darker(130), 1));
    p.setBrush(Vertical(h / 2 - 4, h / 2 + 4, top, bottom));
    p.drawRoundedRect(QRectF(1.5, h / 2 - 4.5, w - 3, 9), 4, 4);
    return image;
}

// The slider's thumb: three frames (normal, mouse over, pressed) side by side.
QImage Thumb(const QColor& background) {
    const int w = DemoSkin::kThumbWidth, h = DemoSkin::kThumbHeight;
    QImage image = Canvas(w * DemoSkin::kThumbFrames, h, background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tops[] = {{255, 255, 255}, {250, 252, 255}, {196, 214, 236}};
    const QColor bottoms[] = {{208, 214, 222}, {190, 208, 232}, {150, 180, 218}};
    const QColor borders[] = {{128, 138, 150}, {44, 90, 148}, {44, 90, 148}};
    for (int i = 0; i < DemoSkin::kThumbFrames; ++i) {
        p.setPen(QPen(borders[i], 1));
        p.setBrush(Vertical(0, h, tops[i], bottoms[i]));
        p.drawRoundedRect(QRectF(i * w + 0.5, 0.5, w - 1, h - 1), 4, 4);
        p.setPen(QPen(borders[i], 1));
        for (int x : {10, 13, 16}) p.drawLine(QPointF(i * w + x + 0.5, 6), QPointF(i * w + x + 0.5, h - 6));
    }
    return image;
}

}  // namespace

DemoSkin::DemoSkin(const QColor& background) : folder_(platform::CreatePrivateTempFolder("controls_demo_")) {
    try {
        Save(Button(background, {92, 146, 212}, {44, 90, 148}, {31, 66, 112}), kButtonLeave);
        Save(Button(background, {120, 170, 230}, {62, 112, 176}, {31, 66, 112}), kButtonHover);
        Save(Button(background, {36, 74, 124}, {58, 102, 160}, {24, 52, 90}), kButtonDown);
        Save(Button(background, {252, 253, 255}, {214, 221, 230}, {150, 162, 178}), kLightLeave);
        Save(Button(background, {255, 255, 255}, {200, 216, 236}, {44, 90, 148}), kLightHover);
        Save(Button(background, {190, 204, 222}, {226, 232, 240}, {44, 90, 148}), kLightDown);
        Save(Tab(background, {74, 86, 102}, {48, 57, 69}, {48, 57, 69}), kTabLeave);
        Save(Tab(background, {90, 104, 122}, {60, 71, 86}, {120, 140, 165}), kTabHover);
        Save(Tab(background, {70, 128, 200}, {42, 92, 156}, {255, 196, 80}), kTabDown);
        Save(Icon(), kIcon);
        Save(TabIcon(), kTabIcon);
        Save(ScrollBarSkin(), kScrollBar);
        Save(Picture(), kPicture);
        Save(Channel(background, {214, 219, 225}, {196, 202, 210}), kChannelEmpty);
        Save(Channel(background, {236, 96, 86}, {186, 40, 32}), kChannelFilled[0]);
        Save(Channel(background, {90, 196, 112}, {36, 138, 62}), kChannelFilled[1]);
        Save(Channel(background, {96, 150, 222}, {38, 90, 160}), kChannelFilled[2]);
        Save(Thumb(background), kThumb);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        throw;
    }
}

DemoSkin::~DemoSkin() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void DemoSkin::Save(const QImage& image, const char* name) const {
    // BMP strips are written opaque, 24 bits a pixel, as such strips are kept.
    const std::string path = Path(name);
    const bool bmp = path.ends_with(".bmp");
    if (!(bmp ? image.convertToFormat(QImage::Format_RGB888) : image).save(QString::fromStdString(path)))
        throw platform::EStreamError("Cannot write the skin picture " + path + ".");
}
