#pragma once
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "configtool/pages/dialog_template.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;

namespace configtool {

class CDlgAdvancedSetting;
class MainDialogState;

// The base of the pages of the advanced container: a child dialog made from its template
// that edits fields of the main dialog's record m_Config. The controls keep their values
// in the page's members; LoadFromConfig and SaveToConfig move them between the members and
// the record. A change of a control stores it in its member and runs the container's
// change-handler pattern: sent at once while "SendChangedImediately" is on, marked pending
// while a transaction runs.
class CAdvancedPage : public QWidget {
public:
    CAdvancedPage(MainDialogState& dlg, CDlgAdvancedSetting& container, const DialogTemplate& dialogTemplate,
                  QWidget* parent = nullptr);

    int TemplateId() const { return templateId_; }
    virtual void LoadFromConfig() = 0;
    virtual void SaveToConfig() = 0;
    // The localised combo box items; the selections follow the members.
    virtual void FillComboBoxes() {}
    // Combo boxes and edits to their members (true) or members to controls (false, without
    // running any change handler). A combo box without a selection leaves its member.
    void UpdateData(bool saveAndValidate);
    // The language texts of the page's template, then the combo box items again.
    void ApplyLanguage();
    // The change-handler send without a store step (after an editor of the page ended
    // with OK, or a check box or combo box handler).
    void SendChange();
    CDlgAdvancedSetting& Container() const { return container_; }

protected:
    // How a check box shows its member: plainly (checked when the member is not 0) or
    // inverted (checked when it is 0); some boxes are never set from their member.
    enum CheckRule { kPlain = 0, kInverted = 1, kNotSetAtLoad = 2 };
    using Handler = std::function<void()>;

    // A click stores the check state (or 1 - check state for kInverted) into member, then
    // runs onChange (by default the change-handler send).
    void BindCheck(int id, int& member, int rule = kPlain, Handler onChange = {});
    // A selection stores the index into member when it differs, then runs onChange.
    void BindCombo(int id, int& member, Handler onChange = {});
    // A change keeps the number within low..high (an empty edit becomes low; a corrected
    // text comes back as a change of its own), stores it and runs onChange. Without a
    // handler the edit only takes part in UpdateData.
    void BindEdit(int id, int& member, int low, int high, bool handler = true, int maxLength = 6);
    // The check boxes from their members.
    void SetChecks();
    // Replaces the items of a combo box.
    void FillCombo(int id, const std::vector<std::string>& items);
    // The numbers first..last as combo box items.
    static std::vector<std::string> NumberItems(int first, int last);
    // String-table text in the current language.
    std::string Text(int stringId) const;
    void EnableControls(std::initializer_list<int> ids, bool on);

    QComboBox* Combo(int id) const;
    QLineEdit* Edit(int id) const;
    QAbstractButton* Button(int id) const;

    void paintEvent(QPaintEvent* event) override;

    MainDialogState& dlg_;
    CDlgAdvancedSetting& container_;

private:
    struct CheckBinding {
        int id;
        int* member;
        int rule;
    };
    struct ValueBinding {
        int id;
        int* member;
        int low, high;
    };
    void Changed(const Handler& onChange);

    const int templateId_;
    std::vector<CheckBinding> checks_;
    std::vector<ValueBinding> combos_;
    std::vector<ValueBinding> edits_;
};

// After the table editor of a page button ended with OK: the page's change-handler send
// (nothing when page is not an advanced page).
void SendPageChange(QWidget* page);

}  // namespace configtool
