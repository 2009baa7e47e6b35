/*
 * Edits the default sign's colour type, width, height, vertical placement and the "do not show"
 * choice, all stored under the registry root. The constructor reads the installation's settings
 * and fills the colour list. Execute then loads stored values over the defaults. accept closes the
 * dialog only after StoreToRegistry has validated both sizes and written the values.
 * FillColorTypeList is shared and depends on ColourShades and ConfigColourType, which the
 * constructor reads.
 */
#include "signsoft/shell/default_sign_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"

namespace {

// Checks one size text; sets value or says what is wrong.
bool ParseSignSize(const QLineEdit* edit, const char* what, int& value, std::string& error) {
    // For example, "0", a number above kMaxSignSize, or text that ParseDecimal rejects all give
    // the message "The width must be a whole number from 1 to" followed by the maximum.
    if (ParseDecimal(edit->text().toStdString(), value) && value >= 1 && value <= TSignSpecDlg::kMaxSignSize)
        return true;
    error = std::string("The ") + what + " must be a whole number from 1 to " +
            std::to_string(TSignSpecDlg::kMaxSignSize) + ".";
    return false;
}

}  // namespace

TSignSpecDlg::TSignSpecDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Default Sign Specifications");
    cbColorType = new QComboBox(this);
    edSignWidth = new QLineEdit("128", this);
    edSignHeight = new QLineEdit("32", this);
    whirlCheck = new QCheckBox("Vertical placement", this);
    chkHideSignSpec = new QCheckBox("Do not show this next time", this);
    // Ticked by default unless a stored HideSignSpec value, loaded by Execute, says otherwise.
    chkHideSignSpec->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    OKButton = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow("Colour type:", cbColorType);
    form->addRow("Width:", edSignWidth);
    form->addRow("Height:", edSignHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(whirlCheck);
    layout->addWidget(chkHideSignSpec);
    layout->addStretch();
    layout->addWidget(buttons);
    // Wide enough for the whole title in the caption: a bold face (most window managers),
    // centred between the window's icon and its three buttons, so room for those on either side.
    QFont bold = font();
    bold.setBold(true);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // For example, a title 200 pixels wide in bold with a 24-pixel title bar gives a minimum width
    // of 200 + 8 × 24 = 392.
    setMinimumWidth(QFontMetrics(bold).horizontalAdvance(windowTitle()) + 8 * caption);

    // FormCreate: the installation's settings decide what the list offers.
    ReadSignSpecSettings();
    // Position 2 is selected only when the list holds the nine types; with shades configured,
    // nothing is selected.
    FillColorTypeList(cbColorType, 2);
}

void FillColorTypeList(QComboBox* list, int position) {
    list->clear();
    // With shades configured, the list offers three names and no selection, so StoreToRegistry
    // leaves the stored type unless the user picks one; otherwise types 0 to 8 are listed.
    if (ColourShades >= 0) {
        for (const char* name : {"Single-Colour", "Bi-Colour", "Tri-Colour"}) list->addItem(name);
        list->setCurrentIndex(-1);
    } else {
        for (int type = 0; type <= 8; ++type) list->addItem(ColorTypeName(type));
        list->setCurrentIndex(position);
    }
    // The list can be changed only when the installation does not fix the colour type.
    list->setEnabled(ConfigColourType < 0);
}

void TSignSpecDlg::LoadFromRegistry() {
    // A type the installation fixes shows also before anything is stored.
    if (ConfigColourType >= 0) {
        // BaseColorType's result is checked against the list's length, because the list holds
        // either three or nine entries.
        const int position = BaseColorType(ConfigColourType);
        if (position >= 0 && position < cbColorType->count()) cbColorType->setCurrentIndex(position);
    }
    platform::Registry registry;
    try {
        // When the key cannot be opened, the controls keep what they hold.
        if (!registry.OpenKeyReadOnly(RegistryRoot)) return;
    } catch (const platform::Exception&) {
        return;
    }
    auto guarded = [](auto read) {
        try {
            read();
        } catch (const platform::Exception&) {
            // A missing or unreadable value leaves the control as it is.
        }
    };
    // Each value is read inside its own guard, so one missing value does not stop the rest from
    // loading.
    guarded([&] {
        // A colour type fixed by the installation wins over the stored one.
        const int code = ConfigColourType < 0 ? registry.ReadInteger("ColorType") : ConfigColourType.load();
        const int position = BaseColorType(code);
        if (position >= 0 && position < cbColorType->count()) cbColorType->setCurrentIndex(position);
    });
    guarded([&] { edSignWidth->setText(QString::number(registry.ReadInteger("SignWidth"))); });
    guarded([&] { edSignHeight->setText(QString::number(registry.ReadInteger("SignHeight"))); });
    guarded([&] { whirlCheck->setChecked(registry.ReadBool("SignRotate")); });
    guarded([&] { chkHideSignSpec->setChecked(registry.ReadBool("HideSignSpec")); });
}

bool TSignSpecDlg::StoreToRegistry(std::string& error) {
    int width = 0;
    int height = 0;
    // Both sizes are checked before the registry is opened, so a bad size writes nothing. Width is
    // checked first, so its message is the one shown when both are wrong.
    if (!ParseSignSize(edSignWidth, "width", width, error) || !ParseSignSize(edSignHeight, "height", height, error))
        return false;
    try {
        platform::Registry registry;
        registry.OpenKeyForWriting(RegistryRoot);
        // With the shades configured and nothing chosen, the stored type stays.
        if (cbColorType->currentIndex() >= 0)
            registry.WriteInteger("ColorType", ColorTypeWithShades(cbColorType->currentIndex()));
        registry.WriteInteger("SignWidth", width);
        registry.WriteInteger("SignHeight", height);
        registry.WriteBool("SignRotate", whirlCheck->isChecked());
        registry.WriteBool("HideSignSpec", chkHideSignSpec->isChecked());
    } catch (const platform::Exception& e) {
        error = std::string("The default sign can not be stored: ") + e.what();
        return false;
    }
    return true;
}

void TSignSpecDlg::accept() {
    std::string error;
    if (!StoreToRegistry(error)) {
        platform::MessageBox(this, error, "Error", platform::MB_OK | platform::MB_ICONERROR);
        return;  // stays open
    }
    QDialog::accept();
}

bool TSignSpecDlg::Execute() {
    // Stored values are loaded before each showing and replace whatever the controls held.
    LoadFromRegistry();
    return exec() == QDialog::Accepted;
}
