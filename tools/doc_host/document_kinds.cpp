#include "tools/doc_host/document_kinds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "platform/ui/message_window.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/image_form.h"
#include "signsoft/editors/text_form.h"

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
    };
    return kinds;
}

const DocumentKind* KindOfFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const DocumentKind& kind : DocumentKinds())
        if (std::find(kind.extensions.begin(), kind.extensions.end(), ext) != kind.extensions.end()) return &kind;
    return nullptr;
}
