#pragma once
#include <QMainWindow>
#include <memory>
#include <string>

#include "signsoft/editors/tests/main_form_stand_in.h"

class QMdiArea;
class QLabel;
class DocHostWindow;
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
    // A line in the status bar.
    void ShowStatus(const std::string& text);

    DocHostHooks& Hooks() { return hooks_; }
    QMdiArea* Area() const { return area_; }

private:
    void BuildMenus();

    DocHostHooks hooks_;
    QMdiArea* area_;
    QLabel* status_;
    // The schedule preview window, made once as the program makes it at start-up.
    std::unique_ptr<TRdfPreviewForm> schedulePreview_;
};
