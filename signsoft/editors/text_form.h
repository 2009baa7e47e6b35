#pragma once
#include <QList>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/color.h"
#include "platform/ui/message_window.h"
#include "signsoft/editors/document_file.h"
#include "signsoft/text/page_properties.h"

class QAction;
class QMenu;
class QMdiSubWindow;
class QTimer;
class TMainFormHooks;
class TQVEdit;
class TQVFont;
struct TQVEditStatus;

// The colours last chosen in a text window: written from the main window's panes when the
// window is deactivated and pushed back into them when it is activated again, so that each
// text window keeps its own colours. A new window starts from the main window's defaults.
struct TLastTextAttributes {
    int ColorIndex = 0;  // 26: the custom pair
    platform::COLORREF ForeColor = 255;
    platform::COLORREF BackColor = 0;
    bool Outline = false;
    platform::COLORREF OutlineColor = 255;
};

// The window that edits one text message (.qvt) in its editing control. It offers its
// Edit, View, Insert and Options menus for the main window's menu bar, mirrors the
// control's typing attributes into the main window's panes and takes them back, answers
// the document messages (document_messages.h), runs the page setup, tab, print and insert
// dialogs and keeps the page settings of new messages in the registry ("\Config",
// "\Text").
class TTextForm : public QWidget, public platform::MessageWindow {
public:
    // Reads the defaults of a new message; the caller then sets the file name (and loads
    // the file with WM_DOC_LOAD).
    explicit TTextForm(TMainFormHooks& mainForm, QWidget* parent = nullptr);
    ~TTextForm() override;

    // ---- document
    const std::string& FileName() const { return fileName_; }
    // Takes the name (and caption) unless it equals the present one, case aside.
    void SetFileName(const std::string& name);
    TQVEdit* Edit() const { return QVEdit1; }
    // Set by the send job after the pages went out; cleared by any change.
    bool AlreadySent = false;
    TLastTextAttributes LastTextAttributes;
    // As the control last reported them (1-based).
    int CurrentPage() const { return currentPage_; }
    int PageCount() const { return pageCount_; }
    // The sign's play list of this message.
    void WriteAutorunRdf(platform::Stream& stream);

    // ---- what the main window calls when its tools change
    void ApplyZoom();
    void ApplyFont();
    // The font of the main window's font tools; none while the size is not a number.
    std::optional<TQVFont> PanesFont() const;
    void ApplyColor();
    void ApplyOutline();
    void ApplyOutlineColor();
    void ApplyHorzAlign();
    void ApplyVertAlign();
    // Types one character at the caret (the insert symbol dialog).
    void InsertCharacter(char16_t code);
    void SetZoomLevel(int percent);
    // Stores the page settings as those of new messages ("\Config").
    void SavePageDefaults(const TPageProperties& pageProp);

    // ---- activation within the main window (the MDI sub-window reports it; hosts without
    // one call these)
    void FormActivate();
    void FormDeactivate();

    // The menus the main window shows while this window is active, in order: Edit, View,
    // Insert, Options.
    QList<QMenu*> MergedMenus() const;

    // ---- menu commands
    void EditMenuPopup();
    void ViewMenuPopup();
    void ZoomInClick();
    void ZoomOutClick();
    void InsertImageClick();
    void InsertDateTimeClick();
    void InsertSensorClick();
    void InsertCounterClick();
    void InsertSymbolClick();
    void PageSetupClick();
    void WordWrapClick();
    void TabSizeClick();
    void SaveCurrentPageImageClick();
    void SaveAllPagesImagesClick();

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    TQVEdit* QVEdit1;
    QMenu* miEdit;
    QAction* miEditUndo;
    QAction* miEditRedo;
    QAction* miEditCut;
    QAction* miEditCopy;
    QAction* miEditPaste;
    QAction* miEditClear;
    QAction* miSelectAll;
    QMenu* miView;
    QMenu* miViewZoom;
    std::vector<QAction*> ZoomItems;  // data: the percentage
    QAction* miZoomIn;
    QAction* miZoomOut;
    QMenu* miInsert;
    QAction* SpecialSymbol1;
    QAction* Bitmap1;
    QAction* DateTime1;
    QAction* Temperature1;
    QAction* Decounter1;
    QMenu* Settings1;
    QAction* PageSetup1;
    QAction* miWordWrap;
    QAction* ABsize1;
    QAction* SaveCurrentPageImage;
    QAction* SaveAllPagesImages;
    QTimer* Timer1;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void HookControlEvents();
    void ReadDefaults();
    void ApplyPageProperties(const TPageProperties& pageProp);
    // The Zoom item checked (0 when none is), and clicking the one step items further.
    int CheckedZoomItem() const;
    void StepZoom(int step);
    void StorePanes();
    void ShowAlignment(const TPageProperties& pageProp);
    void StatusChange(const TQVEditStatus& status);
    bool SaveAs();
    // Writes the message to name; false, after saying why, when it was not written.
    bool SaveTo(const std::string& name);
    void SaveWindowState();
    void SubWindowChanged(QMdiSubWindow* sub);
    // A bitmap of the page (1-based) in the sign's pixel format, saved as a BMP file.
    void SavePageImage(int page, const std::string& path);
    // The name the save dialog chose for page images, or "" when it was cancelled.
    std::string AskPageImageName(const std::string& proposal);

    TMainFormHooks& mainForm_;
    std::string fileName_;
    TDocumentFile file_;
    int currentPage_ = 1;
    int pageCount_ = 1;
    int storedWidth_ = 0;  // from "\Text", for the window when it is placed
    int storedHeight_ = 0;
    bool maximized_ = false;
    bool shown_ = false;  // a window never shown leaves the stored geometry alone
    bool stateSaved_ = false;
    QMdiSubWindow* subWindow_ = nullptr;
};
