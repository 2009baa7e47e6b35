// The basic page: its template, loading and storing the record, the enable rules and the
// size fix-ups.
#include "configtool/pages/basic_setting.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "configtool/controls/bit_slider.h"
#include "configtool/controls/bitmap_strip.h"
#include "configtool/controls/sx_group_box.h"
#include "configtool/core/firmware_numbers.h"
#include "configtool/core/main_dialog_state.h"
#include "configtool/core/tool_text.h"
#include "configtool/pages/advanced_pages.h"
#include "configtool/pages/dialog_template.h"
#include "configtool/pages/edit_committer.h"
#include "configtool/pages/language_widget_view.h"
#include "configtool/pages/page_look.h"
#include "configtool/pages/play_wnd.h"
#include "configtool/pages/spin_button.h"
#include "platform/gdi/device_context.h"
#include "platform/ui/control_id.h"
#include "platform/ui/dialog_hook.h"
#include "platform/ui/dialog_units.h"

using namespace platform;

namespace configtool {

namespace {

// Template 139: 526 x 264 dialog units. The group boxes, spins and sliders are made apart
// (below) because they are the tool's own controls.
constexpr TemplateControl kBasicControls[] = {
    {1020, ControlKind::Static, "Width:", 14, 19, 62, 10},
    {1021, ControlKind::Edit, "", 80, 17, 56, 13},
    {1022, ControlKind::Static, "Height:", 14, 35, 62, 10},
    {1023, ControlKind::Edit, "", 80, 33, 56, 13},
    {1024, ControlKind::Static, "X:", 14, 69, 62, 10},
    {1025, ControlKind::Edit, "", 80, 67, 56, 13},
    {1026, ControlKind::Static, "Y:", 14, 85, 62, 10},
    {1027, ControlKind::Edit, "", 80, 83, 56, 13},
    {1028, ControlKind::Static, "Sampling width:", 14, 101, 62, 10},
    {1029, ControlKind::Edit, "", 80, 99, 56, 13},
    {1030, ControlKind::Static, "Sampling height:", 14, 117, 62, 10},
    {1031, ControlKind::Edit, "", 80, 115, 56, 13},
    {1076, ControlKind::CheckBox, "Black Screen", 14, 148, 74, 12},
    {1077, ControlKind::CheckBox, "Locked", 92, 148, 74, 12},
    {1078, ControlKind::CheckBox, "Virtual Pixel", 14, 162, 74, 12},
    {1048, ControlKind::PushButton, "Connect Device", 12, 180, 78, 16},
    {1049, ControlKind::PushButton, "Read From LED", 94, 180, 78, 16},
    {1050, ControlKind::PushButton, "Send To LED", 12, 200, 78, 16},
    {1051, ControlKind::PushButton, "Save To FLASH", 94, 200, 78, 16},
    {1084, ControlKind::PushButton, "Hardware reset", 12, 220, 78, 16},
    {1085, ControlKind::PushButton, "Save To Scanningboard", 94, 220, 78, 16},
    {1080, ControlKind::RadioButton, "Warm", 188, 18, 38, 12, false, true},
    {1081, ControlKind::RadioButton, "Normal", 228, 18, 40, 12},
    {1082, ControlKind::RadioButton, "Cool", 270, 18, 34, 12},
    {1083, ControlKind::RadioButton, "User", 306, 18, 40, 12},
    {1038, ControlKind::Static, "Red:", 188, 43, 28, 10},
    {1044, ControlKind::Edit, "", 320, 41, 20, 13},
    {1039, ControlKind::Static, "Green:", 188, 65, 28, 10},
    {1045, ControlKind::Edit, "", 320, 63, 20, 13},
    {1040, ControlKind::Static, "Blue:", 188, 87, 28, 10},
    {1046, ControlKind::Edit, "", 320, 85, 20, 13},
    {1047, ControlKind::CheckBox, "Synchronize", 188, 108, 80, 12},
    {1063, ControlKind::RadioButton, "Auto", 366, 18, 50, 12, false, true},
    {1064, ControlKind::RadioButton, "Manual", 420, 18, 50, 12},
    {1058, ControlKind::Static, "Minimum value:", 366, 39, 58, 10},
    {1052, ControlKind::Edit, "", 426, 37, 36, 13},
    {1059, ControlKind::Static, "(CD/m2)", 474, 39, 40, 10},
    {1060, ControlKind::Static, "Maximum value:", 366, 56, 58, 10},
    {1054, ControlKind::Edit, "", 426, 54, 36, 13},
    {1061, ControlKind::Static, "(CD/m2)", 474, 56, 40, 10},
    {1065, ControlKind::Static, "Manual value:", 366, 73, 58, 10},
    {1056, ControlKind::Edit, "", 426, 71, 36, 13},
    {1062, ControlKind::Static, "(CD/m2)", 474, 73, 40, 10},
    {1068, ControlKind::Static, "Empty level:", 366, 90, 58, 10},
    {1066, ControlKind::Edit, "", 426, 88, 36, 13},
    {1071, ControlKind::Static, "Full level:", 366, 107, 58, 10},
    {1069, ControlKind::Edit, "", 426, 105, 36, 13},
    {1079, ControlKind::PushButton, "Set Manual", 366, 128, 74, 16},
};
// The basic page's template. Its size, 526 by 264 dialog units, is also what
// `CreateTemplateControls` positions the rows by.
constexpr DialogTemplate kBasicTemplate{CDlgBasicSetting::kTemplateId, 526, 264, kBasicControls};

// A group box made by hand, not from the template. It is placed in dialog units like the template
// rows.
struct GroupBoxSpec {
    int id;
    const char* caption;
    int x, y, width, height;
};
// Captions are the fallbacks that `ApplyGroupBoxCaptions` shows when the language file has no text
// for the id.
constexpr GroupBoxSpec kGroupBoxes[] = {
    {1016, "LED Sign Size", 6, 4, 168, 48},      {1017, "Display Area", 6, 56, 168, 76},
    {1018, "Card Operation", 6, 136, 170, 106},  {1075, "White Balance", 180, 4, 172, 122},
    {1019, "Environment Brightness", 358, 4, 164, 148},
};

// The up-down controls and their edits.
struct SpinSpec {
    int id;
    int buddy;
};
// Each spin is placed against its buddy edit. Every buddy id must exist in `kBasicControls`, or
// `CreateControls` reads a null edit.
constexpr SpinSpec kSpins[] = {
    {1032, 1021}, {1033, 1023}, {1034, 1025}, {1035, 1027}, {1036, 1029}, {1037, 1031}, {1072, 1044},
    {1073, 1045}, {1074, 1046}, {1053, 1052}, {1055, 1054}, {1057, 1056}, {1067, 1066}, {1070, 1069},
};
constexpr int kSpinWidth = 12;

// The three arrays are indexed by colour channel: 0 red, 1 green, 2 blue.
constexpr int kColorSpins[] = {1072, 1073, 1074};
constexpr int kColorStatics[] = {1038, 1039, 1040};
// Indexed by preset, in the order of the four radio buttons. `kPresetColors` has rows only for the
// first three, since User keeps the typed colours.
constexpr int kPresetButtons[] = {1080, 1081, 1082, 1083};
constexpr std::array<int, 3> kPresetColors[] = {{255, 225, 188}, {255, 235, 220}, {255, 240, 255}};
// When the record's order number equals this string, `WhiteBalanceRestricted` returns false
// whatever the firmware numbers.
constexpr char kUnrestrictedOrder[] = "RT1610-033";

// Look of the page.
constexpr COLORREF kFaceColour = 0xFCDBAE;
constexpr COLORREF kTextColour = 0xFF0000;
constexpr int kSliderWidth = 150;
constexpr int kSliderHeight = 28;
// The thumb's frames are as high as the slider (the knob 20 pixels high in the middle), so
// that the thumb window covers the whole column the channel leaves out.
constexpr int kThumbWidth = 27;
// The thumb frame spans the full slider height. With the 4-pixel margins below, the knob is 28 - 8
// = 20 pixels high.
constexpr int kThumbHeight = kSliderHeight;
constexpr int kKnobMargin = 4;

// The channel of a slider: a groove across the middle in the fill colour on the face colour.
Bitmap ChannelPicture(COLORREF fill) {
    // A 24-bit picture the size of the slider. It is face colour all over, with a grey groove at
    // rows 10..17 and the fill colour one pixel inside it.
    Bitmap picture(kSliderWidth, kSliderHeight, 24);
    DeviceContext dc(picture);
    dc.FillRect({0, 0, kSliderWidth, kSliderHeight}, Brush::SolidColor(kFaceColour));
    dc.FillRect({2, 10, kSliderWidth - 2, 18}, Brush::SolidColor(0x7F7F7F));
    dc.FillRect({3, 11, kSliderWidth - 3, 17}, Brush::SolidColor(fill));
    return picture;
}

// The thumb: three frames side by side (normal, mouse over, pressed).
Bitmap ThumbPicture() {
    // The three frames sit side by side, each `kThumbWidth` wide. Frame n starts at x = 27 * n.
    Bitmap picture(kThumbWidth * 3, kThumbHeight, 24);
    DeviceContext dc(picture);
    const COLORREF faces[] = {0xF0F0F0, 0xFFFFFF, 0xD0D0D0};
    for (int frame = 0; frame < 3; ++frame) {
        const int left = frame * kThumbWidth;
        const int top = kKnobMargin;
        const int bottom = kThumbHeight - kKnobMargin;
        dc.FillRect({left, 0, left + kThumbWidth, kThumbHeight}, Brush::SolidColor(kFaceColour));
        dc.FillRect({left, top, left + kThumbWidth, bottom}, Brush::SolidColor(0x404040));
        dc.FillRect({left + 1, top + 1, left + kThumbWidth - 1, bottom - 1}, Brush::SolidColor(faces[frame]));
        // A narrow mark in the text colour, three pixels wide at x 12..14 of each frame, inset 4
        // pixels from the knob's top and bottom.
        dc.FillRect({left + 12, top + 4, left + 15, bottom - 4}, Brush::SolidColor(kTextColour));
    }
    return picture;
}

// v (a byte of the record, 0-255) on the scale 0..maximum.
int ScaledFromByte(int stored, int maximum) {
    // Rounds (stored + 1) * maximum / 256 to the nearest integer. With maximum 1000, byte 255
    // gives 1000 and byte 0 gives 4, so the lowest byte never shows as 0.
    const int value = static_cast<int>((stored + 1) * static_cast<double>(maximum) / 256 + 0.5);
    return std::min(value, maximum);
}

// A value on the scale 0..maximum as the record's byte.
uint8_t ByteFromScaled(int value, int maximum) {
    // The inverse of `ScaledFromByte`: round value * 256 / maximum, then subtract 1. With maximum
    // 1000, 4 gives t = 1, byte 0; 1000 gives t = 256, byte 255; 0 stays 0. The maximum must not
    // be 0, and `SaveToConfig` checks this before calling.
    const int t = static_cast<int>(value * 256.0 / maximum + 0.5);
    return static_cast<uint8_t>(t == 0 ? 0 : std::min(t - 1, 255));
}

}  // namespace

// The steps run in order. Controls are created, then their signals connected, then texts applied.
// Values are shown and the enable rules set only after all controls exist, because each step finds
// controls by id.
CDlgBasicSetting::CDlgBasicSetting(MainDialogState& dlg, const FirmwareNumbers* firmware, QWidget* parent)
    : QWidget(parent), dlg_(dlg), firmware_(firmware), transactions_(dlg, *this, CardTransactions::Kind::BasicTwin) {
    SetTemplateFont(this);
    CreateControls();
    ConnectControls();
    ApplyLanguageToDialog(dlg_.m_language, this, kTemplateId);
    ApplyGroupBoxCaptions();
    UpdateData(false);
    ApplyEnableRules();
    UpdateConnectButton();
    // Set only at the end, once every control holds its first values.
    m_bInitialised = true;
}

CDlgBasicSetting::~CDlgBasicSetting() = default;

// Builds the whole control tree: palette, group boxes, template controls, digit-only edits, spins,
// colour sliders with their pictures, and spin ranges.
void CDlgBasicSetting::CreateControls() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(kFaceColour));
    palette.setColor(QPalette::Button, ToQColor(kFaceColour));  // push buttons on the page's face
    SetEnabledTextColour(palette, QPalette::WindowText, kTextColour);
    SetEnabledTextColour(palette, QPalette::ButtonText, kTextColour);
    setPalette(palette);

    // The group boxes first, so that every other control stands above them.
    LogFont captionFont;
    captionFont.height = 90;  // tenths of a point
    captionFont.weight = 700;
    captionFont.faceName = "Arial";
    // Each box is placed from its dialog units and given the caption colour and the bold caption
    // font.
    for (const GroupBoxSpec& spec : kGroupBoxes) {
        auto* box = new CSxGroupBox(this);
        SetControlId(box, spec.id);
        box->setGeometry(DialogUnitsToPixels(*this, QRect(spec.x, spec.y, spec.width, spec.height)));
        box->PreSubclassWindow(spec.caption);
        box->m_crCaption = kTextColour;
        box->SetCaptionFont(&captionFont);
    }
    CreateTemplateControls(this, kBasicTemplate);

    // Every edit on the page takes only digits, at most six of them. This is enough for the
    // largest bound, 65536.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setValidator(digits);
        edit->setMaxLength(6);
    }
    for (const SpinSpec& spec : kSpins) {
        QLineEdit* buddy = Edit(spec.buddy);
        auto* spin = new SpinButton(this);
        SetControlId(spin, spec.id);
        spin->SetBuddy(buddy);
        // The spin sits flush against the right edge of its edit, `kSpinWidth` pixels wide and as
        // high as the edit.
        spin->setGeometry(buddy->x() + buddy->width(), buddy->y(), kSpinWidth, buddy->height());
    }

    // The page owns the channel and thumb pictures. The sliders keep only raw pointers to them.
    channelFilled_[0] = std::make_unique<CBitmapStrip>(0, 0, ChannelPicture(0x0000FF));
    channelFilled_[1] = std::make_unique<CBitmapStrip>(0, 0, ChannelPicture(0x00C000));
    channelFilled_[2] = std::make_unique<CBitmapStrip>(0, 0, ChannelPicture(0xFF0000));
    channelEmpty_ = std::make_unique<CBitmapStrip>(0, 0, ChannelPicture(0xE0E0E0));
    thumb_ = std::make_unique<CBitmapStrip>(kThumbWidth, kThumbHeight, ThumbPicture());
    for (int channel = 0; channel < 3; ++channel) {
        auto* slider = new CBitSlider(Qt::Horizontal, this);
        SetControlId(slider, kColorSliders[channel]);
        const QRect edit = Edit(kColorEdits[channel])->geometry();
        // Each slider is centred vertically on its colour edit and ends 4 pixels left of the edit.
        slider->setGeometry(edit.left() - kSliderWidth - 4, edit.center().y() - kSliderHeight / 2, kSliderWidth,
                            kSliderHeight);
        slider->setRange(0, 255);
        slider->setPageStep(5);
        slider->setSingleStep(1);
        // Sliders start at 255 until `UpdateData(false)` shows the members.
        slider->setValue(255);
        slider->m_pChannelFilled = channelFilled_[channel].get();
        slider->m_pChannelEmpty = channelEmpty_.get();
        slider->m_nThumbOffset = 0;
        slider->SetThumbBitmap(thumb_.get());
        slider->SetCursor(CursorShape::Hand);
        sliders_[channel] = slider;
    }

    // Spin ranges as the edits clamp.
    const auto range = [this](int id, int low, int high) {
        if (auto* spin = dynamic_cast<SpinButton*>(FindControl(this, id))) spin->SetRange(low, high);
    };
    // The spin limits match the clamping in `UpdateData`, so spinning and typing give the same
    // ranges.
    range(1032, 1, m_nMaxWidth);
    range(1033, 1, m_nMaxHeight);
    range(1034, 0, m_nMaxX);
    range(1035, 0, m_nMaxY);
    range(1036, 1, 65536);
    range(1037, 1, 65536);
    for (int id : kColorSpins) range(id, 0, 255);
    range(1067, 0, 4095);
    range(1070, 0, 4095);
    // This uses the maximum brightness in the record at build time. `UpdateData(false)` resets
    // these three ranges whenever the values are shown.
    for (int id : {1053, 1055, 1057}) range(id, 0, dlg_.m_Config.param.MaxBrightnessValue);
}

void CDlgBasicSetting::ConnectControls() {
    // The sizes start at 1, every other number at 0.
    const auto onText = [this](int id, auto handler) {
        // Sign width, sign height and the two sampling sizes get 1. X, Y, the levels and
        // brightness values get 0. The second argument of `OnEditCommit` takes this value.
        const bool size = id == 1021 || id == 1023 || id == 1029 || id == 1031;
        // The handler is a member-function pointer, called with the edit's id so that one handler
        // serves several edits.
        OnEditCommit(Edit(id), size ? 1 : 0, [this, id, handler] { (this->*handler)(id); });
    };
    for (int id : {1021, 1023, 1025, 1027}) onText(id, &CDlgBasicSetting::OnSizeEdit);
    for (int id : {1029, 1031, 1066, 1069}) onText(id, &CDlgBasicSetting::OnSamplingOrLevelEdit);
    for (int id : {1052, 1054, 1056}) onText(id, &CDlgBasicSetting::OnBrightnessValueEdit);
    // The colour edit and its slider each have their own handler for the same channel.
    for (int channel = 0; channel < 3; ++channel) {
        OnEditCommit(Edit(kColorEdits[channel]), 0, [this, channel] { OnColorEdit(channel); });
        connect(sliders_[channel], &QSlider::valueChanged, this, [this, channel] { OnColorSlider(channel); });
    }
    // Ids that are not buttons, or are missing, get no connection.
    const auto onClick = [this](int id, auto handler) {
        if (auto* button = qobject_cast<QAbstractButton*>(FindControl(this, id)))
            connect(button, &QAbstractButton::clicked, this, [handler] { handler(); });
    };
    onClick(1047, [this] { OnSync(); });
    for (int preset = 0; preset < 4; ++preset)
        onClick(kPresetButtons[preset], [this, preset] {
            // A radio button also emits `clicked` for its own click. The check test makes sure
            // only the button that ends up checked picks its preset.
            if (IsChecked(kPresetButtons[preset])) OnPreset(preset);
        });
    onClick(1063, [this] { OnBrightnessMode(); });
    onClick(1064, [this] { OnBrightnessMode(); });
    onClick(1076, [this] { OnBlackScreen(); });
    onClick(1077, [this] { OnLocked(); });
    onClick(1078, [this] { OnVirtualPixel(); });
    onClick(1048, [this] { OnConnectDevice(); });
    onClick(1049, [this] { OnReadFromLed(); });
    onClick(1050, [this] { OnSendToLed(); });
    onClick(1051, [this] { OnSaveToFlash(); });
    onClick(1084, [this] { OnHardwareReset(); });
    onClick(1085, [this] { OnSaveToScanningBoard(); });
    onClick(1079, [this] { OnSetManual(); });
}

// Returns nullptr when the id is not a line edit.
QLineEdit* CDlgBasicSetting::Edit(int id) const { return ControlAs<QLineEdit>(this, id); }

void CDlgBasicSetting::SetChecked(int id, bool on) {
    // (A radio button of a group is unchecked by checking another one.)
    if (auto* button = qobject_cast<QAbstractButton*>(FindControl(this, id))) button->setChecked(on);
}

// A missing control or a non-button reads as unchecked.
bool CDlgBasicSetting::IsChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(this, id));
    return button && button->isChecked();
}

void CDlgBasicSetting::EnableControls(std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (QWidget* control = FindControl(this, id)) control->setEnabled(on);
}

void CDlgBasicSetting::SetPlayWnd(CPlayWnd* frame) { frame_ = frame; }

// When an advanced container is attached, its ScanningParams page decides the mode. Otherwise the
// record's value is used.
int CDlgBasicSetting::ScanningPixelMode() const {
    return advanced_ ? advanced_->ScanningPixelMode() : dlg_.m_Config.param.ScanningPixelMode;
}

// True: reads every edit and box into the members. False: shows the members in the controls
// without firing their change handlers.
void CDlgBasicSetting::UpdateData(bool saveAndValidate) {
    struct Field {
        int id;
        int* member;
        int low, high;
    };
    // The brightness edits are limited by the record's current maximum, so a changed maximum takes
    // effect at the next call.
    const int maximum = dlg_.m_Config.param.MaxBrightnessValue;
    const Field fields[] = {
        {1021, &m_nSignWidth, 1, m_nMaxWidth},   {1023, &m_nSignHeight, 1, m_nMaxHeight},
        {1025, &m_nDisplayX, 0, m_nMaxX},        {1027, &m_nDisplayY, 0, m_nMaxY},
        {1029, &m_nSamplingWidth, 1, 65536},     {1031, &m_nSamplingHeight, 1, 65536},
        {1044, &m_nColor[0], 0, 255},            {1045, &m_nColor[1], 0, 255},
        {1046, &m_nColor[2], 0, 255},            {1052, &m_nMinValue, 0, maximum},
        {1054, &m_nMaxValue, 0, maximum},        {1056, &m_nManualValue, 0, maximum},
        {1066, &m_nEmptyLevel, 0, 4095},         {1069, &m_nFullLevel, 0, 4095},
    };
    if (saveAndValidate) {
        // The upper bound is raised to the lower one when smaller. For example, a maximum
        // brightness of 0 clamps the brightness fields to 0, and an `m_nMaxWidth` of 0 clamps
        // width to 1.
        for (const Field& field : fields)
            *field.member = std::clamp(DecimalValue(Edit(field.id)->text().toStdString()), field.low,
                                       std::max(field.low, field.high));
        m_bBlackScreen = IsChecked(1076);
        m_bLocked = IsChecked(1077);
        m_bVirtualPixel = IsChecked(1078);
        m_bSync = IsChecked(1047);
        return;
    }
    // Values are written without emitting change signals, so showing a value does not trigger a
    // send.
    for (const Field& field : fields) SetDlgItemIntQuietly(Edit(field.id), *field.member);
    // The sliders are blocked as well, so setting their value does not call `OnColorSlider` and
    // write the edits again.
    for (int channel = 0; channel < 3; ++channel) {
        const QSignalBlocker block(sliders_[channel]);
        sliders_[channel]->setValue(m_nColor[channel]);
    }
    SetChecked(1076, m_bBlackScreen);
    SetChecked(1077, m_bLocked);
    SetChecked(1078, m_bVirtualPixel);
    SetChecked(1047, m_bSync);
    // Kept in step with the maximum used for clamping above.
    for (int id : {1053, 1055, 1057})
        if (auto* spin = dynamic_cast<SpinButton*>(FindControl(this, id))) spin->SetRange(0, maximum);
}

// Copies the record into the members: sizes in pixels, colours, switches, blue limits, levels and
// brightness. It then refreshes enable rules, the display-area frame and the controls, in that
// order.
void CDlgBasicSetting::LoadFromConfig() {
    const auto& p = dlg_.m_Config.param;
    m_nSignHeight = p.SignHeight;
    m_nDisplayY = p.SamplingPosY;
    // In no-gray mode width and X are stored in units of `kNoGrayUnit`. Otherwise width is stored
    // shifted right by `DisplayPositionMultiple` (at most 3). For example, 3000 with multiple 1
    // shows as 6000.
    if (p.KVTGrayeMode == kNoGrayMode) {
        m_nSignWidth = p.SignWidth * kNoGrayUnit;
        m_nDisplayX = p.SamplingPosX * kNoGrayUnit;
    } else {
        m_nSignWidth = p.SignWidth << std::min<int>(p.DisplayPositionMultiple, 3);
        m_nDisplayX = p.SamplingPosX;
    }
    // The fix-up for virtual pixels starts from the card's sampling size.
    m_nSamplingWidth = static_cast<int>(p.SamplingWidth);
    m_nSamplingHeight = static_cast<int>(p.SamplingHeight);
    m_nColor = {p.BrightnessRed, p.BrightnessGreen, p.BrightnessBlue};
    m_bBlackScreen = p.BlackScreen;
    m_bLocked = p.Locked;
    m_bVirtualPixel = p.VirtualPixel;
    // Whatever the card's colour temperature, the page shows User after a load.
    m_nPreset = kUser;
    m_nPreviousPreset = kUser;
    m_bPresetPicked = false;

    // Each limit is the set's maximum minus its factory red and green, not below 0. For example,
    // 1000 - 300 - 400 gives 300.
    const auto limit = [](int maximum, int red, int green) { return std::max(0, maximum - red - green); };
    m_nBlueLimits = {limit(p.MaxBrightnessValue, p.MaxFactoryBrightnessRed, p.MaxFactoryBrightnessGreen),
                     limit(p.MaxBrightness31Value, p.MaxFactoryBrightness31Red, p.MaxFactoryBrightness31Green),
                     limit(p.MaxBrightness0Value, p.MaxFactoryBrightness0Red, p.MaxFactoryBrightness0Green),
                     limit(p.MaxBrightness32Value, p.MaxFactoryBrightness32Red, p.MaxFactoryBrightness32Green)};

    m_nEmptyLevel = p.AutoBrightnessEmptyValue;
    m_nFullLevel = p.AutoBrightnessFullValue;
    TakeBrightnessFromConfig();

    ApplyEnableRules();
    MoveDisplayAreaFrame();
    UpdateData(false);
}

// The mode comes straight from the record. The three values are turned from record bytes into the
// 0..maximum scale.
void CDlgBasicSetting::TakeBrightnessFromConfig() {
    const auto& p = dlg_.m_Config.param;
    m_nBrightnessMode = p.BrightnessManual;
    const int maximum = p.MaxBrightnessValue;
    m_nMinValue = ScaledFromByte(p.AutoBrightnessMinValue, maximum);
    m_nMaxValue = ScaledFromByte(p.AutoBrightnessMaxValue, maximum);
    m_nManualValue = ScaledFromByte(p.ManualBrightnessValue, maximum);
}

// Refreshes only the brightness part of the page from the record, leaving sizes and colours as
// they are.
void CDlgBasicSetting::ReloadBrightness() {
    TakeBrightnessFromConfig();
    ApplyEnableRules();
    ShowBrightnessValues();
}

// Reads the controls, checks and clamps the brightness values, then writes every record field the
// page owns. It returns false, with the record untouched, when the maximum brightness is 0.
bool CDlgBasicSetting::SaveToConfig() {
    UpdateData(true);
    auto& p = dlg_.m_Config.param;
    const int maximum = p.MaxBrightnessValue;
    if (maximum == 0) {
        MessageBox(this, dlg_.m_language.GetStringTableText(357), "", MB_OK);
        return false;
    }
    // Each value is cut to the maximum, then the minimum to the maximum value. For example, min
    // 800, max 500 gives min 500. The corrected values are shown again.
    m_nMinValue = std::min(m_nMinValue, maximum);
    m_nMaxValue = std::min(m_nMaxValue, maximum);
    m_nManualValue = std::min(m_nManualValue, maximum);
    m_nMinValue = std::min(m_nMinValue, m_nMaxValue);
    ShowBrightnessValues();

    p.SignHeight = static_cast<uint16_t>(m_nSignHeight);
    p.SamplingPosY = static_cast<uint16_t>(m_nDisplayY);
    // The multiple is the smallest of 0..3 whose shifted range holds the width. 4096 gives 0, 6000
    // gives 1, 16385 gives 3.
    const int multiple = m_nSignWidth <= 4096 ? 0 : m_nSignWidth <= 8192 ? 1 : m_nSignWidth <= 16384 ? 2 : 3;
    p.DisplayPositionMultiple = static_cast<uint8_t>(multiple);
    if (advanced_) advanced_->SetDisplayPositionMultiple(multiple);
    // `StoreWidthAndX` reads `DisplayPositionMultiple` from the record, so it must run after the
    // multiple is set just above. 6000 with multiple 1 is stored as 3000.
    StoreWidthAndX();
    // The sampling size is stored as typed (the field holds 1..65536); the virtual-pixel
    // fix-up of a send starts from it.
    p.SamplingWidth = static_cast<uint32_t>(std::clamp(m_nSamplingWidth, 1, 65536));
    p.SamplingHeight = static_cast<uint32_t>(std::clamp(m_nSamplingHeight, 1, 65536));

    // The User shown after a load is no choice of the user's: the card keeps its temperature.
    if (m_bPresetPicked) p.BrightColorTemperature = static_cast<uint8_t>(m_nPreset);
    // A Warm, Normal or Cool preset replaces the typed colours with its table row before they are
    // stored, and the page shows the new values.
    if (m_nPreset >= kWarm && m_nPreset < kUser) {
        m_nColor = kPresetColors[m_nPreset];
        ShowColors();
    }
    p.BrightnessRed = static_cast<uint8_t>(m_nColor[0]);
    p.BrightnessGreen = static_cast<uint8_t>(m_nColor[1]);
    p.BrightnessBlue = static_cast<uint8_t>(m_nColor[2]);
    p.BlackScreen = static_cast<uint8_t>(m_bBlackScreen);
    p.Locked = static_cast<uint8_t>(m_bLocked);
    p.VirtualPixel = static_cast<uint8_t>(m_bVirtualPixel);
    p.BrightnessManual = static_cast<uint8_t>(m_nBrightnessMode);
    // `maximum` is non-zero here (checked above), so `ByteFromScaled` never divides by 0.
    p.AutoBrightnessMinValue = ByteFromScaled(m_nMinValue, maximum);
    p.AutoBrightnessMaxValue = ByteFromScaled(m_nMaxValue, maximum);
    p.ManualBrightnessValue = ByteFromScaled(m_nManualValue, maximum);
    return true;
}

// Writes the three colour edits and slider positions without firing their handlers.
void CDlgBasicSetting::ShowColors() {
    for (int channel = 0; channel < 3; ++channel) {
        SetDlgItemIntQuietly(Edit(kColorEdits[channel]), m_nColor[channel]);
        const QSignalBlocker block(sliders_[channel]);
        sliders_[channel]->setValue(m_nColor[channel]);
    }
}

void CDlgBasicSetting::ShowBrightnessValues() {
    SetDlgItemIntQuietly(Edit(1052), m_nMinValue);
    SetDlgItemIntQuietly(Edit(1054), m_nMaxValue);
    SetDlgItemIntQuietly(Edit(1056), m_nManualValue);
}

bool CDlgBasicSetting::WhiteBalanceRestricted() const {
    const auto& order = dlg_.m_Config.param.OrderNumber;
    // The order number is read only up to its array size, so it does not need a terminating zero.
    if (std::string(order, strnlen(order, sizeof order)) == kUnrestrictedOrder) return false;
    // Without firmware numbers all fields are 0. This takes the first branch and counts as
    // restricted, since pro 0 < 48.
    const FirmwareNumbers numbers = firmware_ ? *firmware_ : FirmwareNumbers{};
    // With mcu 0 only pro is checked. Otherwise pld below 15 or mcu below 13 makes it restricted.
    return numbers.mcu == 0 ? numbers.pro < 48 : numbers.pld < 15 || numbers.mcu < 13;
}

// Sets checks and enabled states from the members. Brightness edits follow the mode. When white
// balance is restricted, only User is offered; otherwise the colours are editable only under User.
void CDlgBasicSetting::ApplyEnableRules() {
    // Auto mode enables the min, max and level edits with their spins. Manual mode enables only
    // the manual value and its spin.
    const bool manual = m_nBrightnessMode == 1;
    SetChecked(1064, manual);
    SetChecked(1063, !manual);
    EnableControls({1052, 1053, 1054, 1055, 1066, 1067, 1069, 1070}, !manual);
    EnableControls({1056, 1057}, manual);
    SetChecked(1076, m_bBlackScreen);
    SetChecked(1077, m_bLocked);
    SetChecked(1078, m_bVirtualPixel);

    const auto enableColors = [this](bool on) {
        for (int channel = 0; channel < 3; ++channel)
            EnableControls({kColorStatics[channel], kColorEdits[channel], kColorSpins[channel], kColorSliders[channel]},
                           on);
        EnableControls({1047}, on);
    };
    if (WhiteBalanceRestricted()) {
        EnableControls({1080, 1081, 1082}, false);
        EnableControls({1083}, true);
        SetChecked(1083, true);
        enableColors(true);
        return;
    }
    EnableControls({1080, 1081, 1082, 1083}, true);
    // An out-of-range preset leaves the radio buttons and colour controls as they were.
    if (m_nPreset < kWarm || m_nPreset > kUser) return;
    SetChecked(kPresetButtons[m_nPreset], true);
    enableColors(m_nPreset == kUser);
}

void CDlgBasicSetting::ApplyGroupBoxCaptions() {
    for (const GroupBoxSpec& spec : kGroupBoxes) {
        auto* box = dynamic_cast<CSxGroupBox*>(FindControl(this, spec.id));
        if (!box) continue;
        std::string caption = dlg_.m_language.GetDialogItemText(kTemplateId, spec.id);
        // A box whose id has no language text keeps its built-in caption.
        box->SetWindowText(caption.empty() ? spec.caption : caption);
    }
}

void CDlgBasicSetting::UpdateConnectButton() {
    ShowConnectState(qobject_cast<QPushButton*>(FindControl(this, 1048)), dlg_, m_nShownConnectState);
}

// Virtual pixel on with mode 1 or 3 turns each sampling size n into 2n + 1. Any other state turns
// it back into (n - 1) / 2. For example, 64 goes to 129 and back to 64, and 1 goes to 0.
void CDlgBasicSetting::AdjustSizeForVirtualPixel() {
    const int mode = ScanningPixelMode();
    if (m_bVirtualPixel && (mode == 1 || mode == 3)) {
        m_nSamplingWidth = 2 * m_nSamplingWidth + 1;
        m_nSamplingHeight = 2 * m_nSamplingHeight + 1;
    } else {
        m_nSamplingWidth = (m_nSamplingWidth - 1) / 2;
        m_nSamplingHeight = (m_nSamplingHeight - 1) / 2;
    }
    // The record takes the new sizes at once, never below 0. The edits are written quietly, so no
    // send follows.
    dlg_.m_Config.param.SamplingWidth = static_cast<uint32_t>(std::max(0, m_nSamplingWidth));
    dlg_.m_Config.param.SamplingHeight = static_cast<uint32_t>(std::max(0, m_nSamplingHeight));
    SetDlgItemIntQuietly(Edit(1029), m_nSamplingWidth);
    SetDlgItemIntQuietly(Edit(1031), m_nSamplingHeight);
    MoveDisplayAreaFrame();
}

void CDlgBasicSetting::AdjustSizeForSampleMode() {
    // The page keeps its pixels: only what the record holds for them depends on the mode.
    StoreWidthAndX();
    MoveDisplayAreaFrame();
}

// Converts the page's pixel width and X into the record's units. The stored width and height are
// kept at least 1.
void CDlgBasicSetting::StoreWidthAndX() {
    auto& p = dlg_.m_Config.param;
    if (p.KVTGrayeMode == kNoGrayMode) {
        p.SignWidth = static_cast<uint16_t>(std::max(1, m_nSignWidth / kNoGrayUnit));
        p.SamplingPosX = static_cast<uint16_t>(m_nDisplayX / kNoGrayUnit);
    } else {
        // The shift uses the multiple already in the record, capped at 3. `SaveToConfig` sets that
        // multiple first.
        p.SignWidth = static_cast<uint16_t>(std::max(1, m_nSignWidth >> std::min<int>(p.DisplayPositionMultiple, 3)));
        p.SamplingPosX = static_cast<uint16_t>(m_nDisplayX);
    }
    p.SignHeight = std::max<uint16_t>(p.SignHeight, 1);
}

void CDlgBasicSetting::MoveDisplayAreaFrame() {
    // The frame is 5 pixels larger than the display area on every side. For example, X 0, Y 0, 128
    // by 64 gives (-5, -5, 138, 74). Without a play window nothing moves.
    if (frame_) frame_->PlaceFrame(QRect(m_nDisplayX - 5, m_nDisplayY - 5, m_nSignWidth + 10, m_nSignHeight + 10));
}

// Loads the basic page first, then the advanced pages, then lets the main dialog identify the
// module from the reloaded record.
void CDlgBasicSetting::ReloadPages() {
    LoadFromConfig();
    if (advanced_) advanced_->LoadFromConfig();
    dlg_.IdentifyModule();
}

// A false return from `SaveToConfig` (maximum brightness 0) stops the send before anything is
// adjusted.
bool CDlgBasicSetting::StorePagesForSend() {
    if (!SaveToConfig()) return false;
    const int mode = ScanningPixelMode();
    // The virtual-pixel size fix-up is applied only while the Virtual Pixel handler runs and the
    // scanning mode is 1 or 3.
    if (m_bInVirtualPixelHandler && (mode == 1 || mode == 3)) AdjustSizeForVirtualPixel();
    return true;
}

// The result of `SaveToConfig` is not used here.
void CDlgBasicSetting::StorePagesAfterFlash() { SaveToConfig(); }

QWidget* CDlgBasicSetting::Button(CardButton button) const {
    switch (button) {
        case CardButton::ReadFromLed: return FindControl(this, 1049);
        case CardButton::SendToLed: return FindControl(this, 1050);
        case CardButton::SaveToFlash: return FindControl(this, 1051);
        case CardButton::HardwareReset: return FindControl(this, 1084);
        case CardButton::SaveToScanningBoard: return FindControl(this, 1085);
        // The basic page has no Send Page button, so none is returned.
        case CardButton::SendPage: return nullptr;
    }
    return nullptr;
}

// Stores the advanced pages and sends the change. A refused send puts back the record as it was
// before, so pages and record agree again.
void CDlgBasicSetting::SendPendingChange() {
    // A full copy of the record, taken before any page writes into it.
    const ConfigRecord before = dlg_.m_Config;
    if (advanced_) advanced_->SaveToConfig();
    if (!transactions_.SendChange().refused) return;
    // Nothing was sent: the pages show the record as it was.
    dlg_.m_Config = before;
    ReloadPages();
}

}  // namespace configtool
