#pragma once
#include <QCursor>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "platform/ui/message_window.h"
#include "signsoft/editors/animation.h"
#include "signsoft/editors/document_file.h"
#include "signsoft/editors/image_journal.h"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QTimer;
class TCentredScrollBox;
class TDragFrame;
class TMainFormHooks;
class TPaintBox;
class TResizeFrame;

// Modifier keys of the image window's key handlers.
enum : int { ksShift = 1, ksCtrl = 2, ksAlt = 4 };

// The document window of a still image or an animation: the user paints the current
// frame pixel by pixel, zoomed 1 to 8 times, in the colours the sign shows. The main
// window owns the tools, colour panes, zoom box, frame list and status panes (read and
// written through TMainFormHooks::Panes) and drives the window through the document
// messages.
//
// The picture sits in pbImage with a 6-pixel margin that holds eight handles to resize
// the canvas. Lines and shapes show in ghost colours until committed; a selection can be
// lifted and dragged as a floating bitmap. Every committed change goes to the undo journal.
class TImageForm : public QWidget, public platform::MessageWindow {
public:
    explicit TImageForm(TMainFormHooks& mainForm, QWidget* parent = nullptr);
    ~TImageForm() override;

    // ---- the document
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name);
    // Writes the image by the extension in lower case: ".bmp", ".gif", ".png", ".jpg"; an
    // animation as GIF only. Raises platform::Exception on a wrong name or a write error;
    // a failed save keeps the old file.
    void SaveToFile(const std::string& name);
    bool Modified() const { return modified_; }
    void SetModified(bool on) { modified_ = on; }
    // Set by the send job once the document reached the sign; every change clears it.
    bool AlreadySent() const { return sent_; }
    void SetAlreadySent(bool on) { sent_ = on; }
    // The sign's play list of this picture sent as frameFileName.
    void WriteAutorunRdf(platform::Stream& stream, const std::string& frameFileName) const;

    // ---- tools and view
    // The main window's tool or a tool parameter changed: 0 the tool clicked again,
    // 1 another tool, 2 a click that changed nothing, 3 a colour or parameter changed.
    void ToolChanged(int tool, int change);
    // Zoom levels 3 to 6: 1, 2, 4 or 8 screen pixels per image pixel.
    void SetZoomLevel(int level);
    int ZoomLevel() const { return zoomLevel_; }
    int Scale() const { return 1 << (zoomLevel_ - 3); }
    bool GridLines() const { return gridLines_; }
    // Keys that reach the window (the main window passes its own on): shift is a mix of
    // ksShift, ksCtrl and ksAlt. Every key is taken.
    void KeyDown(int key, int shift);
    void KeyUp(int key, int shift);

    // ---- frames
    void SetAnimation(bool on);
    bool IsAnimation() const { return animation_; }
    void SelectFrame(int index);
    void StoreCurrentFrame();
    void UpdateAnimPanel();
    // Commands of the main window's animation pane (TAnimCommand); a failure is shown.
    void PerformAnimCommand(int command);
    const TAnimation& Animation() const { return frames_; }
    int CurrentFrame() const { return current_; }

    // ---- edit commands (the menu's)
    void Undo();
    void Redo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    // Tag 0 Fill (foreground colour), 1 Clear (background colour).
    void FillSelection(int tag);
    void SelectAll();
    // Tags 0-5: mirror, flip, turn 90, 180, 270 degrees, invert.
    void Transform(int tag);
    // Tag 0 Resize, 1 Stretch & Distort: the image property dialog.
    void ImageProperties(int mode);
    // Commits what is live: the shape being drawn, the floating selection.
    void CommitAll();

    // ---- state, for the main window and tests
    const platform::Bitmap& Image() const { return image_; }
    // The selection in image pixels; empty when there is none.
    const platform::Rect& Selection() const { return selection_; }
    bool Floating() const { return floating_; }
    const platform::Bitmap& FloatingBitmap() const { return float_; }
    bool OperationInProgress() const { return inOperation_; }
    const TImageJournal& Journal() const { return *journal_; }
    // Where an image pixel's top-left corner lies in pbImage.
    platform::Point ImageToBox(int x, int y) const;

    // Activation by the MDI frame: the main window's panes follow this document.
    void FormActivate();
    void FormDeactivate();

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    // ---- components
    QMenuBar* MainMenu;
    TCentredScrollBox* ScrollBox;
    TPaintBox* pbImage;
    QTimer* Timer1;
    QAction* miEditUndo;
    QAction* miEditRedo;
    QAction* miEditCut;
    QAction* miEditCopy;
    QAction* miEditPaste;
    QAction* miEditFill;
    QAction* miEditClear;
    QAction* miSelectAll;
    QAction* miForeColor;
    QAction* miBackColor;
    QAction* miZoomPrevious;
    std::array<QAction*, 4> miZoom{};  // "1 : 1" ... "1 : 8", Tags 3-6
    QAction* miViewGrid;
    QAction* miFlipHorz;
    QAction* miFlipVert;
    QAction* miRotate90;
    QAction* miRotate180;
    QAction* miRotate270;
    QAction* miImageInvert;
    QAction* miImageResize;
    QAction* miImageStretch;
    QMenu* EditMenu;
    QMenu* ImageMenu;
    QMenu* ZoomMenu;

    // Enables the items of the menus as the state allows (also done as they open).
    void UpdateEditMenu();
    void UpdateImageMenu();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Painting and the pointer.
    void OnImagePaint(platform::DeviceContext& dc, const platform::Rect& rect);
    platform::LRESULT OnBoxMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    platform::Point BoxToImage(int x, int y) const;
    bool InsideImage(int x, int y) const;
    // The canvas handle at a point of the margin (1-8), 0 for none.
    int HandleAt(int x, int y) const;
    void MouseDown(int button, int x, int y, int shift);
    void MouseMove(int x, int y, int shift);
    void MouseUp(int button, int x, int y, int shift);
    void UpdateCursor(int x, int y);
    void UpdateAnts();
    void InvalidateSelection();

    // Drawing operations.
    void ImagePress(int button, platform::Point p);
    void ImageMove(platform::Point p);
    void SnapCurrentPoint();
    void RedrawLive();
    void DrawPoint(platform::Point p);
    bool CanClosePolygon() const;
    void ClosePolygon();
    void Commit();
    void CancelOperation();
    void EndOperation();
    platform::COLORREF Foreground() const;
    platform::COLORREF Background() const;
    platform::COLORREF Primary() const;
    platform::COLORREF Secondary() const;

    // The selection and the floating bitmap.
    void ClearSelection();
    // Takes the selection's pixels up as the floating bitmap; unless copy, the place they
    // leave takes the background colour.
    void Lift(bool copy);
    // Floats bitmap with its top-left at (x, y) over the image.
    void FloatBitmap(platform::Bitmap bitmap, int x, int y);
    void ComposeFloat();
    void CommitFloat();
    void CancelFloat();
    void PlaceTextFrame();
    void RemoveTextFrame();

    // The canvas.
    void StartCanvasResize(int handle, int x, int y);
    void UpdateCanvasResize(int x, int y);
    void EndCanvasResize(bool accept);
    platform::Rect CanvasScreenRect(const platform::Rect& image) const;

    // The document.
    void AnimCommand(int command);
    void Layout();
    void Load();
    void Changed();
    // A committed change of the current frame's pixels.
    void RecordImageChange();
    void ApplyColorType();
    bool IsUntitled() const;
    platform::LRESULT SaveAs();
    // Writes the picture to name; false, after saying why, when it was not written.
    bool SaveTo(const std::string& name);
    void ReadSettings();
    void WriteSettings();
    void BuildMenus();
    void BuildCursors();
    void StepZoom(int delta);
    // Runs an action; a failure is shown as a message box.
    void Guarded(const std::function<void()>& action);

    TMainFormHooks& mainForm_;
    std::string fileName_ = "Untitled.png";
    TDocumentFile file_;
    bool modified_ = false;
    bool sent_ = false;
    bool animation_ = false;
    TAnimation frames_;
    int current_ = 0;
    int oldDelay_ = TAnimFrame::kDefaultDelay;

    platform::Bitmap image_;
    int signWidth_ = 128;
    int signHeight_ = 32;
    int zoomLevel_ = 3;
    int previousZoom_ = 3;
    bool gridLines_ = true;

    // The drawing operation.
    std::vector<platform::Point> points_;  // press and current point; polygon vertices and current point
    platform::Point rawPoint_;            // the pointer before Shift snapping
    int opTool_ = 0;
    int button_ = 0;  // 1 left, 2 right
    int shift_ = 0;
    bool inOperation_ = false;
    bool pressing_ = false;
    bool polygon_ = false;
    bool finalColors_ = false;
    bool pressedInSelection_ = false;
    platform::Bitmap backup_;

    // The selection.
    platform::Rect selection_;
    platform::Rect selectionStart_;
    platform::Point pressPoint_;
    bool floating_ = false;
    bool draggingFloat_ = false;
    platform::Bitmap float_;
    platform::Bitmap floatBase_;    // the image under the floating bitmap
    platform::Bitmap beforeFloat_;  // the image before it was lifted or pasted
    int antsPhase_ = 0;
    TResizeFrame* textFrame_ = nullptr;
    platform::Rect textFrameStart_;  // the text frame's bounds when its drag began

    // Canvas resize.
    bool resizing_ = false;
    int handle_ = 0;
    platform::Point resizeStart_;
    platform::Rect canvas_;
    std::unique_ptr<TDragFrame> rubberBand_;

    platform::Point lastMouse_;
    QCursor eraseCursor_;
    QCursor snapCursor_;
    std::unique_ptr<TImageJournal> journal_;
    bool shown_ = false;
    bool active_ = false;
    // The window size read from the settings (0: none).
    int savedWidth_ = 0;
    int savedHeight_ = 0;
};
