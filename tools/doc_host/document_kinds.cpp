#include "tools/doc_host/document_kinds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "tools/doc_host/picture_window.h"

const std::vector<DocumentKind>& DocumentKinds() {
    // One line per kind; the document windows join here as they are built.
    static const std::vector<DocumentKind> kinds = {
        {"Picture", {".bmp", ".gif", ".png", ".jpg"},
         [](TMainFormHooks& mainForm, const std::string& path) -> QWidget* { return new PictureWindow(mainForm, path); }},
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
