/*
 * Shows message boxes, file dialogs and colour dialogs for callers that use Windows-style requests
 * and answers. A process-wide hook gets each request first when one is installed; otherwise, under
 * the "offscreen" platform, the request is answered at once unless showing was asked for, and else
 * the matching Qt dialog is built and run. Each public entry point checks the hook, then calls
 * Application::Instance(), then chooses between the headless answer and the real dialog.
 * DialogScript installs itself as the hook when constructed and puts back the hook it replaced
 * when destroyed. QtFileFilter turns the "|"-separated Windows filter into Qt's ";;" form, which
 * the real file dialog splits again to map the 1-based filterIndex.
 */
#include "platform/ui/dialog_hook.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/ui/application.h"

namespace platform {

namespace {

// The installed hook, with nullptr meaning the real dialogs; it is atomic, so installing and
// reading it need no lock.
std::atomic<DialogHook*> g_hook{nullptr};
// Set by ShowDialogsWithoutDisplay; while it is true, Headless() is false even under the offscreen
// platform.
std::atomic<bool> g_showWithoutDisplay{false};

// True only under the "offscreen" platform when showing without a display was not asked for; then
// no Qt dialog is built.
bool Headless() {
    return !g_showWithoutDisplay.load() && QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Splits at every separator and keeps empty pieces: "a||b" gives "a", "", "b", and an empty text
// gives one empty piece; the last piece runs to the end.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

int RealMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    QMessageBox box(parent);
    box.setText(QString::fromStdString(request.text));
    box.setWindowTitle(QString::fromStdString(request.caption));
    // 0xF0 keeps only the icon bits; any value other than the four known icons leaves the box
    // without an icon.
    switch (request.style & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    // Each Qt button paired with the Windows answer it stands for, in the order the buttons are
    // added, which is also the order the MB_DEFBUTTON flags count in.
    std::vector<Choice> choices;
    switch (MessageBoxButtons(request.style)) {
        case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE:
            choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const Choice& choice : choices) box.addButton(choice.button);
    // MB_DEFBUTTON3 wins over MB_DEFBUTTON2; a default past the last button, such as MB_DEFBUTTON3
    // with MB_YESNO (index 2 of two choices), is ignored and Qt picks the default.
    const size_t defaultIndex = (request.style & MB_DEFBUTTON3) ? 2 : (request.style & MB_DEFBUTTON2) ? 1 : 0;
    if (defaultIndex < choices.size()) box.setDefaultButton(choices[defaultIndex].button);
    // exec() returns the standard button clicked; a value that matches no choice gets the answer
    // Escape would give for the style.
    const int clicked = box.exec();
    for (const Choice& choice : choices)
        if (clicked == choice.button) return choice.answer;
    return EscapeAnswer(request.style);
}

FileDialogResult RealFileDialog(QWidget* parent, const FileDialogRequest& request) {
    QFileDialog dialog(parent, QString::fromStdString(request.title), QString::fromStdString(request.initialFolder));
    // SkipEmptyParts drops empty pieces, so an empty request filter leaves the dialog with no name
    // filters.
    const QStringList filters = QString::fromStdString(QtFileFilter(request.filter)).split(";;", Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1; an index outside 1 to the filter count leaves Qt's own selection.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.filterIndex - 1]);
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    // The caller's controls need Qt's own dialog widget, so the native dialog is switched off
    // before customize is called.
    if (request.customize) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        request.customize(dialog);
    }
    if (request.kind == FileDialogRequest::Kind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else if (request.kind == FileDialogRequest::Kind::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    FileDialogResult result;
    result.filterIndex = request.filterIndex;
    // A cancelled dialog gives accepted false, no files and the request's filterIndex.
    if (dialog.exec() != QDialog::Accepted) return result;
    result.accepted = true;
    for (const QString& file : dialog.selectedFiles()) result.files.push_back(file.toStdString());
    // Back to counting from 1: a selected filter not in the list gives indexOf -1, so 0.
    result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return result;
}

// Converts a COLORREF to a QColor channel by channel; QColor channels are 0 to 255, so the uint8_t
// casts in FromQColor keep them whole.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) {
    return RGB(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

ColorDialogResult RealColorDialog(QWidget* parent, const ColorDialogRequest& request) {
    // The custom colours are the dialog's process-wide table.
    const int count = std::min(static_cast<int>(request.customColors.size()), QColorDialog::customCount());
    for (int i = 0; i < count; ++i)
        if (request.customColors[static_cast<size_t>(i)] != kClrInvalid)
            QColorDialog::setCustomColor(i, ToQColor(request.customColors[static_cast<size_t>(i)]));
    // getColor returns an invalid colour when cancelled; the result then keeps the request's
    // colour.
    const QColor chosen = QColorDialog::getColor(ToQColor(request.color), parent);
    ColorDialogResult result{chosen.isValid(), chosen.isValid() ? FromQColor(chosen) : request.color, {}};
    // The whole table is read back, including colours set earlier in the process, so the result
    // has customCount() entries whatever the request's size.
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        const QColor custom = QColorDialog::customColor(i);
        result.customColors.push_back(custom.isValid() ? FromQColor(custom) : kClrInvalid);
    }
    return result;
}

}  // namespace

// The low four bits name the buttons: MB_YESNO | MB_ICONQUESTION (0x24) gives 0x4.
UINT MessageBoxButtons(UINT style) { return style & 0xF; }

// MB_OK gives IDOK, MB_YESNO gives IDNO, MB_ABORTRETRYIGNORE gives IDABORT, and each other kind
// gives IDCANCEL.
int EscapeAnswer(UINT style) {
    switch (MessageBoxButtons(style)) {
        case MB_OK: return IDOK;
        case MB_YESNO: return IDNO;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDCANCEL;
    }
}

// Returns the hook it replaced, so the caller can put it back.
DialogHook* SetDialogHook(DialogHook* hook) { return g_hook.exchange(hook); }

void ShowDialogsWithoutDisplay(bool show) { g_showWithoutDisplay = show; }
DialogHook* CurrentDialogHook() { return g_hook.load(); }

// A hook answers first, even under the offscreen platform; without one and without a display, the
// text goes to stderr and the Escape answer is returned.
int MessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT style) {
    const MessageBoxRequest request{text, caption, style};
    if (DialogHook* hook = g_hook.load()) return hook->OnMessageBox(request);
    Application::Instance();
    if (Headless()) {
        std::fprintf(stderr, "message box not shown (no display): %s\n", text.c_str());
        return EscapeAnswer(style);
    }
    return RealMessageBox(parent, request);
}

FileDialogResult ShowFileDialog(QWidget* parent, const FileDialogRequest& request) {
    if (DialogHook* hook = g_hook.load()) return hook->OnFileDialog(request);
    Application::Instance();
    // The headless answer matches a cancelled real dialog, keeping the request's filterIndex.
    if (Headless()) return FileDialogResult{false, {}, request.filterIndex};
    return RealFileDialog(parent, request);
}

ColorDialogResult ShowColorDialog(QWidget* parent, const ColorDialogRequest& request) {
    if (DialogHook* hook = g_hook.load()) return hook->OnColorDialog(request);
    Application::Instance();
    // Headless, the dialog counts as cancelled and the request's colour and custom colours come
    // back unchanged.
    if (Headless()) return ColorDialogResult{false, request.color, request.customColors};
    return RealColorDialog(parent, request);
}

// Reads the pieces two at a time as description and patterns; a trailing description with no
// patterns is skipped. "Text|*.qvt;*.txt|All|*.*" gives "Text (*.qvt *.txt);;All (*.*)".
std::string QtFileFilter(const std::string& windowsFilter) {
    if (windowsFilter.empty()) return {};
    const std::vector<std::string> parts = Split(windowsFilter, '|');
    std::string result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const std::string& pattern : Split(parts[i + 1], ';')) {
            if (pattern.empty()) continue;
            if (!patterns.empty()) patterns += ' ';
            patterns += pattern;
        }
        // A pair whose patterns are all empty is dropped, so no empty filter reaches Qt.
        if (patterns.empty()) continue;
        if (!result.empty()) result += ";;";
        result += parts[i] + " (" + patterns + ")";
    }
    return result;
}

// previous_ keeps the hook this script replaces as it installs itself.
DialogScript::DialogScript() : previous_(SetDialogHook(this)) {}

DialogScript::~DialogScript() { SetDialogHook(previous_); }

// Every request is recorded, answered or not; answers are taken from the front in the order they
// were scripted.
int DialogScript::OnMessageBox(const MessageBoxRequest& request) {
    boxes_.push_back(request);
    if (boxAnswers_.empty()) {
        ++unexpected_;
        return EscapeAnswer(request.style);
    }
    const int answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    return answer;
}

FileDialogResult DialogScript::OnFileDialog(const FileDialogRequest& request) {
    fileDialogs_.push_back(request);
    if (fileAnswers_.empty()) {
        ++unexpected_;
        return FileDialogResult{false, {}, request.filterIndex};
    }
    FileDialogResult answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    return answer;
}

ColorDialogResult DialogScript::OnColorDialog(const ColorDialogRequest& request) {
    colorDialogs_.push_back(request);
    if (colorAnswers_.empty()) {
        ++unexpected_;
        return ColorDialogResult{false, request.color, request.customColors};
    }
    ColorDialogResult answer = std::move(colorAnswers_.front());
    colorAnswers_.pop_front();
    return answer;
}

PrintDialogResult DialogScript::OnPrintDialog(const PrintDialogRequest& request) {
    printDialogs_.push_back(request);
    if (printAnswers_.empty()) {
        ++unexpected_;
        // With no scripted answer left, the base class's cancelled result is returned.
        return DialogHook::OnPrintDialog(request);
    }
    PrintDialogResult answer = std::move(printAnswers_.front());
    printAnswers_.pop_front();
    return answer;
}

}  // namespace platform
