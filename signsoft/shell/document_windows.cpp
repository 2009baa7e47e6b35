/*
 * Adapts the three editor windows (text, image, schedule) to the two interfaces the shell uses:
 * TDocumentForm for the main window and TSendDocument for the send jobs. Each method forwards to
 * the wrapped form, so the form's state stays the only state. The text adapter is also its own
 * TSendPages, which gives the send job the pages of the form's editing control. Each factory
 * builds the form, hides its own menu bar where it has one, sets the file name and wraps the form
 * in its adapter.
 */
#include "signsoft/shell/document_windows.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <memory>

#include "platform/ui/input_state.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/qv_edit.h"
#include "signsoft/editors/rdf_form.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/shell/shell_settings.h"

// ---------------------------------------------------------------- text

QWidget* TTextDocument::FormWidget() { return form_; }
platform::HWND TTextDocument::DocumentHandle() const { return form_->Handle(); }
void TTextDocument::SetFileName(const std::string& fileName) { form_->SetFileName(fileName); }

// Copies the form's merged menus into a vector in the same order.
std::vector<QMenu*> TTextDocument::DocumentMenus() const {
    const QList<QMenu*> menus = form_->MergedMenus();
    return {menus.begin(), menus.end()};
}

void TTextDocument::ApplyFont() { form_->ApplyFont(); }
void TTextDocument::ApplyColor() { form_->ApplyColor(); }
void TTextDocument::ApplyOutline() { form_->ApplyOutline(); }
void TTextDocument::ApplyOutlineColor() { form_->ApplyOutlineColor(); }
void TTextDocument::ApplyHorzAlign() { form_->ApplyHorzAlign(); }
void TTextDocument::ApplyVertAlign() { form_->ApplyVertAlign(); }
void TTextDocument::ApplyZoom() { form_->ApplyZoom(); }

std::string TTextDocument::FileName() const { return form_->FileName(); }
// The text form keeps the sent flag as a public field. Once MarkSent has set it, nothing here
// clears it.
bool TTextDocument::Sent() const { return form_->AlreadySent; }
void TTextDocument::MarkSent() { form_->AlreadySent = true; }
// The page file name is not used. The text form writes its playlist from its own pages.
void TTextDocument::WritePlayList(platform::Stream& stream, const std::string&) { form_->WriteAutorunRdf(stream); }

// These page methods are private overrides of TSendPages. The send job reaches them only through
// TextPages(), and each one forwards to the form's editing control.
int TTextDocument::GetPageCount() const { return form_->Edit()->GetPageCount(); }
void TTextDocument::GetPageProperties(TPageProperties& record) const { form_->Edit()->GetPageProperties(record); }
bool TTextDocument::HasBackground() const { return form_->Edit()->HasBackground(); }
void TTextDocument::CompilePage(int page, platform::Stream& stream) { form_->Edit()->CompilePage(page, stream); }

// The animation flag is not used for text. The unique_ptr frees the form only if SetFileName
// throws before the adapter takes it.
TDocumentForm* MakeTextDocument(TMainFormHooks& main, const std::string& fileName, bool) {
    auto form = std::make_unique<TTextForm>(main);
    form->SetFileName(fileName);
    return new TTextDocument(form.release());
}

// ---------------------------------------------------------------- image

QWidget* TImageDocument::FormWidget() { return form_; }
platform::HWND TImageDocument::DocumentHandle() const { return form_->Handle(); }
void TImageDocument::SetFileName(const std::string& fileName) { form_->SetFileName(fileName); }
std::vector<QMenu*> TImageDocument::DocumentMenus() const { return {form_->EditMenu, form_->ImageMenu, form_->ZoomMenu}; }
bool TImageDocument::AnimationMode() const { return form_->IsAnimation(); }
void TImageDocument::ToolChanged(int tool, int change) { form_->ToolChanged(tool, change); }
void TImageDocument::SetZoomLevel(int level) { form_->SetZoomLevel(level); }
void TImageDocument::PerformAnimCommand(int command) { form_->PerformAnimCommand(command); }
int TImageDocument::AnimFrameCount() const { return form_->Animation().Count(); }

// An index outside 0..Count()-1 gives nullptr instead of reaching the animation. For example, with
// 3 frames, index 3 or -1 gives nullptr. Otherwise the result points at the frame's Bitmap inside
// the form's animation.
const platform::Bitmap* TImageDocument::AnimFrame(int index) const {
    if (index < 0 || index >= form_->Animation().Count()) return nullptr;
    return &form_->Animation().GetFrame(index).Bitmap;
}

int TImageDocument::AnimMaxWidth() const { return form_->Animation().MaxWidth(); }
int TImageDocument::AnimMaxHeight() const { return form_->Animation().MaxHeight(); }

// Qt gives key 0 when the key has no virtual-key equivalent. Returning false then lets the main
// window handle the key itself. The modifiers are combined into one mask, so Ctrl+Shift gives
// ksShift|ksCtrl. Both key-down and key-up count as handled.
bool TImageDocument::MainFormKey(QKeyEvent* event, bool down) {
    const int key = platform::VirtualKeyFromQt(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
    if (key == 0) return false;
    int shift = 0;
    if (event->modifiers().testFlag(Qt::ShiftModifier)) shift |= ksShift;
    if (event->modifiers().testFlag(Qt::ControlModifier)) shift |= ksCtrl;
    if (event->modifiers().testFlag(Qt::AltModifier)) shift |= ksAlt;
    if (down)
        form_->KeyDown(key, shift);
    else
        form_->KeyUp(key, shift);
    return true;
}

std::string TImageDocument::FileName() const { return form_->FileName(); }
bool TImageDocument::Sent() const { return form_->AlreadySent(); }
void TImageDocument::MarkSent() { form_->SetAlreadySent(true); }
void TImageDocument::SavePicture(const std::string& path) { form_->SaveToFile(path); }

void TImageDocument::WritePlayList(platform::Stream& stream, const std::string& pageFileName) {
    form_->WriteAutorunRdf(stream, pageFileName);
}

// The file name is set before the animation mode.
TDocumentForm* MakeImageDocument(TMainFormHooks& main, const std::string& fileName, bool animation) {
    auto form = std::make_unique<TImageForm>(main);
    // The main window's menu bar shows the window's menus while it is active.
    form->MainMenu->hide();
    form->SetFileName(fileName);
    form->SetAnimation(animation);
    return new TImageDocument(form.release());
}

// ---------------------------------------------------------------- schedule

QWidget* TScheduleDocument::FormWidget() { return form_; }
platform::HWND TScheduleDocument::DocumentHandle() const { return form_->Handle(); }
void TScheduleDocument::SetFileName(const std::string& fileName) { form_->SetFileName(fileName); }
std::vector<QMenu*> TScheduleDocument::DocumentMenus() const { return {form_->EditMenu, form_->ViewMenu}; }
std::string TScheduleDocument::FileName() const { return form_->FileName(); }
bool TScheduleDocument::Sent() const { return form_->Sent(); }
void TScheduleDocument::MarkSent() { form_->MarkSent(); }

// The page file name is not used. The playlist is written from the root of the form's schedule.
void TScheduleDocument::WritePlayList(platform::Stream& stream, const std::string&) {
    form_->WriteAutorunRdf(form_->Schedule().Root(), stream);
}

TRdfSchedule* TScheduleDocument::Schedule() { return &form_->Schedule(); }
void TScheduleDocument::PausePreviews() { form_->PausePreviews(); }

// The animation flag is not used. The form takes the shell's ConvertBmpToPng setting when it is
// created, before its file name is set.
TDocumentForm* MakeScheduleDocument(TMainFormHooks& main, const std::string& fileName, bool) {
    auto form = std::make_unique<TRdfForm>(main);
    // The main window's menu bar shows the window's menus while it is active.
    form->MenuBar->hide();
    form->ConvertBmpToPng = ConvertBmpToPng;
    form->SetFileName(fileName);
    return new TScheduleDocument(form.release());
}
