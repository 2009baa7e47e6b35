/*
 * Lists the kinds of document doc_host can open and finds a file's kind by its extension.
 * DocumentKinds builds its table once, on the first call, as a function-local static, so the
 * pointers KindOfFile returns stay valid for the rest of the program. Each kind's open function
 * makes the window, names it after the file and sends it WM_DOC_LOAD. If the load throws, the
 * window is freed before the exception leaves.
 */
#include "tools/doc_host/document_kinds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "platform/ui/message_window.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/editors/rdf_form.h"

namespace {

// A schedule window as the main window makes it: named, then told to load.
QWidget* OpenSchedule(TMainFormHooks& mainForm, const std::string& path) {
    // The unique_ptr owns the form while WM_DOC_LOAD runs, so a throwing load deletes it; release
    // hands ownership to the caller only on success.
    auto form = std::make_unique<TRdfForm>(mainForm);
    form->SetFileName(path);
    platform::SendMessage(form->Handle(), WM_DOC_LOAD);
    return form.release();
}

// The empty schedule is only named, never sent WM_DOC_LOAD, so nothing is read from disk.
QWidget* NewSchedule(TMainFormHooks& mainForm) {
    auto* form = new TRdfForm(mainForm);
    form->SetFileName("Untitled.rdf");
    return form;
}

}  // namespace

// Only Schedule has a newDocument, and it is also the only kind left with activatesItself false.
const std::vector<DocumentKind>& DocumentKinds() {
    // One line per kind; the document windows join here as they are built.
    static const std::vector<DocumentKind> kinds = {
        {"Image", {".bmp", ".gif", ".png", ".jpg"},
         [](TMainFormHooks& mainForm, const std::string& path) -> QWidget* {
             auto image = std::make_unique<TImageForm>(mainForm);
             image->SetFileName(path);
             platform::SendMessage(image->Handle(), WM_DOC_LOAD);
             return image.release();
         },
         true},
        {"Text", {".qvt"},
         [](TMainFormHooks& mainForm, const std::string& path) -> QWidget* {
             auto form = std::make_unique<TTextForm>(mainForm);
             form->SetFileName(path);
             platform::SendMessage(form->Handle(), WM_DOC_LOAD);
             return form.release();
         },
         true},
        {"Schedule", {".rdf"}, OpenSchedule, false, NewSchedule},
    };
    return kinds;
}

const DocumentKind* KindOfFile(const std::string& path) {
    // The extension keeps its dot and is empty for a name without one, so that name matches no
    // kind.
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower-casing first lets "photo.JPG" become ".jpg" and match Image, because the tables hold
    // only lower-case extensions.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first kind in table order whose list holds the extension wins.
    for (const DocumentKind& kind : DocumentKinds())
        if (std::find(kind.extensions.begin(), kind.extensions.end(), ext) != kind.extensions.end()) return &kind;
    return nullptr;
}
