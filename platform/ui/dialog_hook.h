#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/color.h"
#include "platform/ui/print_job.h"
#include "platform/ui/win_types.h"

class QFileDialog;
class QWidget;

namespace platform {

// Message-box styles and answers, as Windows numbers them.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    UINT style = MB_OK;
};

// The buttons' kind (MB_OK ...) of a style, and the answer the Escape key gives it.
UINT MessageBoxButtons(UINT style);
int EscapeAnswer(UINT style);

struct FileDialogRequest {
    // Folder: a folder browser; the result's one file is the chosen folder.
    enum class Kind { Open, Save, Folder };
    Kind kind = Kind::Open;
    bool multiSelect = false;
    std::string title;
    std::string initialFolder;
    std::string fileName;
    // Pairs of description and patterns separated by "|": "Text (*.qvt)|*.qvt|All|*.*";
    // patterns within a pair separated by ";".
    std::string filter;
    int filterIndex = 1;  // counting from 1
    std::string defaultExtension;  // without the dot; added to a saved name that has none
    // Called with the dialog before it shows, to add controls of one's own (the dialog is
    // then Qt's own, not the desktop's). Hooks never call it.
    std::function<void(QFileDialog&)> customize;
};

struct FileDialogResult {
    bool accepted = false;
    std::vector<std::string> files;
    int filterIndex = 1;
};

// The colour dialog: it starts from color; customColors are its 16 custom colours
// (kClrInvalid: unset), which the user may change.
struct ColorDialogRequest {
    COLORREF color = 0;
    std::vector<COLORREF> customColors;
};

struct ColorDialogResult {
    bool accepted = false;
    COLORREF color = 0;
    std::vector<COLORREF> customColors;
};

// Answers message boxes, file and colour dialogs in place of the user (tests install one).
class DialogHook {
public:
    virtual ~DialogHook() = default;
    virtual int OnMessageBox(const MessageBoxRequest& request) = 0;
    virtual FileDialogResult OnFileDialog(const FileDialogRequest& request) = 0;
    // Cancelled unless a hook answers it.
    virtual ColorDialogResult OnColorDialog(const ColorDialogRequest& request) {
        return {false, request.color, request.customColors};
    }
    // Cancelled unless a hook answers it.
    virtual PrintDialogResult OnPrintDialog(const PrintDialogRequest& request) {
        return {false, request.settings, request.fromPage, request.toPage};
    }
};

// Installs the hook (nullptr: the real dialogs) and returns the one before. Without a
// hook under the "offscreen" platform nothing is shown: message boxes answer as Escape
// would and file and colour dialogs are cancelled, so nothing ever waits for a user.
DialogHook* SetDialogHook(DialogHook* hook);
// The hook installed now (nullptr: none).
DialogHook* CurrentDialogHook();

// A program that a user runs calls this at start-up: its dialogs are then shown and
// waited for even under the "offscreen" platform (where they wait until the program is
// ended), instead of being answered at once.
void ShowDialogsWithoutDisplay(bool show);

// A message box with the Windows style; returns IDOK, IDYES ...
int MessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT style = MB_OK);
FileDialogResult ShowFileDialog(QWidget* parent, const FileDialogRequest& request);
ColorDialogResult ShowColorDialog(QWidget* parent, const ColorDialogRequest& request);
// The print dialog (print_job.cpp); the result's settings name what the user chose.
PrintDialogResult ShowPrintDialog(QWidget* parent, const PrintDialogRequest& request);

// The filter in Qt's form: "Text (*.qvt);;All (*.*)".
std::string QtFileFilter(const std::string& windowsFilter);

// A hook that answers from a script, in order, and records every request. A request
// with no scripted answer left gets the Escape answer (or a cancelled file dialog) and
// is counted as unexpected.
class DialogScript : public DialogHook {
public:
    DialogScript();
    ~DialogScript() override;  // uninstalls itself

    void AnswerMessageBox(int answer) { boxAnswers_.push_back(answer); }
    void AnswerFileDialog(FileDialogResult result) { fileAnswers_.push_back(std::move(result)); }
    void AnswerColorDialog(ColorDialogResult result) { colorAnswers_.push_back(std::move(result)); }
    void AnswerPrintDialog(PrintDialogResult result) { printAnswers_.push_back(std::move(result)); }

    const std::vector<MessageBoxRequest>& MessageBoxes() const { return boxes_; }
    const std::vector<FileDialogRequest>& FileDialogs() const { return fileDialogs_; }
    const std::vector<ColorDialogRequest>& ColorDialogs() const { return colorDialogs_; }
    const std::vector<PrintDialogRequest>& PrintDialogs() const { return printDialogs_; }
    int Unexpected() const { return unexpected_; }

    int OnMessageBox(const MessageBoxRequest& request) override;
    FileDialogResult OnFileDialog(const FileDialogRequest& request) override;
    ColorDialogResult OnColorDialog(const ColorDialogRequest& request) override;
    PrintDialogResult OnPrintDialog(const PrintDialogRequest& request) override;

private:
    DialogHook* previous_;
    std::deque<int> boxAnswers_;
    std::deque<FileDialogResult> fileAnswers_;
    std::deque<ColorDialogResult> colorAnswers_;
    std::deque<PrintDialogResult> printAnswers_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<FileDialogRequest> fileDialogs_;
    std::vector<ColorDialogRequest> colorDialogs_;
    std::vector<PrintDialogRequest> printDialogs_;
    int unexpected_ = 0;
};

}  // namespace platform
