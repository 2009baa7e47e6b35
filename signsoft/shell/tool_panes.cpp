/*
 * Implements the self-drawing controls of the shell's tool bars and panes: a page stack sized by
 * its visible page, a clickable colour swatch, and three list controls. Each list's items are
 * painted by a callback handed to a shared item delegate, which also asks the owner for the row
 * height. The tool parameter list splits its viewport height evenly between the current tool's
 * items. The colour combo box renders each entry into a bitmap through the sign colour model. The
 * frame list draws the document's animation frames as thumbnails fitted into each row.
 */
#include "signsoft/shell/tool_panes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <algorithm>

#include "platform/gdi/device_context.h"
#include "platform/ui/bitmap_image.h"
#include "signsoft/editors/document_form.h"
#include "signsoft/editors/main_form_hooks.h"
#include "signsoft/shell/shell_icons.h"
#include "signsoft/sign/color_lists.h"
#include "signsoft/sign/glyph_metrics.h"
#include "signsoft/sign/qv_color.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// COLORREF keeps red in the low byte, then green, then blue; for example 0x0000FF gives
// QColor(255, 0, 0), and any bits above the third byte are dropped.
QColor PaneQColor(platform::COLORREF color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Items drawn by their list.
class TDrawnItemDelegate : public QStyledItemDelegate {
public:
    using Draw = std::function<void(QPainter&, const QRect&, int, bool)>;
    TDrawnItemDelegate(QObject* parent, Draw draw, std::function<int()> height)
        : QStyledItemDelegate(parent), draw_(std::move(draw)), height_(std::move(height)) {}

    // Saving and restoring around the callback keeps any pen, brush or composition mode it sets
    // from leaking into the next item.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        draw_(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
        painter->restore();
    }
    // The width follows the view, while the height comes from the owner's callback, raised to at
    // least 1 so a tiny or empty viewport never yields a zero-height row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), std::max(1, height_()));
    }

private:
    Draw draw_;
    std::function<int()> height_;
};

// Rows shorter than five are padded with null pointers, so ParamGroup's counts must never exceed a
// row's real length; the names serve only as accessible text and tool tips.
const char* const kParamItems[][5] = {
    {"Opaque", "Transparent"},
    {"Erase_4", "Erase_6", "Erase_8", "Erase_10"},
    {"Line_1", "Line_2", "Line_3", "Line_4", "Line_5"},
    {"BorderOnly", "BorderAndFill", "FillOnly"},
};

// Which row of kParamItems a tool shows, and how many items; -1 for none.
int ParamGroup(int tool, int& count) {
    // Each count equals the number of names in the row whose index is returned.
    switch (tool) {
    case dtSelect: case dtText: count = 2; return 0;
    case dtErase: count = 4; return 1;
    case dtLine: count = 5; return 2;
    case dtRectangle: case dtPolygon: case dtEllipse: case dtRoundRect: count = 3; return 3;
    default: count = 0; return -1;
    }
}

}  // namespace

// ---- TNotebook

void TNotebook::AddPage(const std::string& name, QWidget* page) {
    page->setObjectName(QString::fromStdString(name));
    addWidget(page);
}

// Names are compared as AddPage set them, and with duplicate names the first page added wins;
// updateGeometry is needed because both size hints follow the current page.
void TNotebook::SetActivePage(const std::string& name) {
    for (int i = 0; i < count(); ++i)
        if (widget(i)->objectName().toStdString() == name) {
            setCurrentIndex(i);
            updateGeometry();
            return;
        }
}

std::string TNotebook::ActivePage() const {
    // Empty when there are no pages.
    return currentWidget() ? currentWidget()->objectName().toStdString() : std::string();
}

QSize TNotebook::sizeHint() const { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
QSize TNotebook::minimumSizeHint() const {
    return currentWidget() ? currentWidget()->minimumSizeHint() : QSize();
}

// ---- TColorSwatch

TColorSwatch::TColorSwatch(QWidget* parent, int tag, platform::COLORREF color)
    : QFrame(parent), tag_(tag), color_(color) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setMinimumSize(12, 12);
}

void TColorSwatch::SetColor(platform::COLORREF color) {
    // An unchanged colour skips the repaint.
    if (color == color_) return;
    color_ = color;
    update();
}

void TColorSwatch::paintEvent(QPaintEvent* event) {
    {
        // The painter is scoped so it has ended before QFrame draws its sunken border over the
        // fill.
        QPainter painter(this);
        painter.fillRect(contentsRect(), PaneQColor(color_));
    }
    QFrame::paintEvent(event);
}

void TColorSwatch::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) OnMouseDown(this, event->button());
    // Accepted whether or not a handler is set, so the press never reaches the parent widget.
    event->accept();
}

// ---- TToolParamList

TToolParamList::TToolParamList(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    // Scroll bars stay off because ItemHeight sizes the items to fill the viewport exactly.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TDrawnItemDelegate(
        this, [this](QPainter& p, const QRect& r, int i, bool s) { DrawItem(p, r, i, s); },
        [this] { return ItemHeight(); }));
}

// The viewport height is split evenly, e.g. 100 pixels over the 3 shape items gives 33 each; with
// no items the whole height is returned.
int TToolParamList::ItemHeight() const {
    int count = 0;
    ParamGroup(tool_, count);
    const int height = viewport()->height();
    return count ? std::max(1, height / count) : height;
}

void TToolParamList::ShowTool(int tool, int choice) {
    // tool_ is set before the items are made because the delegate draws and sizes them by it.
    tool_ = tool;
    clear();
    int count = 0;
    const int group = ParamGroup(tool, count);
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(this);
        item->setData(Qt::AccessibleTextRole, kParamItems[group][i]);
        item->setToolTip(kParamItems[group][i]);
    }
    setEnabled(count > 0);
    // An out-of-range choice is clamped, e.g. choice 7 for the line tool (5 items) selects row 4.
    if (count > 0) setCurrentRow(std::clamp(choice, 0, count - 1));
    // With uniform item sizes the list caches one row height, so the layout is redone to pick up
    // the new item count.
    doItemsLayout();
}

void TToolParamList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // Item heights depend on the viewport height, so every resize needs a fresh layout.
    doItemsLayout();
}

void TToolParamList::DrawItem(QPainter& p, const QRect& rect, int index, bool selected) const {
    const QPalette& pal = palette();
    p.fillRect(rect, selected ? pal.highlight() : pal.base());
    const QColor ink = selected ? pal.highlightedText().color() : pal.windowText().color();
    const QPoint centre = rect.center();
    switch (tool_) {
    case dtSelect:
    case dtText: {
        // The second item (Transparent) gets the other fill-mode picture, centred in the row.
        const QPixmap picture = FillModePicture(index == 1);
        p.drawPixmap(centre.x() - picture.width() / 2, centre.y() - picture.height() / 2, picture);
        break;
    }
    case dtErase: {
        // Sides of 4, 6, 8 and 10 pixels for items 0 to 3, matching the Erase names.
        const int side = 2 * index + 4;
        p.fillRect(QRect(centre.x() - side / 2, centre.y() - side / 2, side, side), ink);
        break;
    }
    case dtLine: {
        const int height = index + 1;
        p.fillRect(QRect(rect.left() + 4, rect.top() + (rect.height() - height) / 2, rect.width() - 8, height), ink);
        break;
    }
    case dtRectangle: case dtPolygon: case dtEllipse: case dtRoundRect: {
        const QRect inner = rect.adjusted(4, 4, -4, -4);
        // Item 0 is border only, 1 is border over grey fill, 2 is fill only; the border rectangle
        // is shrunk by one so its right and bottom edges stay inside inner.
        if (index == 1 || index == 2) p.fillRect(inner, QColor(0x80, 0x80, 0x80));
        if (index == 0 || index == 1) {
            p.setPen(ink);
            p.setBrush(Qt::NoBrush);
            p.drawRect(inner.adjusted(0, 0, -1, -1));
        }
        break;
    }
    default: break;
    }
}

// ---- TColorListBox

TColorListBox::TColorListBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new TDrawnItemDelegate(
        this,
        [this](QPainter& p, const QRect& r, int i, bool selected) {
            // Each entry is rendered afresh at the row's size, and a selected one gets a 2-pixel
            // highlight frame on top.
            p.drawImage(r.topLeft(), platform::ToQImage(RenderItem(i, r.width(), r.height())));
            if (selected) {
                p.setPen(QPen(palette().highlight().color(), 2));
                p.drawRect(r.adjusted(1, 1, -1, -1));
            }
        },
        [] { return 18; }));
    setMinimumWidth(96);
}

void TColorListBox::SetCustomColors(platform::COLORREF fore, platform::COLORREF back) {
    customFore_ = fore;
    customBack_ = back;
    // Both the closed box and the open popup are repainted, since the custom entry takes its
    // colours from this pair.
    update();
    if (view()) view()->viewport()->update();
}

platform::Bitmap TColorListBox::RenderItem(int index, int width, int height) const {
    // At least 1 by 1, so a zero-sized field still yields a usable bitmap.
    platform::Bitmap bitmap(std::max(width, 1), std::max(height, 1), 24);
    platform::DeviceContext dc(bitmap);
    dc.FillRect({0, 0, bitmap.Width(), bitmap.Height()}, platform::Brush::SolidColor(0xFFFFFF));
    TQVColor color;
    color.CustomFore = customFore_;
    color.CustomBack = customBack_;
    // The list position becomes a sign colour index for the current sign colour type, with inverse
    // off.
    color.SelectColor(ListIndexToColorIndex(index), false);
    // Painted over the white fill, which still shows at the edge of the bitmap.
    dc.FillRect({1, 1, bitmap.Width() - 1, bitmap.Height() - 1},
                platform::Brush::SolidColor(color.GetScreenBackColor()));
    const std::string text = itemText(index).toStdString();
    // A blank entry is just the swatch.
    if (text.empty()) return bitmap;
    platform::LogFont font;
    font.faceName = "DejaVu Sans";
    font.height = -11;
    font.weight = platform::kFontWeightBold;
    try {
        dc.SelectFont(platform::Font::Create(font));
    } catch (const platform::Exception&) {
        return bitmap;  // no font: the swatch alone
    }
    // A first pass sums the advances to centre the text; e.g. a width of 96 and a total of 40
    // start the pen at 28.
    int total = 0;
    TGlyphMetrics m;
    for (char ch : text) {
        GetGlyphMetrics(kMetricsAbc | kMetricsVertical, dc, static_cast<unsigned char>(ch), false, m);
        total += m.Width;
    }
    int pen = (bitmap.Width() - total) / 2;
    // The vertical metrics come from the font, not the character, so the last glyph's Height
    // serves for the whole line.
    const int top = (bitmap.Height() - m.Height) / 2;
    for (char ch : text) {
        GetGlyphMetrics(kMetricsAbc | kMetricsVertical, dc, static_cast<unsigned char>(ch), false, m);
        // Drawn through the colour model, so patterns and per-character colours advance across the
        // word.
        color.DrawGlyph(dc, pen, top, 0, false, m, static_cast<unsigned char>(ch));
        pen += m.Width;
    }
    return bitmap;
}

void TColorListBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the frame and arrow; the rendered entry
    // then fills the edit field.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.drawImage(field.topLeft(), platform::ToQImage(RenderItem(currentIndex(), field.width(), field.height())));
}

// ---- TAnimFrameList

TAnimFrameList::TAnimFrameList(QWidget* parent) : QListWidget(parent) {
    setUniformItemSizes(true);
    setItemDelegate(new TDrawnItemDelegate(
        this, [this](QPainter& p, const QRect& r, int i, bool s) { DrawItem(p, r, i, s); },
        [this] { return itemHeight_; }));
}

void TAnimFrameList::SetItemHeight(int height) {
    // Non-positive or unchanged heights are ignored.
    if (height <= 0 || height == itemHeight_) return;
    itemHeight_ = height;
    doItemsLayout();
}

void TAnimFrameList::DrawItem(QPainter& p, const QRect& rect, int index, bool selected) const {
    // Magenta marks a selected row; the background alone shows without a document or for an index
    // past the last frame.
    p.fillRect(rect, selected ? QColor(0xFF, 0x00, 0xFF) : QColor(Qt::white));
    if (!document_ || index >= document_->AnimFrameCount()) return;
    const platform::Bitmap* frame = document_->AnimFrame(index);
    if (!frame || frame->Width() <= 0 || frame->Height() <= 0) return;
    const QRect box = rect.adjusted(8, 8, -8, -8);
    if (box.width() <= 0 || box.height() <= 0) return;
    // Fitted with its aspect kept, centred.
    int width = box.width();
    // 64-bit products keep large frame sizes from overflowing. The frame is fitted by width first,
    // then by height: a 200×100 frame in a 64×40 box gets 64×32, while a 100×200 frame first gets
    // 64×128 and then 20×40.
    int height = static_cast<int>(static_cast<int64_t>(frame->Height()) * width / frame->Width());
    if (height > box.height()) {
        height = box.height();
        width = static_cast<int>(static_cast<int64_t>(frame->Width()) * height / frame->Height());
    }
    const QRect target(box.left() + (box.width() - width) / 2, box.top() + (box.height() - height) / 2, width, height);
    const QImage image = platform::ToQImage(*frame);
    if (selected) {
        p.fillRect(target, QColor(0x00, 0x00, 0xFF));
        // On a selected row the thumbnail is XORed onto a blue block, so its colours show inverted
        // against blue.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
    p.drawImage(target, image);
    // The default composition mode is put back for whatever the painter draws next.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
