#pragma once
#include <functional>
#include <string>
#include <vector>

class QWidget;
class TMainFormHooks;

// The kinds of document doc_host opens, by file extension (lower case, with the dot).
// A kind makes the document's window (which the host puts in its MDI area) from the file,
// or throws with the reason it cannot; a kind with newDocument also makes an empty one.
struct DocumentKind {
    std::string name;
    std::vector<std::string> extensions;
    std::function<QWidget*(TMainFormHooks& mainForm, const std::string& path)> open;
    // The window reports its activation to the main window itself.
    bool activatesItself = false;
    std::function<QWidget*(TMainFormHooks& mainForm)> newDocument = nullptr;
};

const std::vector<DocumentKind>& DocumentKinds();
// The kind of a file by its extension; nullptr when none opens it.
const DocumentKind* KindOfFile(const std::string& path);
