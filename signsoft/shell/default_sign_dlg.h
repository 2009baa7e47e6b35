#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Default Sign Specifications": the colour type, size and mounting of the sign that pages
// are made for, kept in the settings root key ("ColorType", "SignWidth", "SignHeight",
// "SignRotate") with "HideSignSpec", which keeps it from showing at start-up. Made once at
// start-up; making it reads the installation's colour settings (ReadSignSpecSettings).
class TSignSpecDlg : public QDialog {
public:
    explicit TSignSpecDlg(QWidget* parent = nullptr);

    // Fills the controls from the registry, shows the dialog and stores the values on OK.
    // True when it was closed with OK.
    bool Execute();

    // The parts of Execute: the registry into the controls (each value on its own), and
    // the controls into the registry. Store refuses, with the reason in error and nothing
    // written, a width or height that is not a whole number from 1 to 32767.
    void LoadFromRegistry();
    bool StoreToRegistry(std::string& error);

    QComboBox* cbColorType;
    QLineEdit* edSignWidth;
    QLineEdit* edSignHeight;
    QCheckBox* whirlCheck;
    QCheckBox* chkHideSignSpec;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    static constexpr int kMaxSignSize = 32767;

protected:
    void accept() override;
};

// Fills a colour-type list as the installation's settings want it: the nine colour types
// with position selected, or with "ColourShades" set the three base types and no
// selection; enabled only while "ColourType" leaves the choice to the user.
void FillColorTypeList(QComboBox* list, int position);
