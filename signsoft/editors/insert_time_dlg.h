#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

// Builds the format of a date/time field: proposals of the chosen language, element and
// literal adds, and a preview at the current time (of the platform's clock). The text
// window reads Edit1 and ComboBox9 after OK and makes the field itself.
//
// The dialog formats in the locale its language combo names; it changes no locale of the
// process.
class TInsertTimeDlg : public QDialog {
public:
    using ProposalTable = std::array<const char*, 16>;

    // systemLocale: the system's default locale (the combo's second language).
    explicit TInsertTimeDlg(QWidget* owner = nullptr, uint32_t systemLocale = 0);

    // Restores the last format from the registry, shows the dialog modally and, on OK,
    // stores the format; true on OK.
    bool Execute();
    // The format stored under "\Time" (Execute reads it first).
    void LoadSettings();
    void SaveSettings() const;

    // The language combo's choice: position 0 the alternate English locale, 1 the system's.
    void LanguageChange();
    // The proposals and the preview, at the current time.
    void RefreshPreview();
    void EditChange();
    void ListClick(int row);
    // An element's "Add" (tag 1 year ... 8 separator) and the "Other" "Add".
    void AddElement(int tag);
    void AddOther();

    // The locale formats are shown in now, and the proposal table it selects.
    uint32_t Locale() const { return locale_; }
    const ProposalTable& Proposals() const { return *proposals_; }
    static const ProposalTable& ProposalsFor(uint32_t lcid);
    // The text an "Other" add inserts for a literal.
    static std::string QuoteLiteral(const std::string& text);

    QLineEdit* Edit1;      // format
    QListWidget* ListBox1;  // proposals
    QLabel* Panel1;        // preview
    QLabel* LanguageLabel;
    QComboBox* ComboBox9;  // language
    std::array<QComboBox*, 8> ElementCombos;   // ComboBox1 (year) .. ComboBox8 (separator)
    std::array<QPushButton*, 8> AddButtons;    // their "Add" buttons, tags 1..8
    QLineEdit* Edit2;  // "Other"
    QPushButton* OtherAddButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QTimer* Timer1;

    // Why the format cannot be inserted as it is shown (the message's record cannot keep
    // it); empty when it can.
    std::string RefusedFormat() const;

protected:
    // OK (result 1): a format that cannot be kept as shown is refused with the reason.
    void done(int result) override;

private:
    void InsertToken(const std::string& token, bool keepApart);

    uint32_t systemLocale_;
    uint32_t locale_;
    const ProposalTable* proposals_;
};
