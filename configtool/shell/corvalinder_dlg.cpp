// The main dialog's start-up, painting, settings, language texts and shutdown.
#include "configtool/shell/corvalinder_dlg.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QScopedValueRollback>
#include <utility>

#include "configtool/controls/png_button.h"
#include "configtool/controls/real_mem_dc.h"
#include "configtool/core/com_port_list.h"
#include "configtool/pages/dialog_keys.h"
#include "configtool/shell/dlg_init.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/page_look.h"
#include "configtool/shell/program_icon.h"
#include "platform/gdi/alpha_blend.h"
#include "platform/io/thread.h"
#include "platform/ui/application.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/skin_picture.h"

using namespace platform;

namespace configtool {

namespace {

// Template 102: 536 x 374 dialog units, no caption text. The HOME view's controls stand
// right of the picture panel; the status line and the language choice on the status panel
// at the bottom of the 800 x 600 frame.
constexpr TemplateControl kMainTemplate[] = {
    {1001, ControlKind::Static, "Card Addr.:", 195, 110, 58, 10},
    {1002, ControlKind::Edit, "", 255, 108, 36, 13},
    {1006, ControlKind::Static, "(range from 1 to 16,default is 1)", 296, 110, 200, 10},
    {1003, ControlKind::Static, "COM Port:", 195, 130, 58, 10},
    {1000, ControlKind::ComboBox, "", 255, 128, 56, 14},
    {1007, ControlKind::Static, "(serial port number conected to computer)", 316, 130, 200, 10},
    {1005, ControlKind::Static, "Baudrate:", 195, 150, 58, 10, true},
    {1004, ControlKind::ComboBox, "", 255, 148, 56, 14, true},
    {1008, ControlKind::Static, "(serial port baudrate conected to computer)", 316, 150, 200, 10, true},
    {1009, ControlKind::Static, "IP(Domain):", 195, 170, 58, 10},
    {1010, ControlKind::Edit, "", 255, 168, 100, 13},
    {1013, ControlKind::Static, "(IP address or domain conecting server)", 360, 170, 170, 10},
    {1011, ControlKind::Static, "Port Num:", 195, 190, 58, 10},
    {1012, ControlKind::Edit, "", 255, 188, 36, 13},
    {1014, ControlKind::Static, "(ethernet port communicating with CS)", 296, 190, 200, 10},
    {1015, ControlKind::Picture, "", 0, 0, 0, 0, true},
    {1225, ControlKind::Static, "", 10, 366, 340, 22},
    {1226, ControlKind::Static, "Language:", 372, 371, 38, 10},
    {1227, ControlKind::ComboBox, "", 412, 369, 112, 14},
    {1236, ControlKind::CheckBox, "Auto connect when switch to current page", 195, 230, 200, 12, true},
    {1298, ControlKind::PushButton, "Import Settings", 420, 230, 50, 12, true},
    {1299, ControlKind::PushButton, "Export Settings", 475, 230, 50, 12, true},
    {1346, ControlKind::Edit, "", 255, 210, 60, 13, true},
    {1016, ControlKind::Static, "Module ID:", 195, 212, 58, 10, true},
};
// The id matches kTemplateId, the name under which ApplyLanguageToDialog and GetDialogItemText
// look up this dialog's texts.
constexpr DialogTemplate kMainDialogTemplate{102, 536, 374, kMainTemplate};

constexpr COLORREF kTextColour = 0xFF0000;
constexpr COLORREF kEditColour = 0xFFFADC;
constexpr COLORREF kLanguageLabelColour = 0xB77836;
constexpr COLORREF kBandColour = 0xD88322;
constexpr COLORREF kSelectorCaption = 0xFF0000;
// These sizes lay out OnPaint: the band starts below the caption, the status panel sits at the
// bottom, and the panel width is that of the HOME picture at the left.
constexpr int kBandHeight = 74;
constexpr int kPanelWidth = 260;
constexpr int kStatusPanelHeight = 58;
// Added to the top margin in kTabTop, so the tab buttons stand this far below the caption.
constexpr int kTabTopGap = 10;


}  // namespace

// firmware_ falls back to the dialog's own record, so Firmware() and the wizard always have a
// target, even when no application passed one in.
CCorvalinderDlg::CCorvalinderDlg(ToolFolders folders, FirmwareNumbers* firmware)
    : CCustomDlg("Corvalinder Version 4", &m_language),
      MainDialogState(folders),
      firmware_(firmware ? firmware : &ownFirmware_) {
    // The template font is set before CreateTemplate, so the controls are built in it;
    // SetButtonFonts later derives the underlined font from it.
    SetTemplateFont(this);
    setWindowIcon(ProgramIcon());
    CreateTemplate();
    SwallowEnterAndEscape(this);
}

// DestroyWindow returns at once after its first run (destroyed_), so running it here after DoModal
// already did does nothing twice.
CCorvalinderDlg::~CCorvalinderDlg() { DestroyWindow(); }

// The control pointers are looked up by id right after creation. Every later method dereferences
// them without checking, so the ids here must match kMainTemplate.
void CCorvalinderDlg::CreateTemplate() {
    CreateTemplateControls(this, kMainDialogTemplate);
    statusLine_ = ControlAs<QLabel>(this, IDC_STATUS_LINE);
    statusLine_->setWordWrap(true);
    portCombo_ = ControlAs<QComboBox>(this, IDC_PORT_COMBO);
    baudCombo_ = ControlAs<QComboBox>(this, IDC_BAUD_COMBO);
    languageCombo_ = ControlAs<QComboBox>(this, IDC_LANGUAGE_COMBO);
    addressEdit_ = ControlAs<QLineEdit>(this, IDC_ADDRESS_EDIT);
    hostEdit_ = ControlAs<QLineEdit>(this, IDC_HOST_EDIT);
    ipPortEdit_ = ControlAs<QLineEdit>(this, IDC_IP_PORT_EDIT);
    moduleCodeEdit_ = ControlAs<QLineEdit>(this, IDC_MODULE_CODE_EDIT);

    // Statics: text in the control colour on the frame's background (control 1226 on the
    // darker blue); edits and lists on their own light colour.
    for (QWidget* child : ChildControls(this)) {
        QPalette palette = child->palette();
        const std::string kind = ControlClassName(child);
        // Statics need autoFillBackground, or their Window colour would not be painted and the
        // frame would show through.
        if (kind == "STATIC") {
            SetEnabledTextColour(palette, QPalette::WindowText, kTextColour);
            palette.setColor(QPalette::Window,
                             ToQColor(ControlId(child) == 1226 ? kLanguageLabelColour : m_crBackground));
            child->setAutoFillBackground(true);
        } else if (kind == "EDIT" || kind == "COMBOBOX") {
            SetEnabledTextColour(palette, QPalette::Text, kTextColour);
            SetEditGround(palette, kEditColour, m_crBackground);
        }
        child->setPalette(palette);
    }
    // Signals are connected last, after every control pointer is set and the palettes are applied.
    ConnectControls();
}

// OnCreate runs before OnInitDialog, so the settings paths and caption are set before LoadSettings
// reads them. When initialisation fails, exec is never reached and result_ stays 0. DestroyWindow
// runs on both paths, so the worker stops and the settings are saved either way.
int CCorvalinderDlg::DoModal() {
    OnCreate();
    if (!OnInitDialog()) {
        DestroyWindow();
        return result_;
    }
    result_ = exec();
    DestroyWindow();
    return result_;
}

void CCorvalinderDlg::OnCreate() { InitSettingsPaths(); }

void CCorvalinderDlg::InitSettingsPaths() {
    // Any refusal or moved-file notice is shown right away, before the dialog itself is up.
    const SettingsStart start = m_settingsFiles.InitSettingsPaths(m_language);
    ShowCaption(start.title);
    if (!start.dataFolderRefusal.empty()) TellDataFolderRefused(start.dataFolderRefusal);
    if (!start.movedLanguageFile.empty()) TellLanguageFileMoved(start.movedLanguageFile);
}

void CCorvalinderDlg::TellDataFolderRefused(const std::string& refusal) {
    // Remembered so that SaveSettings does not warn a second time at shutdown about a save that
    // was bound to fail.
    dataFolderRefused_ = true;
    MessageBox(this,
               refusal + "\n\nThe tool neither reads its settings and language choice from " + m_folders.data +
                   " nor keeps them there: this session starts with the defaults, and its changes are lost when it "
                   "ends.",
               "", MB_OK | MB_ICONWARNING);
}

void CCorvalinderDlg::TellLanguageFileMoved(const std::string& movedTo) {
    MessageBox(this,
               "No language file names the chosen language, so the built-in English file " + m_language.LanguageFilePath() +
                   " is used. The file that had its name is kept as " + movedTo + ".",
               "", MB_OK | MB_ICONINFORMATION);
}

bool CCorvalinderDlg::OnInitDialog() {
    m_bShowMaximizeButton = 0;
    // The port list is filled before LoadSettings, so the saved port name can be found and
    // selected in it.
    FillSerialPortCombo();
    LoadSettings();
    SetButtonFonts();
    // The card control comes before the wizard, since nothing past this point works without it;
    // its absence sets controlMissing_, which becomes the exit status 1.
    if (!CreateCardControl()) {
        MessageBox(this, "Control Corvalinder unregistered, please register Corvalinder before running !",
                   "Control unregistred", MB_OK | MB_ICONINFORMATION);
        // Nothing more can work without the control: the tool ends once the user answered.
        controlMissing_ = true;
        result_ = 0;
        return false;
    }
    if (RunStartupWizard() != IDOK) {
        result_ = 0;
        return false;
    }
    // Order matters here: the sample window is made before CreateBasicPage attaches it to the
    // pages, and the pages exist before the languages and the tab view are applied to them.
    CreateSampleWindow();
    CreateSkinButtons();
    m_nCurrentTab = 0;
    CreateBasicPage();
    CreateAdvancedPage();
    FillLanguageCombo();
    // Three characters cover the card address range 1 to 16; the module code allows 14.
    addressEdit_->setMaxLength(3);
    moduleCodeEdit_->setMaxLength(14);
    configtool::ApplyLanguageToDialog(m_language, this, kTemplateId);
    UpdateTabView();
    UpdateConnectionModeControls();
    SetTimer(Handle(), 1, 20);

    // A non-empty return is an error text; it is shown, but start-up goes on without the table.
    const std::string error = m_modules.table.Load(m_folders.ModuleTablePath(), GetStringTableText(341),
                                                   GetStringTableText(342));
    if (!error.empty()) MessageBox(this, error, "", MB_OK);
    // The module is found among the values the wizard read, so that the remembered group
    // is searched with the card's values, not with an empty record.
    UnpackSystemConfigureParam(m_ConfigImage.data(), &m_Config);
    IdentifyModule();
    ApplyConfigToPages();

    // Both flags are cleared before the thread starts, so the worker never sees a stale stop
    // request. The worker is started last, once pages, record and module are ready.
    m_bStartingUp = 0;
    m_bStopWorker = 0;
    m_pWorkerThread = std::make_unique<Thread>([this](Thread&) { WorkerThreadProc(); });
    m_pWorkerThread->Start();
    return true;
}

void CCorvalinderDlg::SetButtonFonts() {
    // The check button in bold Arial, the settings buttons underlined in the dialog's size.
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(14);
    bold.setBold(true);
    if (QWidget* check = FindControl(this, IDC_AUTO_CONNECT)) check->setFont(bold);
    QFont underlined = font();
    underlined.setUnderline(true);
    for (int id : {IDC_IMPORT_SETTINGS, IDC_EXPORT_SETTINGS})
        if (QWidget* button = FindControl(this, id)) button->setFont(underlined);
}

// The wizard writes into *firmware_, so the numbers land in the application's record when it
// passed one. Any result other than Accepted counts as IDCANCEL and ends start-up.
int CCorvalinderDlg::RunStartupWizard() {
    CDlg_Init wizard(*this, *firmware_, this);
    return wizard.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

int CCorvalinderDlg::CreateCardControl() { return m_wndCardControl.Create() ? 1 : 0; }

void CCorvalinderDlg::FillSerialPortCombo() {
    for (const std::string& name : ListComPorts()) portCombo_->addItem(QString::fromStdString(name));
}

// Without a registered factory there is no sample window. When pages_ does not exist yet, a 320 x
// 160 rectangle at the origin is used. The rectangle is widened by 5 on each side: that default
// becomes (-5, -5) to (325, 165).
void CCorvalinderDlg::CreateSampleWindow() {
    const auto& factory = RegisteredToolParts().displayAreaFrame;
    if (!factory) return;
    std::optional<QRect> sign = pages_ ? pages_->BasicSignRect() : std::nullopt;
    const QRect rect = sign.value_or(QRect(0, 0, 320, 160)).adjusted(-5, -5, 5, 5);
    sampleWindow_ = factory(*this, rect, GetStringTableText(363));
}

// The pages object is made once from the registered factory and shares sampleWindow_. Both pages
// sit at (4, 105) hidden until the tab view shows one; repeated calls create nothing new.
void CCorvalinderDlg::CreateBasicPage() {
    if (!pages_ && RegisteredToolParts().pages) {
        pages_ = RegisteredToolParts().pages(*this);
        if (pages_) pages_->AttachDisplayAreaFrame(sampleWindow_.get());
    }
    if (!pages_ || basicPage_) return;
    basicPage_ = pages_->CreateBasicPage(this);
    if (basicPage_) {
        basicPage_->move(4, 105);
        basicPage_->hide();
    }
}

void CCorvalinderDlg::CreateAdvancedPage() {
    if (!pages_ || advancedPage_) return;
    advancedPage_ = pages_->CreateAdvancedPage(this);
    if (advancedPage_) {
        advancedPage_->move(4, 105);
        advancedPage_->hide();
    }
}

namespace {

struct SkinButtonSpec {
    int id;
    const char* caption;
    const char* icon;
    const char* down;
    const char* hover;
    const char* leave;
    // The tooltip is cleared for 0 in UpdateSkinButtonCaptions.
    int toolTip;  // string id, 0 for none
    int mode;
    int x, y, width, height;
};

// 1 + 28 + 10 = 39: the three tab buttons' top.
constexpr int kTabTop = 1 + 28 + kTabTopGap;
constexpr SkinButtonSpec kSkinButtons[] = {
    {IDC_TAB_HOME, "HOME", "tab-home.png", "tab-home-down.png", "tab-home-hover.png", "tab-home-leave.png", 225, 1,
     32, kTabTop, 220, 64},
    {IDC_TAB_BASIC, "BASIC", "tab-basic.png", "tab-basic-down.png", "tab-basic-hover.png", "tab-basic-leave.png", 226,
     1, 252, kTabTop, 220, 64},
    {IDC_TAB_ADVANCED, "ADVANCED", "tab-advanced.png", "tab-advanced-down.png", "tab-advanced-hover.png",
     "tab-advanced-leave.png", 232, 1, 472, kTabTop, 220, 64},
    {IDC_MODE_SERIAL, "Serial", "", "tab-mode-down.png", "tab-mode-hover.png", "tab-mode-leave.png", 227, 1, 292, 124,
     100, 30},
    {IDC_MODE_LAN, "Lan", "", "tab-mode-down.png", "tab-mode-hover.png", "tab-mode-leave.png", 228, 1, 398, 124, 100,
     30},
    {IDC_CHANGE_CARD, "Change Transmitting Card", "changecard.png", "changecard-down.png", "changecard-hover.png",
     "changecard-leave.png", 345, 0, 292, 400, 230, 34},
    {IDC_PIXEL_SPACING_SELECTOR, "", "connectdevice.png", "moduleselection-down.png", "moduleselection-hover.png",
     "moduleselection-leave.png", 0, 0, 540, 360, 230, 34},
    {IDC_MODULE_SELECTOR, "", "connectdevice.png", "moduleselection-down.png", "moduleselection-hover.png",
     "moduleselection-leave.png", 0, 0, 540, 400, 230, 34},
};

}  // namespace

// Ids already present are skipped, so a second call adds no duplicates. The buttons are held as
// raw pointers in skinButtons_ and deleted in DestroyWindow.
void CCorvalinderDlg::CreateSkinButtons() {
    for (const SkinButtonSpec& spec : kSkinButtons) {
        if (skinButtons_.count(spec.id)) continue;
        auto* button = new CPngButton;
        button->Create(SkinFolder(), spec.leave, spec.hover, spec.down, spec.icon, spec.x, spec.y, spec.width,
                       spec.height, spec.id, this);
        button->m_nMode = spec.mode;
        // The low mode buttons keep their caption in place when pressed.
        if (spec.id == IDC_MODE_SERIAL || spec.id == IDC_MODE_LAN) button->m_bPressedShift = false;
        skinButtons_[spec.id] = button;
    }
    UpdateSkinButtonCaptions();
}

// Each caption comes from the language file's text for this template and id, with the built-in
// caption when that is empty. The two selector buttons instead show the current group and module,
// in kSelectorCaption colour.
void CCorvalinderDlg::UpdateSkinButtonCaptions() {
    for (const SkinButtonSpec& spec : kSkinButtons) {
        CPngButton* button = SkinButton(spec.id);
        if (!button) continue;
        std::string caption = m_language.GetDialogItemText(kTemplateId, spec.id);
        if (caption.empty()) caption = spec.caption;
        COLORREF colour = button->m_crCaption;
        if (spec.id == IDC_PIXEL_SPACING_SELECTOR) {
            caption = m_modules.GroupCaption();
            colour = kSelectorCaption;
        } else if (spec.id == IDC_MODULE_SELECTOR) {
            caption = m_modules.ModuleCaption();
            colour = kSelectorCaption;
        }
        button->SetButtonText(caption, colour);
        button->setToolTip(spec.toolTip ? QString::fromStdString(GetStringTableText(spec.toolTip)) : QString());
    }
}

CPngButton* CCorvalinderDlg::SkinButton(int id) const {
    auto it = skinButtons_.find(id);
    return it == skinButtons_.end() ? nullptr : it->second;
}

void CCorvalinderDlg::IdentifyModule() {
    m_modules.IdentifyModule(m_Config.param);
    ShowModuleCaptions();
}

void CCorvalinderDlg::ShowModuleCaptions() {
    if (CPngButton* group = SkinButton(IDC_PIXEL_SPACING_SELECTOR))
        group->SetButtonText(m_modules.GroupCaption(), kSelectorCaption);
    if (CPngButton* module = SkinButton(IDC_MODULE_SELECTOR))
        module->SetButtonText(m_modules.ModuleCaption(), kSelectorCaption);
}

// The scanning page is stored into the record before the snapshot is taken. AfterModuleChoice can
// then tell whether the choice really changed the record's values; nothing happens when no module
// was chosen.
void CCorvalinderDlg::OnModuleCodeChange() {
    if (pages_) pages_->StoreScanningPage();
    const ModuleValues before = ModuleValuesOf(m_Config.param);
    if (m_modules.OnModuleCodeChange(moduleCodeEdit_->text().toStdString(), m_Config.param)) {
        UpdateSkinButtonCaptions();
        AfterModuleChoice(before);
    }
}

void CCorvalinderDlg::LoadSettings() {
    m_settingsFiles.LoadSettings(*this, m_modules);
    // A saved port that is no longer listed gives -1, which leaves the combo with no selection.
    const int port = portCombo_->findText(QString::fromStdString(m_strComPort));
    portCombo_->setCurrentIndex(port);
    const QString baud = QString::number(m_nBaudRate);
    // A saved rate missing from the list is appended first, so it can be selected: 57600, for
    // example, when the list lacks it.
    if (baudCombo_->findText(baud) < 0) baudCombo_->addItem(baud);
    baudCombo_->setCurrentIndex(baudCombo_->findText(baud));
    addressEdit_->setText(QString::number(m_nCardAddress));
    hostEdit_->setText(QString::fromStdString(m_strIpAddress));
    ipPortEdit_->setText(QString::number(m_nIpPort));
}

bool CCorvalinderDlg::SaveSettings() {
    std::string why;
    if (m_settingsFiles.SaveSettings(*this, m_modules, &why)) return true;
    // The refusal was already reported at start, so the failed save stays silent.
    if (dataFolderRefused_) return false;  // said at start
    // The program is ending: the user learns now that the next start will not have them, and
    // why (another program that keeps the file locked, say).
    MessageBox(this,
               "The settings could not be saved to " + m_settingsFiles.SettingsPath() +
                   ": the connection settings, the card address and the module choice of this session are lost." +
                   (why.empty() ? "" : "\n\n" + why),
               "", MB_OK | MB_ICONWARNING);
    return false;
}

void CCorvalinderDlg::FillLanguageCombo() {
    // The blocker keeps the clear-and-refill from firing OnLanguageChange for each intermediate
    // selection.
    const QSignalBlocker block(languageCombo_);
    languageCombo_->clear();
    const LanguageTexts::LanguageList list = m_language.FillLanguageCombo();
    for (const std::string& name : list.names) languageCombo_->addItem(QString::fromStdString(name));
    languageCombo_->setCurrentIndex(list.selected);
}

void CCorvalinderDlg::OnLanguageChange() {
    const std::string chosen = languageCombo_->currentText().toStdString();
    // Choosing the language already in use reloads nothing.
    if (chosen != m_language.CurrentLanguageName()) ReloadLanguageTexts(chosen);
}

void CCorvalinderDlg::ReloadLanguageTexts(const std::string& name) {
    // The string-table texts on screen, to be shown again in the new language.
    const auto shownId = [&](QWidget* page, int first, int last) {
        QWidget* control = page ? FindControl(page, 1048) : nullptr;
        return control ? m_language.FindStringTableId(GetControlText(control), first, last) : 0;
    };
    QWidget* currentPage = m_nCurrentTab == 1 ? basicPage_ : m_nCurrentTab == 2 ? advancedPage_ : nullptr;
    const int pageText = shownId(currentPage, 203, 224);
    // The status line may hold any string from 203 to 353.
    int statusText = m_language.FindStringTableId(statusText_, 203, 353);
    // A language file deleted meanwhile has no texts left to search: the id taken when
    // the text was shown serves.
    if (statusText == 0) statusText = statusStringId_;

    const std::string moved = m_language.SelectLanguageFile(name);
    // The list shows the languages installed now, with the one in use (English after a
    // fall-back) selected.
    FillLanguageCombo();
    configtool::ApplyLanguageToDialog(m_language, this, kTemplateId);
    if (m_nCurrentTab == 1 && basicPage_) configtool::ApplyLanguageToDialog(m_language, basicPage_, 139);
    if (m_nCurrentTab == 2 && advancedPage_) configtool::ApplyLanguageToDialog(m_language, advancedPage_, 164);
    // Only the open page is relabelled; the HOME view (tab 0) has no page.
    if (pages_ && m_nCurrentTab != 0) pages_->ApplyLanguage(m_nCurrentTab);
    if (pageText != 0)
        if (QWidget* control = FindControl(currentPage, 1048)) SetControlText(control, GetStringTableText(pageText));
    UpdateSkinButtonCaptions();
    if (statusText != 0) SetStatusText(GetStringTableText(statusText));
    UpdateConnectionModeControls();
    ShowCaption(GetStringTableText(203));
    if (sampleWindow_) sampleWindow_->SetTitle(GetStringTableText(363));
    update();
    // The move is reported last, once the dialog already shows the new texts.
    if (!moved.empty()) TellLanguageFileMoved(moved);
}

void CCorvalinderDlg::ShowCaption(const std::string& text) {
    // Taken when the language is, not at each paint: a paint (a caret's blink) then reads
    // no language file.
    setWindowTitle(QString::fromStdString(text));
    m_strCaption = text;
    update();
}

void CCorvalinderDlg::SetStatusText(const std::string& text) {
    // Callers off the UI thread, such as the worker, have the call queued to the UI thread with a
    // copy of the text, since widgets may be touched only there.
    if (!Application::IsUiThread()) {
        QMetaObject::invokeMethod(this, [this, text] { SetStatusText(text); }, Qt::QueuedConnection);
        return;
    }
    statusText_ = text;
    // Kept so that ReloadLanguageTexts can show the text again in a new language even when the old
    // file is gone.
    statusStringId_ = m_language.FindStringTableId(text, 203, 353);
    statusLine_->setText(QString::fromStdString(text));
}

std::string CCorvalinderDlg::StatusText() const { return statusText_; }

const Bitmap& CCorvalinderDlg::SkinPicture(const std::string& name) {
    auto it = skinPictures_.find(name);
    // The first load's result for each name is kept, so later paints reuse it instead of reading
    // the file again.
    if (it == skinPictures_.end()) it = skinPictures_.emplace(name, LoadSkinPicture(SkinFolder() + name)).first;
    return it->second;
}

// Everything is drawn into an off-screen copy and blitted once. With inset i and caption height c,
// the band spans i + c to i + c + 74, the status panel the last 58 pixels above the bottom inset.
// The HOME picture fills the 260-pixel-wide strip between band and panel, drawn only on tab 0.
bool CCorvalinderDlg::OnPaint(DeviceContext& dc) {
    if (isMinimized()) return false;
    CRealMemDC memory(&dc, width(), height());
    DrawFrame(&memory);
    const int inset = m_nFrameInset;
    const int bandTop = inset + m_nCaptionHeight;
    const int bandBottom = bandTop + kBandHeight;
    const int statusTop = height() - inset - kStatusPanelHeight;
    const auto draw = [&](const std::string& name, const Rect& to) {
        const Bitmap& picture = SkinPicture(name);
        if (picture.IsEmpty() || to.IsEmpty()) return;
        AlphaBlend(memory, to.left, to.top, to.Width(), to.Height(), picture, 0, 0, picture.Width(), picture.Height());
    };
    if (m_nCurrentTab == 0) draw("signconect_normal.jpg", {inset, bandBottom, inset + kPanelWidth, statusTop});
    memory.FillRect({inset, bandTop, width() - inset, bandBottom}, Brush::SolidColor(kBandColour));
    draw("statuspanel.png", {inset, statusTop, width() - inset, height() - inset});
    dc.BitBlt(0, 0, width(), height(), memory, 0, 0);
    return true;
}

// The record is unpacked before IdentifyModule and the page load, since both read m_Config.
void CCorvalinderDlg::ApplyConfigToPages() {
    // The record first: the module is identified from the image's values.
    UnpackSystemConfigureParam(m_ConfigImage.data(), &m_Config);
    IdentifyModule();
    RefreshPreservedBytes();
    LoadPagesFromRecord();
    // The pages show what the card holds now: nothing on them is unsent.
    m_nUnsentChanges = 0;
}

void CCorvalinderDlg::LoadPagesFromRecord() {
    if (pages_) pages_->LoadFromConfig();
}

// A close while an operation or file job runs is remembered instead. The idle pass calls this
// again once it has ended, and std::exchange then reads and clears that flag in one step.
void CCorvalinderDlg::reject() {
    // One question at a time: a second close while it is open changes nothing.
    if (closeQuestionOpen_) return;
    // A running operation ends first, where its result can be seen: the window stays, and the
    // idle pass closes again once it has ended.
    if (m_bBusy != 0 || FileJobRunning()) {
        closeAfterOperation_ = true;
        SetStatusText(kCloseWaitsForOperation);
        return;
    }
    const bool afterOperation = std::exchange(closeAfterOperation_, false);
    if (!MayClose(afterOperation)) return;
    // The card's communication stops only once closing is certain.
    m_wndCardControl.StopCom();
    CCustomDlg::reject();
}

bool CCorvalinderDlg::MayClose(bool afterOperation) {
    // A change held back by a card operation that has ended is unsent too: sent after the
    // window had gone, its failure would be seen by no one.
    const auto held = [this] { return m_nHeldSendToLed != 0 || m_bSendPending != 0 || m_bBaseWritePending != 0; };
    // With nothing unsent and no waited-for operation, the window closes without a question.
    const bool unsent = m_nUnsentChanges != 0 || held();
    if (!unsent && !afterOperation) return true;
    // The result of the operation the close waited for stands above the question.
    const std::string result = afterOperation ? StatusText() + "\n\n" : std::string();
    int answer = IDCANCEL;
    {
        // Nothing starts while the question is open (the idle pass waits).
        const QScopedValueRollback open(closeQuestionOpen_, true);
        // Unsent changes allow Cancel; a plain close after an operation offers only Yes and No.
        answer = unsent ? MessageBox(this, result + kUnsentChangesQuestion, "", MB_YESNOCANCEL | MB_ICONQUESTION)
                        : MessageBox(this, result + kCloseAfterOperationQuestion, "", MB_YESNO | MB_ICONQUESTION);
    }
    switch (answer) {
        case IDYES:
            if (!unsent) return true;
            SendHeldChanges();
            // A Yes sends the held changes first and then anything the pages still hold, for both
            // the basic and advanced pages. The window closes only when both sends left nothing
            // behind.
            if (m_nUnsentChanges != 0 && pages_) pages_->SendToCard(kUnsentBasicPage | kUnsentAdvancedPages);
            // A send that failed says why in the status line; the changes stay.
            return m_nUnsentChanges == 0 && !held();
        case IDNO:
            if (!unsent) return false;
            // Nothing the user declined reaches the card once the window has gone.
            m_nUnsentChanges = 0;
            m_nHeldSendToLed = 0;
            m_bSendPending = 0;
            m_bBaseWritePending = 0;
            return true;
        default: return false;
    }
}

// Sets the stop flag and wakes a sleeping worker, then pumps this thread's messages every 10 ms
// while waiting. A worker that waits for something only this thread can serve can then finish
// instead of blocking shutdown.
void CCorvalinderDlg::StopWorker() {
    if (!m_pWorkerThread) return;
    m_bStopWorker = 1;
    workerWake_.Set();
    // A worker that waits for the card may need this thread's messages to finish.
    while (!m_pWorkerThread->WaitFor(std::chrono::milliseconds(10))) Application::ProcessMessages();
    m_pWorkerThread.reset();
}

// The worker is stopped first, so it touches nothing while the selectors, buttons, pages and
// sample window are deleted. The settings are saved after that, and the card control is destroyed
// last.
void CCorvalinderDlg::DestroyWindow() {
    if (destroyed_) return;
    destroyed_ = true;
    StopWorker();
    CloseSelectors();
    for (auto& [id, button] : skinButtons_) delete button;
    skinButtons_.clear();
    delete basicPage_;
    basicPage_ = nullptr;
    delete advancedPage_;
    advancedPage_ = nullptr;
    pages_.reset();
    sampleWindow_.reset();
    SaveSettings();
    m_wndCardControl.Destroy();
}

}  // namespace configtool
