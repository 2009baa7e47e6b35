#pragma once
#include <QDialog>
#include <string>

#include "signsoft/shell/install_font_list.h"
#include "signsoft/shell/shell_services.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// "Update Firmware & MCS Fonts": what maintenance job 1 does (format the sign's file
// system, install a firmware file, or install the sign fonts of "fontlist.txt"), the
// firmware file and the list of fonts. The choices are kept in \Config ("UpdateOS",
// "UpdateFonts", "Format", "OSFile", "FontsSource"), the list in the per-user font folder.
// Made for each use.
class TInstallOSDlg : public QDialog {
public:
    // fontFolder: the per-user font folder (GetAppDataDir when empty).
    explicit TInstallOSDlg(QWidget* parent = nullptr, const std::string& fontFolder = "");

    // Fills the dialog, shows it and, on OK, saves the font list and the choices. True on OK.
    bool Execute();

    // The parts of Execute: the stored choices and the firmware file into the controls,
    // then the font list (or the default fonts for the stored sign height), each failure
    // reported; and the checks and writes of OK (false, with the reason shown, when the
    // dialog has to stay open).
    void LoadFromRegistry();
    void LoadFontList();
    bool StoreChoices();

    // Buttons and the control rules.
    void AddClick();
    void RemoveClick();
    void UpClick();
    void DownClick();
    void ApplyClick();
    void BrowseClick();
    void UpdateControls();

    // True when the file starts with the firmware signature; otherwise false with the
    // message to show.
    static bool CheckFirmwareFile(const std::string& path, std::string& error);

    TInstallFontList& FontList() { return fonts_; }
    // The items' texts, as the list shows them.
    std::vector<std::string> ShownFonts() const;

    QRadioButton* chkFormat;
    QRadioButton* chkUpdateOS;
    QRadioButton* chkUpdateFonts;
    QLineEdit* edOSFile;
    QPushButton* btnBrowse;
    QListWidget* lbFonts;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* btnUp;
    QPushButton* btnDown;
    QPushButton* btnApply;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    static constexpr int kDefaultSignHeight = 32;

protected:
    // OK closes only when the firmware passed its check and the list and choices were saved.
    void done(int result) override;

private:
    // The list widget from the font list; the given positions selected, current the last.
    void ShowFonts(const std::vector<int>& selected = {});
    void ShowErrors(const std::vector<std::string>& errors);
    void MoveCurrent(int delta);

    TInstallFontList fonts_;
    int signHeight_ = kDefaultSignHeight;
    bool updating_ = false;
};

// The Update Firmware item's dialog: shows TInstallOSDlg and on OK sets the job's
// operation and firmware file in request.
bool ExecuteInstallOSDlg(QWidget* owner, TMaintenanceRequest& request);
