/*
 * Builds and runs the dialog that picks the maintenance job's operation (format, firmware or sign
 * fonts), the firmware file and the font list. Execute loads stored choices from the registry,
 * falls back to config.ini for the firmware file, then loads fontlist.txt or seeds it with the
 * default fonts for the stored sign height. The buttons edit the TInstallFontList and redraw the
 * list widget from it. UpdateControls derives enabled states, guarded by updating_ against
 * re-entry from widget signals. OK goes through done, which checks the firmware file and saves
 * before closing.
 */
#include "signsoft/shell/install_os_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/core/exception.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/stream.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/file_routines.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/disk_image.h"
#include "signsoft/editors/dialog_parts.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/registry_reads.h"
#include "signsoft/sign/sign_address.h"

namespace {

// Bytes a firmware file must begin with; CheckFirmwareFile compares the first eight bytes of the
// file with them.
constexpr uint8_t kFirmwareSignature[8] = {0x89, 0x50, 0x45, 0x35, 0x53, 0x0A, 0x1A, 0x0A};

void OsErrorBox(QWidget* parent, const std::string& text) {
    platform::MessageBox(parent, text, "Error", platform::MB_OK | platform::MB_ICONERROR);
}

// Reads one value; a missing or unreadable one changes nothing.
// The folder of a path, ending in "/"; empty for a bare name.
std::string FolderOf(const std::string& path) {
    // Only '/' counts as a separator: "dir/a.qvf" gives "dir/", and "a.qvf" gives "".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The shipped fonts' folder, where Add's file dialog starts when no FontsSource is stored.
std::string FontsFolder() { return platform::InstallFolder() + "Fonts/"; }

}  // namespace

TInstallOSDlg::TInstallOSDlg(QWidget* parent, const std::string& fontFolder)
    : QDialog(parent), fonts_(fontFolder.empty() ? GetAppDataDir() : fontFolder) {
    setWindowTitle("Update Firmware & MCS Fonts");
    chkFormat = new QRadioButton("I want to format the file system of the sign.", this);
    chkUpdateOS = new QRadioButton("I want to update Firmware on the sign.", this);
    chkUpdateFonts = new QRadioButton("I want to update MCS fonts on the sign.", this);
    // Fonts stays the chosen operation unless LoadFromRegistry finds a stored choice set.
    chkUpdateFonts->setChecked(true);
    edOSFile = new QLineEdit(this);
    btnBrowse = new QPushButton("Browse", this);
    lbFonts = new QListWidget(this);
    // Extended selection lets Remove take several rows at once.
    lbFonts->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnAdd = new QPushButton("Add", this);
    btnRemove = new QPushButton("Remove", this);
    btnUp = new QPushButton("Up", this);
    btnDown = new QPushButton("Down", this);
    btnApply = new QPushButton("Apply", this);
    const TOkCancel buttons = MakeOkCancel(this);
    OKButton = buttons.ok;
    CancelButton = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkFormat);
    layout->addWidget(chkUpdateOS);
    auto* firmware = new QHBoxLayout;
    firmware->addWidget(new QLabel("Firmware file:", this));
    firmware->addWidget(edOSFile, 1);
    firmware->addWidget(btnBrowse);
    layout->addLayout(firmware);
    layout->addWidget(chkUpdateFonts);
    layout->addWidget(new QLabel("Fonts for MCS Protocol:", this));
    auto* fonts = new QHBoxLayout;
    fonts->addWidget(lbFonts, 1);
    auto* fontButtons = new QVBoxLayout;
    for (QPushButton* button : {btnAdd, btnRemove, btnUp, btnDown, btnApply}) fontButtons->addWidget(button);
    fontButtons->addStretch();
    fonts->addLayout(fontButtons);
    layout->addLayout(fonts);
    layout->addLayout(buttons.row);

    // Each toggle, edit, row change and selection change re-derives the enabled states; calls made
    // while ShowFonts or UpdateControls itself is running are ignored.
    for (QRadioButton* choice : {chkFormat, chkUpdateOS, chkUpdateFonts})
        connect(choice, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(edOSFile, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(lbFonts, &QListWidget::currentRowChanged, this, [this] { UpdateControls(); });
    connect(lbFonts, &QListWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { BrowseClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { RemoveClick(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { UpClick(); });
    connect(btnDown, &QPushButton::clicked, this, [this] { DownClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    UpdateControls();
}

bool TInstallOSDlg::Execute() {
    // Choices come before fonts because LoadFontList uses signHeight_, which may be read here from
    // "Height".
    LoadFromRegistry();
    LoadFontList();
    UpdateControls();
    return exec() == QDialog::Accepted;
}

void TInstallOSDlg::LoadFromRegistry() {
    std::string osFile;
    platform::Registry registry;
    bool open = false;
    try {
        // A key that fails to open, by false or by exception, leaves the form's defaults and the
        // config.ini firmware file.
        open = registry.OpenKeyReadOnly(RegistryConfigKey);
    } catch (const platform::Exception&) {
    }
    if (open) {
        // A stored choice that is set selects its operation; the form's stays otherwise.
        const auto choice = [&](const char* name, QRadioButton* button) {
            // Only a true value checks its button. The three buttons share a parent and are
            // exclusive, so the last true one of UpdateOS, UpdateFonts and Format wins.
            ReadIfPresent(registry, name, [&] {
                if (registry.ReadBool(name)) button->setChecked(true);
            });
        };
        choice("UpdateOS", chkUpdateOS);
        choice("UpdateFonts", chkUpdateFonts);
        choice("Format", chkFormat);
        ReadIfPresent(registry, "OSFile", [&] { osFile = registry.ReadString("OSFile"); });
        ReadIfPresent(registry, "Height", [&] { signHeight_ = registry.ReadInteger("Height"); });
    }
    // An empty or missing stored file falls back to SourceOSFile from config.ini.
    if (osFile.empty()) osFile = TQVOSInstallerConfig::Load(ConfigIniPath(), platform::InstallFolder()).SourceOSFile;
    edOSFile->setText(QString::fromStdString(osFile));
}

void TInstallOSDlg::LoadFontList() {
    std::vector<std::string> errors;
    if (fonts_.ListExists()) {
        try {
            // Load's per-font reasons are collected, and a failure to read the list itself becomes
            // one more line in the same box.
            errors = fonts_.Load();
        } catch (const platform::Exception& e) {
            errors.push_back(e.what());
        }
    } else {
        // With no list yet, the default fonts are copied into the folder and listed. For example,
        // height 8 gives SS8 and SF8, and the default 32 gives the set ending in SS15 and SF15.
        for (const std::string& font : TInstallFontList::DefaultFonts(signHeight_)) {
            try {
                fonts_.Add(platform::InstallFolder() + font);
            } catch (const platform::Exception& e) {
                errors.push_back(e.what());
            }
        }
        // The seeded defaults count as unchanged, so Apply stays off until the user edits;
        // fontlist.txt is written only by Apply or OK.
        fonts_.Modified = false;
    }
    ShowFonts();
    ShowErrors(errors);
}

void TInstallOSDlg::ShowErrors(const std::vector<std::string>& errors) {
    if (errors.empty()) return;
    std::string text;
    // All messages are joined by line breaks into one error box.
    for (const std::string& error : errors) text += (text.empty() ? "" : "\n") + error;
    OsErrorBox(this, text);
}

void TInstallOSDlg::ShowFonts(const std::vector<int>& selected) {
    {
        // updating_ is held while the widget is cleared and refilled, so the signals this emits do
        // not reach UpdateControls; UpdateControls runs once afterwards.
        const TFlagHold updating(updating_);
        lbFonts->clear();
        for (int i = 0; i < fonts_.Count(); ++i) lbFonts->addItem(QString::fromStdString(fonts_.ItemText(i)));
        for (int position : selected)
            if (position >= 0 && position < lbFonts->count())
                lbFonts->setCurrentRow(position, QItemSelectionModel::Select);
    }
    UpdateControls();
}

std::vector<std::string> TInstallOSDlg::ShownFonts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < lbFonts->count(); ++i) texts.push_back(lbFonts->item(i)->text().toStdString());
    return texts;
}

void TInstallOSDlg::UpdateControls() {
    if (updating_) return;
    const TFlagHold updating(updating_);
    const bool firmware = chkUpdateOS->isChecked();
    edOSFile->setEnabled(firmware);
    btnBrowse->setEnabled(firmware);
    const bool fonts = chkUpdateFonts->isChecked();
    const int current = lbFonts->currentRow();
    // Remove, Up and Down need a current row inside the list; Up is off on the first row and Down
    // on the last.
    const bool remove = fonts && current >= 0 && current < lbFonts->count();
    btnAdd->setEnabled(fonts);
    btnRemove->setEnabled(remove);
    btnUp->setEnabled(remove && current > 0);
    btnDown->setEnabled(remove && current < lbFonts->count() - 1);
    // Apply is live only while the list has unsaved changes.
    btnApply->setEnabled(fonts && fonts_.Modified);
    lbFonts->setEnabled(fonts);
}

void TInstallOSDlg::AddClick() {
    platform::Registry registry;
    std::string source = FontsFolder();
    try {
        // FontsSource, the folder of the last Add, replaces the shipped Fonts folder; any registry
        // failure keeps the default.
        if (registry.OpenKeyReadOnly(RegistryConfigKey))
            ReadIfPresent(registry, "FontsSource", [&] { source = registry.ReadString("FontsSource"); });
    } catch (const platform::Exception&) {
    }
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    request.multiSelect = true;
    request.initialFolder = source;
    request.filter = "QV Font Files(*.qvf)|*.qvf|All Files(*.*)|*.*";
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    if (!result.accepted || result.files.empty()) return;
    std::vector<int> added;
    std::vector<std::string> errors;
    // Each file is added on its own, so one bad file neither stops the rest nor hides their
    // errors. A font that is already listed returns -1 and is not selected.
    for (const std::string& file : result.files) {
        try {
            const int position = fonts_.Add(file);
            if (position >= 0) added.push_back(position);
        } catch (const platform::Exception& e) {
            errors.push_back(e.what());
        }
    }
    // Only the newly listed fonts end up selected.
    ShowFonts(added);
    ShowErrors(errors);
    lbFonts->setFocus();
    try {
        platform::Registry config;
        // The folder of the first chosen file is remembered for the next Add.
        if (config.OpenKey(RegistryConfigKey, true)) config.WriteString("FontsSource", FolderOf(result.files.front()));
    } catch (const platform::Exception&) {
        // The folder is only where the next Add starts.
    }
}

void TInstallOSDlg::RemoveClick() {
    std::vector<int> positions;
    // The rows of all selected items are taken, or the current row alone when nothing is selected.
    // Remove sorts them, drops duplicates and skips out-of-range rows.
    for (const QListWidgetItem* item : lbFonts->selectedItems()) positions.push_back(lbFonts->row(item));
    if (positions.empty() && lbFonts->currentRow() >= 0) positions.push_back(lbFonts->currentRow());
    fonts_.Remove(positions);
    ShowFonts();
}

void TInstallOSDlg::MoveCurrent(int delta) {
    const int current = lbFonts->currentRow();
    const int other = current + delta;
    // Moves off either end return before any change or redraw.
    if (current < 0 || other < 0 || other >= fonts_.Count()) return;
    fonts_.Move(current, delta);
    // The moved font is reselected at its new row.
    ShowFonts({other});
}

void TInstallOSDlg::UpClick() { MoveCurrent(-1); }

void TInstallOSDlg::DownClick() { MoveCurrent(1); }

void TInstallOSDlg::ApplyClick() {
    try {
        // A failed save is shown and leaves Modified set, so Apply stays enabled for another try.
        fonts_.Save();
    } catch (const platform::Exception& e) {
        OsErrorBox(this, e.what());
    }
    UpdateControls();
}

void TInstallOSDlg::BrowseClick() {
    const std::string current = edOSFile->text().toStdString();
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogRequest::Kind::Open;
    // Starts in the current file's folder, or in the installation folder when the field is empty.
    request.initialFolder = current.empty() ? platform::InstallFolder() : FolderOf(current);
    request.filter = "System Files(*.sys)|*.sys|All Files(*.*)|*.*";
    request.defaultExtension = "sys";
    const platform::FileDialogResult result = platform::ShowFileDialog(this, request);
    if (result.accepted && !result.files.empty()) edOSFile->setText(QString::fromStdString(result.files.front()));
}

bool TInstallOSDlg::CheckFirmwareFile(const std::string& path, std::string& error) {
    try {
        platform::FileStream file(path, platform::FileMode::OpenRead);
        uint8_t head[sizeof kFirmwareSignature] = {};
        size_t got = 0;
        // Read may return fewer bytes than asked, so it loops until eight bytes have been read or
        // the file ends.
        while (got < sizeof head) {
            const size_t n = file.Read(head + got, sizeof head - got);
            if (n == 0) break;
            got += n;
        }
        // A file shorter than the signature holds no firmware of any version: saying so
        // points at the file rather than at the firmware's version.
        if (got < sizeof head) {
            error = "The file " + path + " is too short to be firmware (" + std::to_string(got) + " bytes).";
            return false;
        }
        // Any other eight-byte header gets the message naming the firmware version needed.
        if (std::memcmp(head, kFirmwareSignature, sizeof head) == 0) return true;
        error = "QVOS v1.40 or later is required.";
    } catch (const platform::Exception& e) {
        // A failure to open or read reports the stream's own message.
        error = e.what();
    }
    return false;
}

bool TInstallOSDlg::StoreChoices() {
    std::string error;
    // The file is checked only when firmware is the chosen operation.
    if (chkUpdateOS->isChecked() && !CheckFirmwareFile(edOSFile->text().toStdString(), error)) {
        OsErrorBox(this, error);
        return false;
    }
    try {
        // The font list is saved on every OK, whatever operation is chosen, before the choices are
        // written; any exception keeps the dialog open with its message.
        fonts_.Save();
        platform::Registry registry;
        registry.OpenKeyForWriting(RegistryConfigKey);
        registry.WriteBool("UpdateOS", chkUpdateOS->isChecked());
        registry.WriteBool("UpdateFonts", chkUpdateFonts->isChecked());
        registry.WriteBool("Format", chkFormat->isChecked());
        registry.WriteString("OSFile", edOSFile->text().toStdString());
    } catch (const platform::Exception& e) {
        OsErrorBox(this, e.what());
        UpdateControls();
        return false;
    }
    return true;
}

void TInstallOSDlg::done(int result) {
    // Cancel and closing always pass; OK passes only once StoreChoices succeeds.
    if (result == QDialog::Accepted && !StoreChoices()) return;  // stays open
    QDialog::done(result);
}

bool ExecuteInstallOSDlg(QWidget* owner, TMaintenanceRequest& request) {
    // Built with no folder, so the font list lives in GetAppDataDir.
    TInstallOSDlg dialog(owner);
    if (!dialog.Execute()) return false;
    // The buttons are exclusive, so only one of the three operation flags can be set.
    request.JobType = mjInstallOS;
    request.FormatDisk = dialog.chkFormat->isChecked();
    request.UpdateOS = dialog.chkUpdateOS->isChecked();
    request.UpdateFonts = dialog.chkUpdateFonts->isChecked();
    // The firmware file is passed even when firmware is not the chosen operation.
    request.FirmwareFile = dialog.edOSFile->text().toStdString();
    return true;
}
