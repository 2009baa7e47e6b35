#pragma once
#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QStackedWidget>
#include <functional>
#include <string>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/color.h"

class TDocumentForm;

// The controls of the main window's tool bars and panes that draw themselves.

// A set of pages switched by name (the tool bar, the drawing-tools pane, the status area).
// Its size is that of the page it shows.
class TNotebook : public QStackedWidget {
public:
    explicit TNotebook(QWidget* parent = nullptr) : QStackedWidget(parent) {}
    void AddPage(const std::string& name, QWidget* page);
    // Shows the named page; an unknown name changes nothing.
    void SetActivePage(const std::string& name);
    std::string ActivePage() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// A colour swatch: a sunken box of one colour that reports mouse presses.
class TColorSwatch : public QFrame {
public:
    TColorSwatch(QWidget* parent, int tag, platform::COLORREF color = 0);
    platform::COLORREF Color() const { return color_; }
    void SetColor(platform::COLORREF color);
    int Tag() const { return tag_; }
    std::function<void(TColorSwatch*, Qt::MouseButton)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int tag_;
    platform::COLORREF color_;
};

// The parameter list of the drawing tools: its items are pictures (fill mode, eraser
// size, line width, shape style), each the list's height shared by the items.
class TToolParamList : public QListWidget {
public:
    explicit TToolParamList(QWidget* parent = nullptr);
    // Refills the list for a tool (TDrawTool) with choice selected; Fill and Pencil have
    // no items and disable the list.
    void ShowTool(int tool, int choice);
    int Tool() const { return tool_; }
    // The item height for the tool's item count.
    int ItemHeight() const;
    // Draws item index of the current tool into rect.
    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int tool_ = -1;
};

// The text colour list: each entry a swatch in the colour it names on the sign, drawn
// through the sign colour model (TQVColor) with the RGB panes' colours as its custom pair.
class TColorListBox : public QComboBox {
public:
    explicit TColorListBox(QWidget* parent = nullptr);
    // The custom pair (the RGB fore and back panes).
    void SetCustomColors(platform::COLORREF fore, platform::COLORREF back);
    // An entry drawn as the list draws it, into a 24-bit bitmap.
    platform::Bitmap RenderItem(int index, int width, int height) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::COLORREF customFore_ = 0x0000FF;
    platform::COLORREF customBack_ = 0;
};

// The frame list of the animation pane: the active image's frames as thumbnails.
class TAnimFrameList : public QListWidget {
public:
    explicit TAnimFrameList(QWidget* parent = nullptr);
    // The document whose frames are drawn (null: none).
    void SetDocument(TDocumentForm* document) { document_ = document; viewport()->update(); }
    TDocumentForm* Document() const { return document_; }
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }
    // Draws frame index into rect as the list does.
    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected) const;

private:
    TDocumentForm* document_ = nullptr;
    int itemHeight_ = 48;
};
