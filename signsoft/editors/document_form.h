#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/ui/win_types.h"

class QKeyEvent;
class QMenu;
class QWidget;
class TMainFormHooks;

// A document window as the main window sees it: the window itself (TTextForm, TImageForm,
// TRdfForm) or a small object that speaks for it and goes with it. The window answers the
// document messages (document_messages.h) at DocumentHandle. The tool operations read the
// main window's panes (TMainFormHooks::Panes, TextDefaults); each kind overrides those it
// has.
class TDocumentForm {
public:
    enum TKind { dkText, dkImage, dkSchedule };

    virtual ~TDocumentForm() = default;

    virtual TKind DocumentKind() const = 0;
    // The window's widget (it goes into the main window's MDI area) and its handle.
    virtual QWidget* FormWidget() = 0;
    virtual platform::HWND DocumentHandle() const = 0;
    // Sets the full file name before WM_DOC_LOAD.
    virtual void SetFileName(const std::string& fileName) = 0;
    // The window's own menus, shown in the main window's menu bar while it is active.
    virtual std::vector<QMenu*> DocumentMenus() const { return {}; }

    // Image documents.
    virtual bool AnimationMode() const { return false; }
    // tool: TDrawTool; change: 0 the current tool again, 1 another tool, 2 a parameter or
    // colour click that changed nothing, 3 a parameter or colour changed.
    virtual void ToolChanged(int tool, int change) { (void)tool, (void)change; }
    // 3 ("1:1") to 6 ("1:8").
    virtual void SetZoomLevel(int level) { (void)level; }
    // command: TAnimCommand.
    virtual void PerformAnimCommand(int command) { (void)command; }
    // The animation's frames for the frame list; largest frame size for the item height.
    virtual int AnimFrameCount() const { return 0; }
    virtual const platform::Bitmap* AnimFrame(int index) const { return (void)index, nullptr; }
    virtual int AnimMaxWidth() const { return 0; }
    virtual int AnimMaxHeight() const { return 0; }
    // Key presses and releases on the main window; true when taken.
    virtual bool MainFormKey(QKeyEvent* event, bool down) { return (void)event, (void)down, false; }

    // Text documents: the text tools' operations.
    virtual void ApplyFont() {}
    virtual void ApplyColor() {}
    virtual void ApplyOutline() {}
    virtual void ApplyOutlineColor() {}
    virtual void ApplyHorzAlign() {}
    virtual void ApplyVertAlign() {}
    virtual void ApplyZoom() {}
};

// Makes a document window of one kind for the main window: fileName is the name it takes
// ("Untitled.qvt" for a new one); animation asks an image window for animation mode. The
// main window places FormWidget in its MDI area and owns it; a TDocumentForm that is not
// the widget itself is deleted when the widget goes.
using TDocumentFactory =
    std::function<TDocumentForm*(TMainFormHooks& main, const std::string& fileName, bool animation)>;
