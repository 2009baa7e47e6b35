/*
 * Lays out a fixed-size page of the configuration tool's skinned controls at absolute positions:
 * PNG push buttons and tabs, two skinned scroll bars over a picture static, bitmap sliders mixing
 * a colour, group boxes and a number edit. The constructor draws a DemoSkin whose files exist only
 * while the page is built. The controls and the page's own members keep what they load from it.
 * Controls report through WndProc, which lets OnPngButton keep the tabs' looks and OnScroll move
 * the bars and the visible part of the picture. Each handled message is stored in messages_ and
 * described on the status line together with both scroll positions.
 */
#include "tools/controls_demo/skinned_controls_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <algorithm>

#include "configtool/controls/bit_slider.h"
#include "configtool/controls/bitmap_strip.h"
#include "configtool/controls/number_edit.h"
#include "configtool/controls/picture_ex.h"
#include "configtool/controls/png_button.h"
#include "configtool/controls/skin_scroll_bar.h"
#include "configtool/controls/sx_group_box.h"
#include "platform/ui/control_id.h"
#include "platform/ui/skin_picture.h"
#include "tools/controls_demo/demo_skin.h"

using namespace platform;

namespace {

// The two columns fill the width exactly: 16 + 460 + 16 + 460 + 16 = 968, so kRight = 16 + 460 +
// 16 = 492.
constexpr int kPageWidth = 968, kPageHeight = 574;
constexpr int kLeft = 16, kRight = 492, kColumn = 460;  // the two columns
constexpr int kInset = 16;                              // of a section's controls
// The picture's view and its scroll bars.
constexpr int kViewX = kLeft + kInset, kViewY = 168, kViewWidth = 396, kViewHeight = 200;
constexpr COLORREF kSectionCaption = RGB(31, 66, 112);
constexpr COLORREF kWhite = RGB(255, 255, 255);

const char* const kSliderNames[] = {"Red", "Green", "Blue"};
// Start values of the red, green and blue sliders, within the 0 to 255 range the sliders are
// given.
constexpr int kSliderStart[] = {200, 120, 40};

// A section's caption: not smoothed, as a group box draws on see-through ground where
// smoothed edges would blend with black.
LogFont SectionFont() {
    LogFont lf;
    lf.faceName = "Arial";
    lf.height = 90;  // tenths of a point
    lf.weight = kFontWeightBold;
    return lf;
}

// Names the messages WndProc handles for the status line; any other message shows as "message N".
QString MessageName(UINT message) {
    switch (message) {
        case WM_PNGBUTTON_DOWN: return "WM_PNGBUTTON_DOWN";
        case WM_PNGBUTTON_CLICK: return "WM_PNGBUTTON_CLICK";
        case WM_PNGBUTTON_DBLCLK: return "WM_PNGBUTTON_DBLCLK";
        case WM_PNGBUTTON_RDOWN: return "WM_PNGBUTTON_RDOWN";
        case WM_PNGBUTTON_RUP: return "WM_PNGBUTTON_RUP";
        case WM_PNGBUTTON_HOVER: return "WM_PNGBUTTON_HOVER";
        case WM_PNGBUTTON_LEAVE: return "WM_PNGBUTTON_LEAVE";
        case WM_VSCROLL: return "WM_VSCROLL";
        case WM_HSCROLL: return "WM_HSCROLL";
        default: return QString("message %1").arg(message);
    }
}

// The array follows the scroll codes 0 to 8 in order, so the code indexes it directly. A code
// outside that range shows as "code N".
QString ScrollCodeName(int code) {
    static const char* const names[] = {"SB_LINEUP",     "SB_LINEDOWN", "SB_PAGEUP", "SB_PAGEDOWN", "SB_THUMBPOSITION",
                                        "SB_THUMBTRACK", "SB_TOP",      "SB_BOTTOM", "SB_ENDSCROLL"};
    return code >= 0 && code < 9 ? names[code] : QString("code %1").arg(code);
}

// Makes a slider's own thumb as long as the bitmap thumb, which then covers it and runs
// from one end of the channel to the other.
class ThumbLengthStyle : public QProxyStyle {
public:
    // A 27-pixel slider length gives the slider's own handle the bitmap thumb's size, so the
    // positions the style computes match what is drawn.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SliderLength) return DemoSkin::kThumbWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Asks the bar for all of its fields (range, page and position) at once.
SCROLLINFO ScrollInfoOf(CSkinScrollBar* bar) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    SendMessage(bar->Handle(), SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    return si;
}

// Only the fields named in mask are meant to be read by the bar. redraw travels as the message's
// wParam.
void SetScrollInfo(CSkinScrollBar* bar, UINT mask, int min, int max, unsigned page, int pos, bool redraw) {
    SCROLLINFO si;
    si.fMask = mask;
    si.nMin = min;
    si.nMax = max;
    si.nPage = page;
    si.nPos = pos;
    SendMessage(bar->Handle(), SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(&si));
}

}  // namespace

SkinnedControlsPage::SkinnedControlsPage(QWidget* parent) : QWidget(parent), MessageWindow(this) {
    setFixedSize(kPageWidth, kPageHeight);
    // The controls keep what they load, so the pictures' folder goes once they are made.
    const DemoSkin skin(palette().color(QPalette::Window));
    // Order matters. CreateButtons replaces buttons_ and CreateTabs then appends to it.
    // CreateStatus reads the scroll bars' positions, so it must come after CreateScrolledPicture.
    CreateButtons(skin);
    CreateTabs(skin);
    CreateScrolledPicture(skin);
    CreateSliders(skin);
    CreateGroupBoxes();
    CreateNumberEdit();
    CreateStatus();
}

// Deleting the children here runs before the members scrollSkin_, pictureBitmap_ and thumbStrip_
// are destroyed. QWidget's own destructor would delete the children only after those members were
// gone.
SkinnedControlsPage::~SkinnedControlsPage() {
    // The controls point at the skin's bitmaps and strips: they go first.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

// Returns the box, but the callers here use it only as a frame over their controls.
CSxGroupBox* SkinnedControlsPage::Section(const char* caption, int x, int y, int width, int height) {
    auto* box = new CSxGroupBox(this);
    box->setGeometry(x, y, width, height);
    box->PreSubclassWindow(caption);
    const LogFont font = SectionFont();
    box->SetCaptionFont(&font);
    box->m_crCaption = kSectionCaption;
    box->setAttribute(Qt::WA_TransparentForMouseEvents);  // a frame only: the controls inside take the mouse
    return box;
}

QLabel* SkinnedControlsPage::Label(const QString& text, int x, int y, int width, int height) {
    auto* label = new QLabel(text, this);
    label->setGeometry(x, y, width, height);
    return label;
}

// Linear search of buttons_ by control id. It returns null for an id that is no button, which
// Describe relies on to tell buttons from other controls.
CPngButton* SkinnedControlsPage::Button(int id) const {
    for (CPngButton* button : buttons_)
        if (ControlId(button) == id) return button;
    return nullptr;
}

// Push buttons (mode 0): one with an icon and the hand cursor, one plain that starts
// disabled.
void SkinnedControlsPage::CreateButtons(const DemoSkin& skin) {
    Section("PNG buttons (mode 0)", kLeft, 8, kColumn, 116);
    const int y = 40, x = kLeft + kInset;
    auto* withIcon = new CPngButton;
    withIcon->Create(skin.Folder(), DemoSkin::kButtonLeave, DemoSkin::kButtonHover, DemoSkin::kButtonDown,
                     DemoSkin::kIcon, x, y, DemoSkin::kButtonWidth, DemoSkin::kButtonHeight, kConnectButton, this);
    withIcon->m_bHandCursor = true;
    withIcon->SetButtonText("Connect", kWhite);
    auto* plain = new CPngButton;
    plain->Create(skin.Folder(), DemoSkin::kLightLeave, DemoSkin::kLightHover, DemoSkin::kLightDown, "",
                  x + DemoSkin::kButtonWidth + 24, y, DemoSkin::kButtonWidth, DemoSkin::kButtonHeight, kPlainButton,
                  this);
    plain->SetButtonText("Plain button", kSectionCaption);
    // Assigns rather than appends, so this must run before CreateTabs adds the tabs.
    buttons_ = {withIcon, plain};

    disablePlain_ = new QCheckBox("Disable the plain button", this);
    disablePlain_->move(x, y + DemoSkin::kButtonHeight + 12);
    // The flag the button draws with and Qt's enabled state are set together, then the button is
    // repainted.
    connect(disablePlain_, &QCheckBox::toggled, this, [plain](bool off) {
        plain->m_bDisabled = off;
        plain->setEnabled(!off);
        plain->Invalidate();
    });
    // Checked after the connection is made, so the handler runs and the plain button starts
    // disabled.
    disablePlain_->setChecked(true);
}

// A tab bar (mode 1): the page keeps the pressed tab and the one under the mouse.
void SkinnedControlsPage::CreateTabs(const DemoSkin& skin) {
    Section("Tab bar (mode 1)", kRight, 8, kColumn, 116);
    // Tabs stand side by side, each kTabWidth (140) further right, starting at 508. The third tab
    // gets no icon.
    for (int i = 0; i < kTabCount; ++i) {
        auto* tab = new CPngButton;
        tab->Create(skin.Folder(), DemoSkin::kTabLeave, DemoSkin::kTabHover, DemoSkin::kTabDown,
                    i == 2 ? "" : DemoSkin::kTabIcon, kRight + kInset + i * DemoSkin::kTabWidth, 40,
                    DemoSkin::kTabWidth, DemoSkin::kTabHeight, kFirstTab + i, this);
        tab->m_nMode = 1;
        buttons_.push_back(tab);
    }
    // The lookup works only because the tabs were pushed onto buttons_ just above.
    CPngButton* onTop = Button(kFirstTab);
    onTop->m_bIconOnTop = true;
    onTop->SetButtonText("Icon on top", kWhite);
    // The first tab starts pressed. OnPngButton moves the pressed look on each click.
    onTop->m_bPressed = true;
    CPngButton* twoLines = Button(kFirstTab + 1);
    twoLines->m_bTwoLines = true;
    twoLines->m_strLine1 = "Two lines";
    twoLines->m_strLine2 = "and an icon";
    Button(kFirstTab + 2)->SetButtonText("Plain tab", kWhite);
}

// A picture static showing part of a picture larger than itself, moved by two skinned
// scroll bars along its right and bottom edges.
void SkinnedControlsPage::CreateScrolledPicture(const DemoSkin& skin) {
    Section("Skinned scroll bars over a picture static", kLeft, 136, kColumn, 300);
    // The bitmaps are copied into members, so they outlive the temporary skin folder. The bars
    // hold scrollSkin_ by address.
    scrollSkin_ = LoadSkinPicture(skin.Path(DemoSkin::kScrollBar));
    pictureBitmap_ = LoadSkinPicture(skin.Path(DemoSkin::kPicture));
    picture_ = new CPictureEx(this);
    picture_->setGeometry(kViewX, kViewY, kViewWidth, kViewHeight);
    SetControlId(picture_, kPicture);
    const int thickness = DemoSkin::kScrollCell;
    verticalBar_ = new CSkinScrollBar(true, this);
    verticalBar_->setGeometry(kViewX + kViewWidth, kViewY, thickness, kViewHeight);
    horizontalBar_ = new CSkinScrollBar(false, this);
    horizontalBar_->setGeometry(kViewX, kViewY + kViewHeight, kViewWidth, thickness);
    SetControlId(verticalBar_, kVerticalBar);
    SetControlId(horizontalBar_, kHorizontalBar);
    for (CSkinScrollBar* bar : {verticalBar_, horizontalBar_}) bar->SetBitmap(&scrollSkin_);
    // With range 0 to 479 and a page of 200, the furthest position OnScroll allows is 479 - 200 +
    // 1 = 280. Horizontally it is 719 - 396 + 1 = 324.
    SetScrollInfo(verticalBar_, SIF_RANGE | SIF_PAGE | SIF_POS, 0, DemoSkin::kPictureHeight - 1, kViewHeight, 0, true);
    SetScrollInfo(horizontalBar_, SIF_RANGE | SIF_PAGE | SIF_POS, 0, DemoSkin::kPictureWidth - 1, kViewWidth, 0, true);

    pictureButton_ = new QPushButton(this);
    pictureButton_->setGeometry(kViewX, kViewY + kViewHeight + thickness + 12, 130, 28);
    // Loads when the picture static holds no bitmap and unloads otherwise.
    connect(pictureButton_, &QPushButton::clicked, this, [this] { LoadPicture(!picture_->m_MemBitmap); });
    Label("Unloaded, the picture static paints nothing.", kViewX + 142, kViewY + kViewHeight + thickness + 16, 270);
    LoadPicture(true);
}

// Loading copies the page's bitmap and its size into the static and shows the part the bars point
// at. Unloading empties the static and repaints it. The button's caption always names the opposite
// action.
void SkinnedControlsPage::LoadPicture(bool load) {
    if (load) {
        picture_->m_PictureSize = {pictureBitmap_.Width(), pictureBitmap_.Height()};
        picture_->m_MemBitmap = pictureBitmap_;
        ShowPicturePart();
    } else {
        picture_->UnLoad();
        picture_->update();
    }
    pictureButton_->setText(load ? "Unload picture" : "Load picture");
}

void SkinnedControlsPage::ShowPicturePart() {
    // While unloaded the bars still move, but there is nothing to show.
    if (!picture_->m_MemBitmap) return;
    const int x = ScrollInfoOf(horizontalBar_).nPos, y = ScrollInfoOf(verticalBar_).nPos;
    // The source rectangle follows both bars. For example, positions 100 across and 50 down give
    // {100, 50, 496, 250}.
    picture_->m_PaintRect = {x, y, x + kViewWidth, y + kViewHeight};
    picture_->update();
}

// Three sliders mixing a colour, each channel filled in its own colour.
void SkinnedControlsPage::CreateSliders(const DemoSkin& skin) {
    Section("Bitmap sliders", kRight, 136, kColumn, 150);
    // One thumb strip is shared by all sliders and owned by the page. Each slider owns its two
    // channel strips, as m_bOwnsChannels says.
    thumbStrip_ =
        std::make_unique<CBitmapStrip>(DemoSkin::kThumbWidth, DemoSkin::kThumbHeight, skin.Path(DemoSkin::kThumb));
    // The style is parented to the page, so it goes with it. It is shared by all sliders.
    auto* style = new ThumbLengthStyle;
    style->setParent(this);
    const int x = kRight + kInset;
    for (int i = 0; i < kSliderCount; ++i) {
        const int y = 166 + i * 36;
        Label(kSliderNames[i], x, y + 4, 50);
        auto* slider = new CBitSlider(Qt::Horizontal, this);
        slider->setStyle(style);
        slider->setGeometry(x + 56, y, DemoSkin::kChannelWidth, DemoSkin::kChannelHeight);
        SetControlId(slider, kFirstSlider + i);
        slider->m_pChannelFilled = new CBitmapStrip(0, 0, skin.Path(DemoSkin::kChannelFilled[i]));
        slider->m_pChannelEmpty = new CBitmapStrip(0, 0, skin.Path(DemoSkin::kChannelEmpty));
        slider->m_bOwnsChannels = true;
        // (28 - 20) / 2 = 4 centres the 20-pixel thumb on the 28-pixel channel.
        slider->m_nThumbOffset = (DemoSkin::kChannelHeight - DemoSkin::kThumbHeight) / 2;
        slider->SetThumbBitmap(thumbStrip_.get());
        slider->setRange(0, 255);
        slider->setPageStep(5);
        slider->setValue(kSliderStart[i]);
        slider->m_toolTipText = [slider] { return std::to_string(slider->value()); };
        sliders_[i] = slider;
        sliderValues_[i] = Label(QString::number(slider->value()), x + 56 + DemoSkin::kChannelWidth + 10, y + 4, 36);
        // Connected after setValue, so setting the start values neither calls ShowMixedColour
        // before the swatch exists nor reads sliders not yet made.
        connect(slider, &QSlider::valueChanged, this, [this, i](int value) {
            sliderValues_[i]->setText(QString::number(value));
            ShowMixedColour();
        });
    }
    auto* swatch = new QFrame(this);
    swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
    swatch->setAutoFillBackground(true);
    // The swatch starts at 508 + 310 = 818 and is 460 - 32 - 310 = 118 pixels wide.
    swatch->setGeometry(x + 310, 166, kColumn - 2 * kInset - 310, 100);
    swatch_ = swatch;
    // Runs once all sliders exist, as it reads all three.
    ShowMixedColour();
}

void SkinnedControlsPage::ShowMixedColour() {
    QPalette colours = swatch_->palette();
    // The three slider values are the red, green and blue of the swatch. The start values show
    // (200, 120, 40).
    colours.setColor(QPalette::Window, QColor(sliders_[0]->value(), sliders_[1]->value(), sliders_[2]->value()));
    swatch_->setPalette(colours);
}

// Group boxes in the three frame styles, each with its caption aligned another way.
void SkinnedControlsPage::CreateGroupBoxes() {
    Section("Group boxes", kRight, 298, kColumn, 138);
    struct Look {
        const char* caption;
        uint32_t alignment;
        int frame;
    };
    const Look looks[] = {{"Flat", CSxGroupBox::BS_LEFT, CSxGroupBox::kFrameFlat},
                          {"Single etched", CSxGroupBox::BS_RIGHT, CSxGroupBox::kFrameSingleEtched},
                          {"Double etched", CSxGroupBox::BS_CENTER, 11}};
    // The 460 - 32 - 20 = 408 pixels left after the insets and the gaps of 10 are split evenly
    // among the boxes.
    const int width = (kColumn - 2 * kInset - 2 * 10) / kGroupBoxCount;
    for (int i = 0; i < kGroupBoxCount; ++i) {
        auto* box = new CSxGroupBox(this);
        box->setGeometry(kRight + kInset + i * (width + 10), 326, width, 64);
        box->PreSubclassWindow(looks[i].caption, looks[i].alignment);
        box->m_nFrameStyle = looks[i].frame;
        SetControlId(box, kFirstGroupBox + i);
        groupBoxes_[i] = box;
    }
    disableBoxes_ = new QCheckBox("Disable the group boxes", this);
    disableBoxes_->move(kRight + kInset, 400);
    // The box starts unchecked, so the group boxes start enabled.
    connect(disableBoxes_, &QCheckBox::toggled, this, [this](bool off) {
        for (CSxGroupBox* box : groupBoxes_) box->setEnabled(!off);
    });
}

void SkinnedControlsPage::CreateNumberEdit() {
    Section("Number edit", kLeft, 448, kPageWidth - 2 * kLeft, 70);
    const int x = kLeft + kInset, y = 478;
    Label("Number (one decimal):", x, y + 3, 150);
    numberEdit_ = new CNumberEdit(this);
    numberEdit_->m_nDecimals = 1;
    numberEdit_->setGeometry(x + 156, y, 100, 26);
    SetControlId(numberEdit_, kNumberEdit);
    Label("Takes numbers such as -12.5 and refuses other keys; leaving it turns \"12.\" into \"12.0\".", x + 272, y + 3,
          kPageWidth - 2 * kLeft - 2 * kInset - 272);
}

void SkinnedControlsPage::CreateStatus() {
    const int y = 532;
    Label("Last message:", kLeft, y, 100);
    lastMessage_ = Label("none yet: point at a button or click a scroll bar", kLeft + 100, y, 560);
    Label("Position:", kLeft + 680, y, 64);
    position_ = Label("", kLeft + 744, y, 200);
    for (QLabel* value : {lastMessage_, position_}) {
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
    }
    // Both bars start at 0, so this reads "0 across, 0 down".
    position_->setText(PositionText());
}

QString SkinnedControlsPage::LastMessageText() const { return lastMessage_->text(); }

QString SkinnedControlsPage::PositionText() const {
    return QString("%1 across, %2 down").arg(ScrollInfoOf(horizontalBar_).nPos).arg(ScrollInfoOf(verticalBar_).nPos);
}

// Messages.

LRESULT SkinnedControlsPage::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A PNG button's wParam carries its control id. Handled messages fall through to be recorded;
    // the others return early without being recorded.
    switch (message) {
        case WM_PNGBUTTON_DOWN:
        case WM_PNGBUTTON_CLICK:
        case WM_PNGBUTTON_DBLCLK:
        case WM_PNGBUTTON_RDOWN:
        case WM_PNGBUTTON_RUP:
        case WM_PNGBUTTON_HOVER:
        case WM_PNGBUTTON_LEAVE: OnPngButton(message, static_cast<int>(wParam)); break;
        case WM_VSCROLL:
        case WM_HSCROLL: {
            CSkinScrollBar* bar = message == WM_VSCROLL ? verticalBar_ : horizontalBar_;
            // A scroll message from a window other than the matching bar goes to DefWindowProc and
            // is not recorded.
            if (static_cast<HWND>(lParam) != bar->Handle()) return DefWindowProc(message, wParam, lParam);
            // HIWORD is 16 bits; the cast reads it as signed. The positions here, at most 324,
            // fit.
            OnScroll(bar, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
            break;
        }
        default: return DefWindowProc(message, wParam, lParam);
    }
    // Recorded after handling, so the status line shows the positions the message produced.
    messages_.push_back({message, wParam, lParam});
    lastMessage_->setText(Describe(message, wParam));
    position_->setText(PositionText());
    return 0;
}

// A scroll message reads, for example, "WM_VSCROLL SB_THUMBTRACK at 120". A position is added only
// for the thumb codes. A button message names the button by its first line if it has two, or else
// by its caption.
QString SkinnedControlsPage::Describe(UINT message, WPARAM wParam) const {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        const int code = LOWORD(wParam);
        QString text = MessageName(message) + " " + ScrollCodeName(code);
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
            text += QString(" at %1").arg(static_cast<int16_t>(HIWORD(wParam)));
        return text;
    }
    QString from = QString("control %1").arg(wParam);
    if (const CPngButton* button = Button(static_cast<int>(wParam)))
        from = QString::fromStdString(button->m_bTwoLines ? button->m_strLine1 : button->m_strCaption);
    return QString("%1 from \"%2\" (id %3)").arg(MessageName(message), from).arg(wParam);
}

void SkinnedControlsPage::OnPngButton(UINT message, int id) {
    // Messages from the push buttons are recorded by WndProc but change no looks.
    if (id < kFirstTab || id >= kFirstTab + kTabCount) return;
    // The owner of the tabs keeps their looks: pressed on a click, lit while the mouse rests.
    for (int i = 0; i < kTabCount; ++i) {
        CPngButton* tab = Button(kFirstTab + i);
        // A click presses only the clicked tab and releases every other one. Hover and leave touch
        // only the tab that sent them. Every tab is repainted on each message.
        if (message == WM_PNGBUTTON_CLICK) tab->m_bPressed = kFirstTab + i == id;
        if (kFirstTab + i == id && message == WM_PNGBUTTON_HOVER) tab->m_bHover = true;
        if (kFirstTab + i == id && message == WM_PNGBUTTON_LEAVE) tab->m_bHover = false;
        tab->Invalidate();
    }
}

// The new position starts from the bar's current one. A step of kLineStep or a whole page is added
// or subtracted, a thumb's own position is taken as it is, or an end of the range is chosen. Any
// other code, such as SB_ENDSCROLL, changes nothing, though WndProc still records it.
void SkinnedControlsPage::OnScroll(CSkinScrollBar* bar, int code, int trackPos) {
    const SCROLLINFO si = ScrollInfoOf(bar);
    const int page = static_cast<int>(si.nPage);
    int pos = si.nPos;
    switch (code) {
        case SB_LINEUP: pos -= kLineStep; break;
        case SB_LINEDOWN: pos += kLineStep; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = trackPos; break;
        case SB_TOP: pos = si.nMin; break;
        case SB_BOTTOM: pos = si.nMax; break;
        default: return;
    }
    // The largest position leaves a full page in view. For SB_BOTTOM on the vertical bar, 479 is
    // clamped to 280. The std::max keeps the upper bound from falling below nMin when the page is
    // larger than the range.
    pos = std::clamp(pos, si.nMin, std::max(si.nMin, si.nMax - page + 1));
    // While the thumb is dragged the bar draws it itself, in its pressed look.
    SetScrollInfo(bar, SIF_POS, 0, 0, 0, pos, code != SB_THUMBTRACK);
    // Reads both bars again, so either bar moving updates the whole rectangle.
    ShowPicturePart();
}
