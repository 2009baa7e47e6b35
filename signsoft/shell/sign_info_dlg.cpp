/*
 * Turns the sign's status report into readable three-column text. Refresh runs a read-info job
 * through the injected runner and converts each returned line from the ANSI code page to UTF-8.
 * SignInfoReportLine then relabels the key, reworks numbers and value words, and pads label, value
 * and extra into fixed columns. ExportClick writes the memo's current text to a file, so an export
 * holds whatever the last refresh showed.
 */
#include "signsoft/shell/sign_info_dlg.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <strings.h>

#include "platform/core/stream.h"
#include "platform/core/text.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/conversions.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/shell/shell_settings.h"

namespace {

// Both helpers compare without regard to case, so keys and values match whatever case the sign
// sends.
bool SameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool StartsWithText(const std::string& text, const std::string& head) {
    return text.size() >= head.size() && strncasecmp(text.c_str(), head.c_str(), head.size()) == 0;
}

// Labels of the keys the sign reports (the key as the user reads it).
struct TKeyLabel {
    const char* key;
    const char* label;
};
// Searched in order, and the first case-insensitive match wins; a key not listed is shown as sent.
// "Display Color" and "Display Colour" share one label.
const TKeyLabel kKeyLabels[] = {
    {"Mainboard", "Mainboard"},
    {"SN", "SN"},
    {"OS", "OS"},
    {"Display Mode", "Display Mode"},
    {"Display Size", "Display Size"},
    {"Display Color", "Display Colour"},
    {"Display Colour", "Display Colour"},
    {"Power", "Power"},
    {"Time On Board", "Time On Board"},
    {"Temperature", "Temperature"},
    {"TempFromDS", "A Temperature"},
    {"TempFromHu", "B Temperature"},
    {"Humidity", "Humidity"},
    {"Dew Point", "Dew Point"},
    {"Protocol", "Protocol"},
    {"Frequency", "Frequency"},
    {"Baudrate", "Baudrate"},
    {"Sign Address", "Sign Address"},
    {"Sign Group", "Sign Group"},
    {"Memory Size", "Memory Size"},
    {"Memory Free", "Memory Free"},
    {"Disk Size", "Disk Size"},
    {"Disk Free", "Disk Free"},
    {"No data retention", "No data retention"},
    {"No COMMS warning", "No COMMS warning"},
    {"EN inverted", "EN inverted"},
    {"DATA inverted", "DATA inverted"},
    {"Outdoor", "Outdoor"},
    {"LEN Control", "LEN Control"},
    {"DI40 full lines", "DI40 full lines"},
    {"Max Compatibility", "Max Compatibility"},
    {"Scan Mode", "Scan Mode"},
    {"Maximum EN duty", "Maximum EN duty"},
    {"EDV Tradition", "EDV Tradition"},
    {"Text A Size", "Text A Size"},
    {"Var A Size", "Var A Size"},
    {"MCS Timeout", "MCS Timeout"},
    {"Run on power up", "Run on power up"},
    {"MCS no shakehands", "MCS no shakehands"},
    {"MCS Checksum", "MCS Checksum"},
    {"MCS Fonts", "MCS Fonts"},
    {"Auto Power ON", "Auto Power ON"},
    {"Auto Power OFF", "Auto Power OFF"},
    {"Daylight Saving", "Daylight Saving"},
    {"DST Start", "DST Start"},
    {"DST End", "DST End"},
    {"Power ON Schedule", "Power On Schedule"},
    {"Brightness mode", "Brightness mode"},
    {"Manual brightness", "Manual brightness"},
    {"Schedule one", "Schedule one"},
    {"Schedule two", "Schedule two"},
    {"Schedule three", "Schedule three"},
    {"Schedule four", "Schedule four"},
};

// Whole values that have a label of their own.
const char* const kWholeWords[] = {"ON", "OFF", "true", "false", "enabled", "disabled"};
// Heads of values whose rest is kept behind the label.
const TKeyLabel kHeadWords[] = {
    {"QVOS", "QVOS"},
    {"Single-Colour", "Single-Colour"},
    {"Single-Color", "Single-Colour"},
    {"Bi-Colour", "Bi-Colour"},
    {"Bi-Color", "Bi-Colour"},
    {"Tri-Colour", "Tri-Colour"},
    {"Tri-Color", "Tri-Colour"},
};
// Values that become the label alone; longer words first, so that "auto" does not take
// "Auto adjustment".
const char* const kLabelWords[] = {"(none)", "Auto adjustment", "Manual adjustment", "Schedule adjustment",
                                   "auto", "strict"};

// A whole 64-bit decimal number (an optional sign, nothing else).
bool ParseWhole(const std::string& text, int64_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a leading '-' but not '+', so a '+' is skipped here. A lone "+" then
    // leaves nothing and fails.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be consumed, and the value must fit in int64_t. "12 KB" fails because
    // parsing stops at the space, and an out-of-range figure fails with result_out_of_range.
    return error == std::errc() && end == last;
}

// The number of characters of UTF-8 text.
size_t CharCount(const std::string& text) {
    size_t count = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "°C" is
    // three bytes but counts as two characters.
    for (char c : text) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return count;
}

// Left-aligned in a column of width characters (longer text is kept whole).
std::string Column(const std::string& text, size_t width) {
    const size_t count = CharCount(text);
    // Column("SN:", 20) adds 17 spaces. A 25-character text comes back unchanged and pushes the
    // later columns to the right.
    return count >= width ? text : text + std::string(width - count, ' ');
}

// Tries the three lists in order. A whole word must match exactly and is returned in the table's
// spelling, so "on" becomes "ON". A head is replaced by its label with the rest kept, so "Bi-Color
// 64x32" becomes "Bi-Colour 64x32". Anything else that matches nothing is returned unchanged.
std::string ValueWord(const std::string& value) {
    for (const char* word : kWholeWords)
        if (SameText(value, word)) return word;
    for (const TKeyLabel& head : kHeadWords)
        if (StartsWithText(value, head.key)) return head.label + value.substr(std::strlen(head.key));
    for (const char* word : kLabelWords) {
        const size_t length = std::strlen(word);
        if (!StartsWithText(value, word)) continue;
        // A word, not the start of a longer one ("autorun.rdf" is a file name).
        if (value.size() > length && std::isalnum(static_cast<unsigned char>(value[length]))) continue;
        // Only the listed word is returned, so "Auto adjustment 3" becomes "Auto adjustment".
        return word;
    }
    return value;
}

}  // namespace

std::string SignInfoReportLine(const std::string& line) {
    // Without an '=', equals is npos: the whole line becomes the key and the value stays empty.
    const size_t equals = line.find('=');
    const std::string key = TrimText(line.substr(0, equals));
    std::string value = equals == std::string::npos ? std::string() : TrimText(line.substr(equals + 1));
    // A blank line or a line starting with '=' gives an empty result, which Refresh still adds as
    // an empty memo line.
    if (key.empty()) return {};

    std::string extra;
    if (SameText(key, "Temperature") || SameText(key, "Dew Point") || SameText(key, "TempFromDS") ||
        SameText(key, "TempFromHu")) {
        // The four temperature keys get the degree suffix and skip the number handling, so
        // "Temperature=23" shows "23°C".
        value += "\u00B0C";
    } else if (int64_t number = 0; ParseWhole(value, number)) {
        const std::string original = value;
        value = IntToStrPadded(-1, number);
        if (SameText(key, "Memory Size") || SameText(key, "Memory Free") || SameText(key, "Disk Size") ||
            SameText(key, "Disk Free")) {
            // 64-bit, so that the sign's largest figures cannot overflow.
            extra = "(" + std::to_string((number + 1023) / 1024) + "KB)";
        } else if (SameText(key, "Display Mode")) {
            extra = "(" + original + ")";
            const char* const modes[] = {"512x256", "1024x256", "2048x256", "256x256"};
            // Only the low two bits pick the mode, so any number maps to one of the four sizes.
            // For example, 5 (binary 101) shows "1024x256" with "(5)" as extra. The unsigned cast
            // keeps negative numbers in range.
            value = modes[static_cast<uint64_t>(number) & 3];
        }
    }

    std::string label = key;
    for (const TKeyLabel& entry : kKeyLabels)
        if (SameText(key, entry.key)) {
            label = entry.label;
            break;
        }
    // Runs after the number handling, so a reformatted number stays unchanged unless it starts
    // with a listed word.
    value = ValueWord(value);
    return Column(label + ":", 20) + Column(value, 20) + Column(extra, 16);
}

TSignInfoDlg::TSignInfoDlg(TRunSignJob runJob, QWidget* parent) : QDialog(parent), runJob_(std::move(runJob)) {
    setWindowTitle("Sign Information");
    resize(560, 420);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A fixed-pitch font is needed so the space-padded columns line up; with wrapping off below,
    // long lines do not break the columns.
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    Memo1->setFont(font);
    btnRefresh = new QPushButton("Refresh", this);
    exportButton = new QPushButton("Export", this);
    Button1 = new QPushButton("Close", this);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRefresh);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
}

void TSignInfoDlg::Execute() {
    Refresh();
    exec();
}

void TSignInfoDlg::Refresh() {
    Memo1->clear();
    TCommThread job;
    job.JobType = TCommThread::jtReadInfo;
    // Without a runner the job is never run, and only what the job holds from construction is
    // shown.
    if (runJob_) runJob_(job);
    QStringList lines;
    // The sign speaks the ANSI code page.
    for (const std::string& line : job.InfoLines)
        lines << QString::fromStdString(SignInfoReportLine(platform::AnsiToUtf8(line)));
    // When the job returns no lines, the memo stays cleared.
    if (!lines.isEmpty()) Memo1->setPlainText(lines.join('\n'));
}

void TSignInfoDlg::ExportClick() {
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Save;
    request.fileName = "KVT Sign Info.txt";
    request.filter = "Text files (*.txt)|*.TXT";
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    if (!result.accepted || result.files.empty()) return;
    const std::string text = Memo1->toPlainText().toStdString();
    // An empty memo writes nothing, so no empty file is created.
    if (text.empty()) return;
    try {
        // A failure to write is shown in a message box instead of leaving the dialog.
        platform::WriteFileAtomically(result.files.front(), text.data(), text.size());
    } catch (const std::exception& e) {
        platform::MessageBox(this, e.what(), "Error", platform::MB_OK | platform::MB_ICONERROR);
    }
}
