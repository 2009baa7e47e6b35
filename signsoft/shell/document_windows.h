#pragma once
#include <string>
#include <vector>

#include "signsoft/editors/document_form.h"
#include "signsoft/jobs/send_document.h"
#include "signsoft/jobs/text_pages.h"

class TImageForm;
class TRdfForm;
class TTextForm;

// The text window as the main window and the send jobs see it. It goes with its window.
class TTextDocument : public TDocumentForm, public TSendDocument, private TSendPages {
public:
    explicit TTextDocument(TTextForm* form) : form_(form) {}

    // ---- the main window
    TDocumentForm::TKind DocumentKind() const override { return TDocumentForm::dkText; }
    QWidget* FormWidget() override;
    platform::HWND DocumentHandle() const override;
    void SetFileName(const std::string& fileName) override;
    std::vector<QMenu*> DocumentMenus() const override;
    void ApplyFont() override;
    void ApplyColor() override;
    void ApplyOutline() override;
    void ApplyOutlineColor() override;
    void ApplyHorzAlign() override;
    void ApplyVertAlign() override;
    void ApplyZoom() override;

    // ---- the send job
    TSendDocument::TKind Kind() const override { return TSendDocument::dkText; }
    std::string FileName() const override;
    bool Sent() const override;
    void MarkSent() override;
    TSendPages* TextPages() override { return this; }
    void WritePlayList(platform::Stream& stream, const std::string& pageFileName) override;

private:
    // The pages of the window's editing control.
    int GetPageCount() const override;
    void GetPageProperties(TPageProperties& record) const override;
    bool HasBackground() const override;
    void CompilePage(int page, platform::Stream& stream) override;

    TTextForm* form_;
};

// The image window (a still picture or an animation) as the main window and the send jobs
// see it. It goes with its window.
class TImageDocument : public TDocumentForm, public TSendDocument {
public:
    explicit TImageDocument(TImageForm* form) : form_(form) {}

    // ---- the main window
    TDocumentForm::TKind DocumentKind() const override { return TDocumentForm::dkImage; }
    QWidget* FormWidget() override;
    platform::HWND DocumentHandle() const override;
    void SetFileName(const std::string& fileName) override;
    std::vector<QMenu*> DocumentMenus() const override;
    bool AnimationMode() const override;
    void ToolChanged(int tool, int change) override;
    void SetZoomLevel(int level) override;
    void PerformAnimCommand(int command) override;
    int AnimFrameCount() const override;
    const platform::Bitmap* AnimFrame(int index) const override;
    int AnimMaxWidth() const override;
    int AnimMaxHeight() const override;
    bool MainFormKey(QKeyEvent* event, bool down) override;

    // ---- the send job
    TSendDocument::TKind Kind() const override { return TSendDocument::dkImage; }
    std::string FileName() const override;
    bool Sent() const override;
    void MarkSent() override;
    void SavePicture(const std::string& path) override;
    void WritePlayList(platform::Stream& stream, const std::string& pageFileName) override;

private:
    TImageForm* form_;
};

// The schedule window as the main window and the send jobs see it. It goes with its window.
class TScheduleDocument : public TDocumentForm, public TSendDocument {
public:
    explicit TScheduleDocument(TRdfForm* form) : form_(form) {}

    // ---- the main window
    TDocumentForm::TKind DocumentKind() const override { return TDocumentForm::dkSchedule; }
    QWidget* FormWidget() override;
    platform::HWND DocumentHandle() const override;
    void SetFileName(const std::string& fileName) override;
    std::vector<QMenu*> DocumentMenus() const override;

    // ---- the send job
    TSendDocument::TKind Kind() const override { return TSendDocument::dkSchedule; }
    std::string FileName() const override;
    bool Sent() const override;
    void MarkSent() override;
    void WritePlayList(platform::Stream& stream, const std::string& pageFileName) override;
    TRdfSchedule* Schedule() override;
    void PausePreviews() override;

private:
    TRdfForm* form_;
};

// The factories of the three windows for the main window.
TDocumentForm* MakeTextDocument(TMainFormHooks& main, const std::string& fileName, bool animation);
TDocumentForm* MakeImageDocument(TMainFormHooks& main, const std::string& fileName, bool animation);
TDocumentForm* MakeScheduleDocument(TMainFormHooks& main, const std::string& fileName, bool animation);
