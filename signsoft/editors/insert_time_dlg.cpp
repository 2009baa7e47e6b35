/*
 * Builds a date/time format string in a modal dialog. The language combo picks a locale and one of
 * four proposal tables, the list shows each proposal formatted at the current time, and the
 * element and "Other" buttons insert tokens at the edit's cursor. Every edit change and each
 * one-second timer tick run RefreshPreview, which refills the list and previews the typed format;
 * an empty preview disables OK. The constructor fills the edit with the table's first proposal,
 * and Execute then loads the stored format over it. OK passes through RefusedFormat in done, and
 * only an accepted dialog saves the format.
 */
#include "signsoft/editors/insert_time_dlg.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/file_time.h"
#include "platform/core/locale_table.h"
#include "platform/core/paths.h"
#include "platform/core/profile_ini.h"
#include "platform/core/registry.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/date_time_format.h"
#include "signsoft/editors/dialog_parts.h"
#include "signsoft/editors/registry_guard.h"
#include "signsoft/editors/live_field_locales.h"
#include "signsoft/text/qv_live_fields.h"
#include "signsoft/sign/sign_address.h"

namespace {

// Table A: English (United States).
const TInsertTimeDlg::ProposalTable kTableA = {
    "m/d/yyyy", "m/d/yy",   "yyyy-mm-dd", "yyyy.m.d",    "d mmm yy",      "mmm. d, yy", "dddd",   "hh:nn",
    "hh:nn:ss", "h:nn AM/PM", "h:nn:ss AM/PM", "o:nn", "o:nn:ss", "oo:nn", "oo:nn:ss", ""};
// Table B: other languages.
const TInsertTimeDlg::ProposalTable kTableB = {
    "dd/mm/yyyy", "dd/mm/yy", "dd-mm-yyyy", "dd mmm", "ddd dd mmm", "dd mmm yyyy", "ddd dd mmm yyyy", "dddd",
    "h:nn",       "o:nn",     "h:nn AM/PM", "hh:nn",  "oo:nn",      "h:nn:ss AM/PM", "hh:nn:ss",    "oo:nn:ss"};
// Table C: Chinese (PRC); table D: other Chinese, with the traditional hour character.
const TInsertTimeDlg::ProposalTable kTableC = {
    "yyyy/m/d", "yyyy'/'m'/'d", "yyyy.m.d", "yy.m.d", "yyyy'年'm'月'd'日'", "yyyy'年'm'月'd'日'ddd", "dddd",
    "ampmh'点'nn'分'", "h:nn", "o:nn", "ampmh:nn", "hh:nn", "oo:nn", "ampmh:nn:ss", "hh:nn:ss", "oo:nn:ss"};
const TInsertTimeDlg::ProposalTable kTableD = {
    "yyyy/m/d", "yyyy'/'m'/'d", "yyyy.m.d", "yy.m.d", "yyyy'年'm'月'd'日'", "yyyy'年'm'月'd'日'ddd", "dddd",
    "ampmh'點'nn'分'", "h:nn", "o:nn", "ampmh:nn", "hh:nn", "oo:nn", "ampmh:nn:ss", "hh:nn:ss", "oo:nn:ss"};

// The primary-language part (the low ten bits) of a Chinese locale identifier, tested in
// ProposalsFor.
constexpr uint32_t kLangChinese = 4;

// Row captions of the element grid; index i pairs with kElementItems[i], kElementDefaults[i] and
// the Add button of tag i + 1.
const char* const kElementNames[8] = {"Year", "Month", "Day", "Hour", "Minute", "Second", "am/pm", "Separator"};
// AddElement inserts only the part of an item before its first space, so the text after it is a
// hint to the user: "mmm (Jan-Dec)" adds "mmm".
const QStringList kElementItems[8] = {
    {"yy (00-99)", "yyyy (1980-2099)"},
    {"m (1-12)", "mm (01-12)", "mmm (Jan-Dec)", "mmmm (January-December)"},
    {"d (1-31)", "dd (01-31)", "ddd (Mon-Sun)", "dddd (Monday-Sunday)"},
    {"h (0-23)", "hh (00-23)", "o (0-12)", "oo (00-12)"},
    {"n (0-59)", "nn (00-59)"},
    {"s (0-59)", "ss (00-59)"},
    {"AM/PM ", "am/pm ", "A/P ", "a/p "},
    {"/ Date Separator", ": Time Separator", "  Blank"},
};
// Initial item of each element combo: year starts on "yyyy", minute on "nn", second on "ss", and
// the rest on their first item.
constexpr int kElementDefaults[8] = {1, 0, 0, 0, 1, 1, 0, 0};

// Clears the list's selection when it loses the focus.
class ClearSelectionOnLeave : public QObject {
public:
    using QObject::QObject;
    // Returning false lets the focus-out still reach the list; the filter is parented to the list,
    // so it is destroyed with it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            if (auto* list = qobject_cast<QListWidget*>(watched)) list->clearSelection();
        return false;
    }
};

// True when the install folder's config.ini has a non-zero Settings/MultiLanguage; a missing key
// reads as 0.
bool MultiLanguage() {
    const platform::IniFile ini(platform::InstallFolder() + "config.ini");
    return ini.ReadInteger("Settings", "MultiLanguage", 0) != 0;
}

// Registry key under RegistryRoot where LoadSettings and SaveSettings keep the last format as the
// "Format" value.
std::string TimeKey() { return std::string(RegistryRoot) + "\\Time"; }

}  // namespace

// A zero systemLocale falls back to SystemDefaultLocaleId, so locale_ and proposals_ are set
// before any widget is built.
TInsertTimeDlg::TInsertTimeDlg(QWidget* owner, uint32_t systemLocale)
    : QDialog(owner),
      systemLocale_(systemLocale ? systemLocale : SystemDefaultLocaleId()),
      locale_(systemLocale_),
      proposals_(&ProposalsFor(systemLocale_)) {
    setWindowTitle(QStringLiteral("Insert Date&Time"));
    Edit1 = new QLineEdit(QStringLiteral("yyyy.m.d"), this);
    ListBox1 = new QListWidget(this);
    // Without this filter a clicked row stays highlighted after the user moves on to the edit or
    // an element button.
    ListBox1->installEventFilter(new ClearSelectionOnLeave(ListBox1));
    Panel1 = MakePreviewPanel(this);
    LanguageLabel = new QLabel(QStringLiteral("Language"), this);
    ComboBox9 = new QComboBox(this);
    Edit2 = new QLineEdit(this);
    OtherAddButton = new QPushButton(QStringLiteral("Add"), this);
    const TOkCancel buttons = MakeOkCancel(this);
    OKButton = buttons.ok;
    CancelButton = buttons.cancel;
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);

    auto* elements = new QGroupBox(QStringLiteral("Date&&Time Elements"), this);
    auto* grid = new QGridLayout(elements);
    for (int i = 0; i < 8; ++i) {
        ElementCombos[i] = new QComboBox(elements);
        ElementCombos[i]->addItems(kElementItems[i]);
        ElementCombos[i]->setCurrentIndex(kElementDefaults[i]);
        AddButtons[i] = new QPushButton(QStringLiteral("Add"), elements);
        grid->addWidget(new QLabel(QString::fromUtf8(kElementNames[i]), elements), i, 0);
        grid->addWidget(ElementCombos[i], i, 1);
        grid->addWidget(AddButtons[i], i, 2);
        // Each button carries its tag i + 1 (1 year ... 8 separator), the numbering AddElement
        // checks.
        connect(AddButtons[i], &QPushButton::clicked, this, [this, i] { AddElement(i + 1); });
    }
    grid->addWidget(new QLabel(QStringLiteral("Other"), elements), 8, 0);
    grid->addWidget(Edit2, 8, 1);
    grid->addWidget(OtherAddButton, 8, 2);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { EditChange(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ListClick(ListBox1->row(item)); });
    // activated fires only on a user choice, not on the setCurrentIndex below, so the constructor
    // calls LanguageChange itself.
    connect(ComboBox9, &QComboBox::activated, this, [this] { LanguageChange(); });
    connect(OtherAddButton, &QPushButton::clicked, this, [this] { AddOther(); });
    connect(Timer1, &QTimer::timeout, this, [this] { RefreshPreview(); });

    auto* language = new QHBoxLayout;
    language->addWidget(LanguageLabel);
    language->addWidget(ComboBox9, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Format"), this));
    left->addWidget(Edit1);
    left->addWidget(ListBox1, 1);
    left->addWidget(Panel1);
    left->addLayout(language);
    auto* right = new QVBoxLayout;
    right->addWidget(elements);
    right->addStretch();
    right->addLayout(buttons.row);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // When the setting is off, the combo is hidden but still filled and set to position 1, so the
    // dialog formats in the system's locale.
    const bool multiLanguage = MultiLanguage();
    LanguageLabel->setVisible(multiLanguage);
    ComboBox9->setVisible(multiLanguage);
    ComboBox9->addItem(QString::fromStdString(LocaleLanguageName(AlternateLocaleId(systemLocale_))));
    ComboBox9->addItem(QString::fromStdString(LocaleLanguageName(systemLocale_)));
    ComboBox9->setCurrentIndex(1);
    LanguageChange();
    Timer1->start();
}

// English (United States) gets table A. An identifier whose low ten bits are kLangChinese gets
// table C when the bits above them equal 2, and table D otherwise. Every other identifier gets
// table B.
const TInsertTimeDlg::ProposalTable& TInsertTimeDlg::ProposalsFor(uint32_t lcid) {
    if (lcid == platform::kLocaleEnUs) return kTableA;
    if ((lcid & 0x3FF) == kLangChinese) return (lcid >> 10) == 2 ? kTableC : kTableD;
    return kTableB;
}

void TInsertTimeDlg::LanguageChange() {
    // Position 0 is the alternate English locale and position 1 the system's, in the order the
    // constructor added them.
    locale_ = ComboBox9->currentIndex() == 0 ? AlternateLocaleId(systemLocale_) : systemLocale_;
    proposals_ = &ProposalsFor(locale_);
    // Replacing the edit's text fires textChanged, so EditChange also refreshes the preview and
    // the OK button's state.
    Edit1->setText(QString::fromUtf8((*proposals_)[0]));
    RefreshPreview();
}

// Updates the list in place each second: existing items get new text and missing ones are
// appended.
void TInsertTimeDlg::RefreshPreview() {
    const double now = platform::NowDateTime();
    const platform::LocaleData& locale = platform::GetLocaleData(locale_);
    int lines = 0;
    for (const char* slot : *proposals_) {
        // Empty slots show no line. Only table A has one, as its last slot, so list rows still
        // equal table positions for ListClick.
        if (!*slot) continue;
        const QString text = QString::fromStdString(FormatDateTimeStr(slot, now, locale));
        if (lines < ListBox1->count())
            ListBox1->item(lines)->setText(text);
        else
            ListBox1->addItem(text);
        ++lines;
    }
    // A table with fewer proposals than the last one leaves no stale lines behind.
    while (ListBox1->count() > lines) delete ListBox1->takeItem(ListBox1->count() - 1);
    // A format that normalises to nothing leaves the panel blank, which EditChange reads to
    // disable OK.
    const std::string format = NormalizeTimeFormat(Edit1->text().trimmed().toStdString());
    Panel1->setText(format.empty() ? QString() : QString::fromStdString(FormatDateTimeStr(format, now, locale)));
}

void TInsertTimeDlg::EditChange() {
    RefreshPreview();
    OKButton->setEnabled(!Panel1->text().isEmpty());
}

// The row indexes the current table directly; the checks drop rows past the table's end and its
// empty slot.
void TInsertTimeDlg::ListClick(int row) {
    if (row >= 0 && row < static_cast<int>(proposals_->size()) && *(*proposals_)[row])
        Edit1->setText(QString::fromUtf8((*proposals_)[row]));
}

// Inserts at the selection start or the cursor, replacing any selected text, and gives the edit
// the focus back so the user can keep typing.
void TInsertTimeDlg::InsertToken(const std::string& token, bool keepApart) {
    QString insert = QString::fromStdString(token);
    const int at = Edit1->hasSelectedText() ? Edit1->selectionStart() : Edit1->cursorPosition();
    // When the character before the insertion point equals the token's first character, an empty
    // quoted literal separates them: adding "yy" after "yy" gives "yy''yy" instead of "yyyy".
    if (keepApart && at > 0 && !insert.isEmpty() && Edit1->text().at(at - 1) == insert.at(0))
        insert.prepend(QStringLiteral("''"));
    Edit1->insert(insert);
    Edit1->setFocus();
}

void TInsertTimeDlg::AddElement(int tag) {
    if (tag < 1 || tag > 8) return;
    const std::string text = ElementCombos[tag - 1]->currentText().toStdString();
    const size_t blank = text.find(' ');
    // The token ends at the first space but is at least one character long, so "  Blank" (space at
    // 0) inserts one space and "yyyy (1980-2099)" inserts "yyyy". Only tags 1..6 (year to second)
    // are kept apart.
    InsertToken(text.substr(0, std::max<size_t>(1, blank)), tag <= 6);
}

std::string TInsertTimeDlg::QuoteLiteral(const std::string& text) {
    // A single punctuation character in the ranges below is returned bare. The double quote, the
    // apostrophe and "/" (the date separator token) are excluded and get quoted.
    if (text.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(text[0]);
        const bool punctuation = (c >= 0x20 && c <= 0x2F) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7F);
        if (punctuation && c != '"' && c != '\'' && c != '/') return text;
    }
    // Anything else is wrapped in apostrophes with each inner apostrophe doubled: it's becomes
    // 'it''s'.
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += c;
    }
    return quoted + "'";
}

void TInsertTimeDlg::AddOther() { InsertToken(QuoteLiteral(Edit2->text().toStdString()), false); }

void TInsertTimeDlg::LoadSettings() {
    platform::Registry registry;
    // A missing key leaves the edit as the constructor or the language choice set it.
    if (!registry.OpenKeyReadOnly(TimeKey())) return;
    Guarded([&] {
        const std::string format = registry.ReadString("Format");
        if (!format.empty()) Edit1->setText(QString::fromStdString(format));
    });
}

void TInsertTimeDlg::SaveSettings() const {
    platform::Registry registry;
    // The second argument lets the key be created on the first save.
    if (!registry.OpenKey(TimeKey(), true)) return;
    Guarded([&] { registry.WriteString("Format", Edit1->text().toStdString()); });
}

std::string TInsertTimeDlg::RefusedFormat() const {
    // The field the text window makes of the edit: its pattern kept whole in the message's
    // record.
    const std::string typed = Edit1->text().trimmed().toStdString();
    // The typed text is checked first, and its refusal is returned before the normalised pattern
    // is checked.
    if (std::string refusal = AnsiRecordRefusal("The format", typed); !refusal.empty()) return refusal;
    // Normalised without a length limit, so that nothing is cut off before it is measured.
    // A pattern the record keeps holds fewer literal texts than the sign's code takes.
    const std::string pattern = NormalizeTimeFormat(typed, [](const std::string&) -> size_t { return 0; });
    return AnsiRecordRefusal("The format, with its literal texts quoted,", pattern);
}

void TInsertTimeDlg::done(int result) {
    // Only result 1 (OK) is checked; Cancel and closing always go through.
    if (result == 1) {
        if (const std::string refusal = RefusedFormat(); !refusal.empty()) {
            platform::MessageBox(this, refusal, "Error", platform::MB_OK | platform::MB_ICONERROR);
            Edit1->setFocus();
            // Returning without QDialog::done keeps the dialog open, with the focus on the format
            // for correction.
            return;
        }
    }
    QDialog::done(result);
}

bool TInsertTimeDlg::Execute() {
    // Loading before exec lets a stored format replace the constructor's first proposal. The
    // RefreshPreview also covers the case where nothing was loaded.
    LoadSettings();
    RefreshPreview();
    // Any result but 1 returns false and leaves the stored format untouched.
    if (exec() != 1) return false;
    SaveSettings();
    return true;
}
