#pragma once
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/gdi/font.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/message_window.h"
#include "platform/ui/paint_backing.h"

// A group box that draws its own frame (double etched, single etched or flat) and its
// caption in its own font and colour. Only the lines and the caption are drawn: the
// parent shows through everywhere else.
class CSxGroupBox : public QWidget, public platform::MessageWindow {
public:
    // Caption alignments and frame styles.
    static constexpr int kAlignLeft = 256, kAlignRight = 512, kAlignCenter = 768;
    static constexpr int kFrameFlat = 32768, kFrameSingleEtched = 12;  // any other: double etched
    // Button and extended window styles that PreSubclassWindow reads.
    static constexpr uint32_t BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_FLAT = 0x8000;
    static constexpr uint32_t WS_EX_DLGMODALFRAME = 0x1, WS_EX_NOPARENTNOTIFY = 0x4, WS_EX_TRANSPARENT = 0x20,
                              WS_EX_CLIENTEDGE = 0x200, WS_EX_STATICEDGE = 0x20000;

    explicit CSxGroupBox(QWidget* parent = nullptr);

    // Takes the look from the control as a dialog template makes it: the caption from its
    // text, the alignment from its button style, the frame rectangle from its size less
    // the edges its extended style draws, no caption for extended style bit 0x40 or 0x80.
    // Call it once the box has its size.
    void PreSubclassWindow(const std::string& text, uint32_t style = 0, uint32_t exStyle = 0);
    // The caption font from a description whose height is in tenths of a point; nullptr:
    // the default 8-point font.
    void SetCaptionFont(const platform::LogFont* lf);
    void SetWindowText(const std::string& text);

    // Draws the frame and the caption into the context (the box's client coordinates).
    void PaintBox(platform::DeviceContext& dc);

    platform::COLORREF m_crEnabledDark, m_crEnabledLight, m_crDisabledDark, m_crDisabledLight;
    bool m_bNoCaption = false;
    int m_nLineWidth = 1;
    platform::COLORREF m_crCaption = 0;
    std::shared_ptr<platform::Font> m_fontCaption;
    std::string m_strCaption;
    int m_nAlignment = kAlignLeft;
    int m_nIndent = 8;
    int m_nCaptionOffsetY = 0;
    int m_nFrameStyle = 11;
    platform::Rect m_rcFrame;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A line of the frame: square ends, m_nLineWidth wide, end point included.
    void Line(platform::DeviceContext& dc, platform::Point from, platform::Point to, platform::COLORREF color);
    void Polyline(platform::DeviceContext& dc, std::initializer_list<platform::Point> points, platform::COLORREF color);

    platform::PaintBacking backing_;
};
