#pragma once
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "signsoft/editors/tests/main_form_stand_in.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QLabel;
class DocHostWindow;
class ImagePanes;
class TImageForm;
class TRdfPreviewForm;
struct DocumentKind;

// The stand-in main window of doc_host: it records what the documents ask of it, shows
// the last request in the status bar, and lets the user pick colours for the RGB panes.
class DocHostHooks : public TMainFormStandIn {
public:
    explicit DocHostHooks(DocHostWindow& window) : window_(window) {}

    void ChildActivated() override;
    void ChildClosed() override;
    void AddRecentFile(const std::string& path) override;
    void PickForeColor() override;
    void PickBackColor() override;
    void PanesChanged() override;
    // Grid lines switched in one image document reach all of them.
    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

private:
    DocHostWindow& window_;
};

// An MDI frame that opens documents by their file extension (document_kinds.h).
class DocHostWindow : public QMainWindow {
public:
    DocHostWindow();
    ~DocHostWindow() override;

    // Opens the file in a new document window; false with the reason when it cannot.
    bool OpenFile(const std::string& path, std::string& error);
    // An empty document of a kind that offers one.
    void NewDocument(const DocumentKind& kind);
    // File/Open: the open-picture dialog, then OpenFile.
    void OpenWithDialog();
    // File/New: an untitled image or animation document.
    void NewImage(bool animation);
    // File/New Text: an untitled text window.
    void NewText();
    // Sends a document message to the active document; errors are shown.
    void SendToActive(platform::UINT message);
    // A line in the status bar.
    void ShowStatus(const std::string& text);
    // The panes changed: the controls show them.
    void PanesChanged();
    // Posts a message to every document window.
    void PostToDocuments(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    // The active document when it is an image.
    TImageForm* ActiveImage() const;
    ImagePanes* Panes() const { return imagePanes_; }

    DocHostHooks& Hooks() { return hooks_; }
    QMdiArea* Area() const { return area_; }

private:
    void BuildMenus();
    // Shows a document in the MDI area. A document that reports its own activation to the
    // hooks is left to do so.
    QMdiSubWindow* AddDocument(QWidget* document, bool activatesItself);
    // Shows the menus of the active document (a text window's) in the menu bar.
    void MergeMenus(QWidget* document);

    DocHostHooks hooks_;
    QMdiArea* area_;
    QLabel* status_;
    ImagePanes* imagePanes_ = nullptr;
    QAction* insertMenu_ = nullptr;
    QAction* windowMenu_ = nullptr;
    // The active document's menus; they go with their document.
    QList<QPointer<QAction>> merged_;
    // The schedule preview window, made once as the program makes it at start-up.
    std::unique_ptr<TRdfPreviewForm> schedulePreview_;
};
