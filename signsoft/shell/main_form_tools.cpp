// The main window's tool bars, drawing tools, colour panes, status area and animation pane.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "platform/core/exception.h"
#include "platform/core/file_time.h"
#include "platform/core/registry.h"
#include "platform/gdi/font_catalog.h"
#include "platform/ui/dialog_hook.h"
#include "signsoft/base/program_info.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/editors/document_messages.h"
#include "signsoft/editors/rdf_preview_form.h"
#include "signsoft/shell/main_form.h"
#include "signsoft/shell/shell_icons.h"
#include "signsoft/shell/shell_settings.h"
#include "signsoft/shell/tool_panes.h"
#include "signsoft/sign/color_lists.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"

using platform::COLORREF;

namespace {

// Unpacks a COLORREF whose low byte is red, next byte green and third byte blue, ignoring the top
// byte; for example 0x00FF8040 gives red 64, green 128 and blue 255.
QColor ToQColor(COLORREF color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Takes Enter in the font size box and hands it to one handler. The box's own handling of
// the key would choose the list item matching the text it shows, and after a refused size
// that is the size the box was reset to: applied again, it counted as a change.
class FontSizeEnterFilter : public QObject {
public:
    // The filter is parented to the given object, so Qt deletes it with that object; one instance
    // can be installed on several objects.
    FontSizeEnterFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), onEnter_(std::move(onEnter)) {}

protected:
    // The watched object is not looked at, so the same filter serves the box and its line edit
    // alike. Only Return and keypad Enter presses are swallowed (returning true stops delivery);
    // every other event goes on to its target unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        onEnter_();
        return true;
    }

private:
    // Called once for each Enter press the filter swallows.
    std::function<void()> onEnter_;
};

// The colour index that UpdateRGBColorPane compares the colour list's converted selection against;
// when a non-image document's chosen colour is this one, the RGB pane is shown.
constexpr int kColorIndexCustom = 26;
// Width in pixels given to the animation pane when it first appears; the rest of the splitter goes
// to the document area.
constexpr int kAnimPaneWidth = 160;
// Indexed by tool number, the same number DrawToolClick receives, DrawTools is indexed by and the
// button group uses as id, so this array and kToolIcons must keep one order.
const char* const kToolCaptions[10] = {"Select", "Erase", "Fill", "Pencil", "Line",
                                       "Rectangle", "Polygon", "Ellipse", "Round Rectangle", "Text"};
// Parallel to kToolCaptions: entry n is the icon of the tool whose caption is entry n.
constexpr TToolIcon kToolIcons[10] = {TToolIcon::Select, TToolIcon::Erase, TToolIcon::Fill, TToolIcon::Pencil,
                                      TToolIcon::Line, TToolIcon::Rectangle, TToolIcon::Polygon,
                                      TToolIcon::Ellipse, TToolIcon::RoundRect, TToolIcon::Text};

// The remembered choice of a tool's parameter list.
int* ParamChoice(TMainPanes& panes, int tool) {
    // Returns a pointer into Panes, so a write through it updates the remembered choice itself.
    // Select and Text share FillMode, and the four shapes share ShapeStyle, so a style picked for
    // Rectangle also shows for Ellipse. Tools with no list get null, which callers treat as choice
    // 0 and as nothing to change.
    switch (tool) {
    case dtSelect: case dtText: return &panes.FillMode;
    case dtErase: return &panes.EraserSize;
    case dtLine: return &panes.LineWidth;
    case dtRectangle: case dtPolygon: case dtEllipse: case dtRoundRect: return &panes.ShapeStyle;
    default: return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------- creation

QToolButton* TMainForm::NewToolButton(QToolBar* bar, const char* caption, int icon, bool checkable) {
    // The caption serves as both tooltip and text; the icon arrives as an int and is cast back to
    // TToolIcon. The button is parented to the bar and added to it with addWidget.
    auto* button = new QToolButton(bar);
    button->setToolTip(caption);
    button->setText(caption);
    button->setIcon(ToolIcon(static_cast<TToolIcon>(icon)));
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

// Adds the shared menu actions rather than new buttons, so enabling or disabling a file command
// shows on both tool bar pages and in the menu at once. The closing separator divides these
// buttons from whatever follows.
void TMainForm::AddFileButtons(QToolBar* bar) {
    bar->addAction(miFileNew);
    bar->addAction(miFileOpen);
    bar->addAction(miFileSave);
    bar->addAction(miFileSaveAll);
    bar->addSeparator();
}

// The send actions are the ones ChildActivated and ChildClosed enable or disable, so these buttons
// follow the menu items' state.
void TMainForm::AddSendButtons(QToolBar* bar) {
    bar->addSeparator();
    bar->addAction(miCommQuickSend);
    bar->addAction(miCommSendAll);
}

// With MenuButtonPopup the main part dials with an empty number, while the arrow opens the menu
// that RefreshPhoneMenus fills from the phone list. The menu is parented to the button.
QToolButton* TMainForm::NewDialButton(QToolBar* bar) {
    QToolButton* button = NewToolButton(bar, "Dial", static_cast<int>(TToolIcon::Dial), false);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(new QMenu(button));
    connect(button, &QToolButton::clicked, this, [this] { DialClick(""); });
    return button;
}

// Starts disabled; RefreshDialButtons enables it only while the modem service reports a
// connection.
QToolButton* TMainForm::NewHangUpButton(QToolBar* bar) {
    QToolButton* button = NewToolButton(bar, "Hang up", static_cast<int>(TToolIcon::HangUp), false);
    button->setEnabled(false);
    connect(button, &QToolButton::clicked, this, [this] { HangUpClick(); });
    return button;
}

// Builds one fixed top tool bar holding Notebook1, whose "Default" and "Text" pages ChildActivated
// switches between by document kind. Each page has its own dial and hang-up buttons
// (btnDial1/btnHungup1 and btnDial2/btnHungup2), so any refresh must update both pairs, as
// RefreshDialButtons and RefreshPhoneMenus do.
void TMainForm::CreateToolBars() {
    auto* top = new QToolBar("Tools", this);
    top->setMovable(false);
    top->setFloatable(false);
    top->setProperty("helpContext", 1);
    addToolBar(Qt::TopToolBarArea, top);
    Notebook1 = new TNotebook(top);
    top->addWidget(Notebook1);

    // Page "Default": file and send buttons, and for images grid lines and zoom.
    auto* defaultPage = new QWidget;
    auto* defaultRow = new QHBoxLayout(defaultPage);
    defaultRow->setContentsMargins(0, 0, 0, 0);
    ToolBar1 = new QToolBar(defaultPage);
    ToolBar1->setIconSize(QSize(20, 20));
    AddFileButtons(ToolBar1);
    btnDial2 = NewDialButton(ToolBar1);
    btnHungup2 = NewHangUpButton(ToolBar1);
    AddSendButtons(ToolBar1);
    // Hidden here; ChildActivated shows it only while an image document is active, and ChildClosed
    // hides it again.
    tbImageSubToolBar = new QToolBar(defaultPage);
    tbImageSubToolBar->setIconSize(QSize(20, 20));
    tbImageSubToolBar->addSeparator();
    btnViewGrids = NewToolButton(tbImageSubToolBar, "Grid Lines", static_cast<int>(TToolIcon::GridLines), true);
    // Starts checked; ApplyPanesToControls later sets it from Panes.GridLines and
    // Panes.GridLinesEnabled.
    btnViewGrids->setChecked(true);
    connect(btnViewGrids, &QToolButton::clicked, this, [this] { GridLinesClick(); });
    cbImageZoom = new QComboBox(tbImageSubToolBar);
    // ImageZoomChange turns the index into a zoom level by adding 3, so "1:1" becomes level 3 and
    // the preselected "1:4" (index 2) becomes level 5.
    cbImageZoom->addItems({"1:1", "1:2", "1:4", "1:8"});
    cbImageZoom->setCurrentIndex(2);
    cbImageZoom->setToolTip("Zoom");
    tbImageSubToolBar->addWidget(cbImageZoom);
    // currentIndexChanged also fires for changes made in code, which is why ImageZoomChange
    // returns early while syncing_ is set.
    connect(cbImageZoom, &QComboBox::currentIndexChanged, this, [this] { ImageZoomChange(); });
    tbImageSubToolBar->setVisible(false);
    defaultRow->addWidget(ToolBar1);
    defaultRow->addWidget(tbImageSubToolBar);
    defaultRow->addStretch();
    Notebook1->AddPage("Default", defaultPage);

    // Page "Text": the same buttons with alignment and zoom, and the font tools.
    auto* textPage = new QWidget;
    textPage->setProperty("helpContext", 2);
    auto* textRows = new QVBoxLayout(textPage);
    textRows->setContentsMargins(0, 0, 0, 0);
    textRows->setSpacing(0);
    // A second copy of the file, dial and send buttons, because only one notebook page is visible
    // at a time.
    tbMainTools = new QToolBar(textPage);
    tbMainTools->setIconSize(QSize(20, 20));
    AddFileButtons(tbMainTools);
    btnDial1 = NewDialButton(tbMainTools);
    btnHungup1 = NewHangUpButton(tbMainTools);
    AddSendButtons(tbMainTools);
    tbMainTools->addSeparator();
    btnAlignLeft = NewToolButton(tbMainTools, "Auto Left Align", static_cast<int>(TToolIcon::AlignLeft), true);
    btnAlignCenter = NewToolButton(tbMainTools, "Center Align", static_cast<int>(TToolIcon::AlignCenter), true);
    btnAlignRight = NewToolButton(tbMainTools, "Right Align", static_cast<int>(TToolIcon::AlignRight), true);
    btnAlignScatter = NewToolButton(tbMainTools, "Scatter Align", static_cast<int>(TToolIcon::AlignScatter), true);
    tbMainTools->addSeparator();
    btnAlignTop = NewToolButton(tbMainTools, "Auto Top Align", static_cast<int>(TToolIcon::AlignTop), true);
    btnAlignMiddle = NewToolButton(tbMainTools, "Middle Align", static_cast<int>(TToolIcon::AlignMiddle), true);
    btnAlignBottom = NewToolButton(tbMainTools, "Bottom Align", static_cast<int>(TToolIcon::AlignBottom), true);
    // Left and Top start down, matching the alignment codes 1 and 5 that HorzAlignClick and
    // VertAlignClick write for them.
    btnAlignLeft->setChecked(true);
    btnAlignTop->setChecked(true);
    // Each lambda captures its own button, so the handler knows which one was clicked; clicked
    // arrives after the button's checked state has already toggled.
    for (QToolButton* b : {btnAlignLeft, btnAlignCenter, btnAlignRight, btnAlignScatter})
        connect(b, &QToolButton::clicked, this, [this, b] { HorzAlignClick(b); });
    for (QToolButton* b : {btnAlignTop, btnAlignMiddle, btnAlignBottom})
        connect(b, &QToolButton::clicked, this, [this, b] { VertAlignClick(b); });
    tbMainTools->addSeparator();
    // Editable with NoInsert, so typed text is used as it stands and never adds an item to the
    // list.
    ComboBox4 = new QComboBox(tbMainTools);
    ComboBox4->setEditable(true);
    ComboBox4->setInsertPolicy(QComboBox::NoInsert);
    ComboBox4->addItems({"25%", "50%", "75%", "100%", "150%", "200%", "300%", "400%"});
    // Index 3 is "100%".
    ComboBox4->setCurrentIndex(3);
    ComboBox4->setToolTip("Zoom");
    tbMainTools->addWidget(ComboBox4);
    // currentTextChanged fires as the shown text changes, whether typed or chosen, so
    // TextZoomChange may run several times while a value is being typed.
    connect(ComboBox4, &QComboBox::currentTextChanged, this, [this] { TextZoomChange(); });

    tbFontTools = new QToolBar(textPage);
    tbFontTools->setIconSize(QSize(20, 20));
    btnFontBold = NewToolButton(tbFontTools, "Bold", static_cast<int>(TToolIcon::Bold), true);
    btnFontItalic = NewToolButton(tbFontTools, "Italic", static_cast<int>(TToolIcon::Italic), true);
    btnFontUnderline = NewToolButton(tbFontTools, "Underline", static_cast<int>(TToolIcon::Underline), true);
    // All three call TextFontChange, which rereads every font control through UpdateTextDefaults
    // rather than only the button that changed.
    for (QToolButton* b : {btnFontBold, btnFontItalic, btnFontUnderline})
        connect(b, &QToolButton::clicked, this, [this] { TextFontChange(); });
    // Filled by FillFontList. activated fires only on a user choice, not on setCurrentIndex, so
    // ApplyPanesToControls can set the box without triggering TextFontChange.
    cbFontName = new QComboBox(tbFontTools);
    cbFontName->setEditable(true);
    cbFontName->setInsertPolicy(QComboBox::NoInsert);
    cbFontName->setMinimumContentsLength(16);
    cbFontName->setToolTip("Font");
    tbFontTools->addWidget(cbFontName);
    connect(cbFontName, &QComboBox::activated, this, [this] { TextFontChange(); });
    // currentIndexChanged also fires when the list is cleared or refilled in code, which is why
    // ColorListChange checks syncing_ and ApplySignColorType refills the list inside a TFlagHold.
    cbColorList = new TColorListBox(tbFontTools);
    cbColorList->setToolTip("Colour");
    tbFontTools->addWidget(cbColorList);
    connect(cbColorList, &QComboBox::currentIndexChanged, this, [this] { ColorListChange(); });
    // setEditText only sets the shown text; it leaves the list's current item unchanged.
    cbFontSize = new QComboBox(tbFontTools);
    cbFontSize->setEditable(true);
    cbFontSize->setInsertPolicy(QComboBox::NoInsert);
    cbFontSize->addItems({"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "24", "28", "32", "36",
                          "48", "72"});
    cbFontSize->setEditText("8");
    cbFontSize->setMinimumContentsLength(3);
    cbFontSize->setToolTip("Size");
    tbFontTools->addWidget(cbFontSize);
    // activated covers picking a size from the drop-down; typed sizes confirmed with Enter reach
    // FontSizeChange through the filter below.
    connect(cbFontSize, &QComboBox::activated, this, [this] { FontSizeChange(); });
    // Keys reach the box, which passes them to its line edit directly; the edit sees them
    // first only when they are sent to it.
    auto* enter = new FontSizeEnterFilter(cbFontSize, [this] { FontSizeChange(); });
    // One filter on both objects, parented to the box, so it goes away with the box.
    cbFontSize->installEventFilter(enter);
    cbFontSize->lineEdit()->installEventFilter(enter);
    tbFontTools->addSeparator();
    // clicked fires only on user toggles; OutlineClick also ignores clicks until created_ is set.
    cbOutline = new QCheckBox("Outline", tbFontTools);
    tbFontTools->addWidget(cbOutline);
    connect(cbOutline, &QCheckBox::clicked, this, [this] { OutlineClick(); });
    // ApplyPanesToControls paints this button's text in the outline colour.
    btOutlineColor = new QPushButton("Color", tbFontTools);
    tbFontTools->addWidget(btOutlineColor);
    connect(btOutlineColor, &QPushButton::clicked, this, [this] { OutlineColorClick(); });
    textRows->addWidget(tbMainTools);
    textRows->addWidget(tbFontTools);
    Notebook1->AddPage("Text", textPage);
}

// Needs MdiArea to exist already, since the splitter takes it as its first child, and reads the
// initial colours from Panes. Ends by starting a one-second timer that keeps the modem status up
// to date.
void TMainForm::CreatePanes() {
    // Drawing tools and the RGB pane, left (Notebook2: "Image", "Default").
    Notebook2 = new TNotebook;
    // The left notebook: ChildActivated shows "Image" for text and image documents and "Default"
    // otherwise.
    Notebook2->setProperty("helpContext", 3);
    auto* imagePage = new QWidget;
    auto* imageColumn = new QVBoxLayout(imagePage);
    imageColumn->setContentsMargins(2, 2, 2, 2);
    pnImageTools = new QWidget(imagePage);
    pnImageTools->setProperty("helpContext", 1);
    auto* toolGrid = new QGridLayout(pnImageTools);
    toolGrid->setContentsMargins(0, 0, 0, 0);
    toolGrid->setSpacing(1);
    // QButtonGroup is exclusive by default, so checking one tool unchecks the others; the group id
    // is the tool number.
    auto* toolGroup = new QButtonGroup(this);
    // Two columns of tools: tool n goes to row n/2, column n%2, so Ellipse (7) lands at row 3,
    // column 1. The ten tools fill rows 0 to 4, leaving row 5 for the parameter list.
    for (int tool = 0; tool < 10; ++tool) {
        auto* button = new QToolButton(pnImageTools);
        button->setToolTip(kToolCaptions[tool]);
        button->setIcon(ToolIcon(kToolIcons[tool]));
        button->setIconSize(QSize(20, 20));
        button->setCheckable(true);
        button->setAutoRaise(true);
        toolGroup->addButton(button, tool);
        toolGrid->addWidget(button, tool / 2, tool % 2);
        connect(button, &QToolButton::clicked, this, [this, tool] { DrawToolClick(tool); });
        DrawTools[tool] = button;
    }
    // The Text button exists but is hidden, so DrawTools[dtText] is still valid for
    // ApplyPanesToControls and DrawToolClick.
    DrawTools[dtText]->setVisible(false);
    lbToolParam = new TToolParamList(pnImageTools);
    lbToolParam->setFixedHeight(100);
    toolGrid->addWidget(lbToolParam, 5, 0, 1, 2);
    // The clicked row is passed on; ToolParamClick ignores negative rows and tools without a list.
    connect(lbToolParam, &QListWidget::clicked, this, [this](const QModelIndex& index) { ToolParamClick(index.row()); });
    imageColumn->addWidget(pnImageTools);

    pnRGBColorPane = new QWidget(imagePage);
    pnRGBColorPane->setProperty("helpContext", 3);
    auto* rgbColumn = new QVBoxLayout(pnRGBColorPane);
    rgbColumn->setContentsMargins(0, 4, 0, 0);
    auto* pairRow = new QHBoxLayout;
    // The pair gets -1 and -2 where grid swatches get their index, and starts from the Panes
    // colours.
    pnRGBForeColor = new TColorSwatch(pnRGBColorPane, -1, Panes.RGBForeColor);
    pnRGBBackColor = new TColorSwatch(pnRGBColorPane, -2, Panes.RGBBackColor);
    for (TColorSwatch* pane : {pnRGBForeColor, pnRGBBackColor}) {
        pane->setFixedSize(40, 24);
        pairRow->addWidget(pane);
    }
    pnRGBForeColor->setToolTip("Fore colour");
    pnRGBBackColor->setToolTip("Back colour");
    // Either mouse button on the pair opens the colour picker through RGBPaneClick.
    pnRGBForeColor->OnMouseDown = [this](TColorSwatch*, Qt::MouseButton) { RGBPaneClick(true); };
    pnRGBBackColor->OnMouseDown = [this](TColorSwatch*, Qt::MouseButton) { RGBPaneClick(false); };
    pairRow->addStretch();
    rgbColumn->addLayout(pairRow);
    auto* swatchGrid = new QGridLayout;
    swatchGrid->setSpacing(1);
    for (int row = 0; row < kRGBRows; ++row)
        for (int column = 0; column < kRGBColumns; ++column) {
            // The swatch is stored at row * kRGBColumns + column, the same flat order in which
            // ApplySignColorType colours the grid.
            auto* swatch = new TColorSwatch(pnRGBColorPane, row * 8 + column);
            swatch->setObjectName(QString("pnRGBColor%1%2").arg(row).arg(column));
            swatch->setFixedSize(15, 13);
            // Grid swatches and the tri-colour swatches share SwatchMouseDown, where the left
            // button sets a foreground colour and the right button a background colour.
            swatch->OnMouseDown = [this](TColorSwatch* s, Qt::MouseButton b) { SwatchMouseDown(s, b); };
            swatchGrid->addWidget(swatch, row, column);
            pnRGBColor[row * kRGBColumns + column] = swatch;
        }
    rgbColumn->addLayout(swatchGrid);
    imageColumn->addWidget(pnRGBColorPane);
    imageColumn->addStretch();
    Notebook2->AddPage("Image", imagePage);
    // An empty page, shown when no document is active or the active one is neither text nor image.
    Notebook2->AddPage("Default", new QWidget);

    // Animation pane, right of the documents.
    pnAnimToolBox = new QWidget;
    pnAnimToolBox->setProperty("helpContext", 402);
    auto* animColumn = new QVBoxLayout(pnAnimToolBox);
    animColumn->setContentsMargins(2, 2, 2, 2);
    // Stretch factor 1 gives the frame list all the height the other rows leave free.
    lbAnimFrames = new TAnimFrameList(pnAnimToolBox);
    animColumn->addWidget(lbAnimFrames, 1);
    // AnimCommand copies the list's current row into Panes.AnimFrameIndex before passing the
    // command to the document.
    connect(lbAnimFrames, &QListWidget::clicked, this, [this] { AnimCommand(acSelectFrame); });
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel("Delay: [x10 ms]", pnAnimToolBox));
    // Per the label, the delay is in units of 10 ms, so the initial "10" means 100 ms. textEdited
    // fires only on user edits, not on setText, so ApplyPanesToControls can update the box without
    // sending acDelay.
    edAnimFrameDelay = new QLineEdit("10", pnAnimToolBox);
    edAnimFrameDelay->setMaximumWidth(48);
    delayRow->addWidget(edAnimFrameDelay);
    animColumn->addLayout(delayRow);
    connect(edAnimFrameDelay, &QLineEdit::textEdited, this, [this] { AnimCommand(acDelay); });
    auto* animButtons = new QGridLayout;
    // Captures animButtons by reference and gives each button its own command tag, which
    // AnimCommand forwards unchanged to the document.
    auto animButton = [&](const char* caption, TToolIcon icon, int tag, int row, int column) {
        auto* button = new QPushButton(ToolIcon(icon), caption, pnAnimToolBox);
        connect(button, &QPushButton::clicked, this, [this, tag] { AnimCommand(tag); });
        animButtons->addWidget(button, row, column);
        return button;
    };
    btnAnimNew = animButton("New", TToolIcon::FrameNew, acNewFrame, 0, 0);
    btnAnimDelete = animButton("Delete", TToolIcon::FrameDelete, acDeleteFrame, 0, 1);
    btnAnimUp = animButton("Up", TToolIcon::FrameUp, acFrameUp, 1, 0);
    btnAnimDown = animButton("Down", TToolIcon::FrameDown, acFrameDown, 1, 1);
    btnAnimPreview = animButton("Preview", TToolIcon::Preview, acPreview, 2, 0);
    animColumn->addLayout(animButtons);
    // Hidden until ShowAnimationPane is given a document.
    pnAnimToolBox->setVisible(false);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->addWidget(MdiArea);
    Splitter1->addWidget(pnAnimToolBox);
    // Only the document area grows on resize. Because children are not collapsible, the animation
    // pane cannot be dragged to zero width.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setChildrenCollapsible(false);
    // Dragging the splitter changes the frame list's width, so item heights are recomputed.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { UpdateAnimFrameHeight(); });

    auto* central = new QWidget;
    auto* centralRow = new QHBoxLayout(central);
    centralRow->setContentsMargins(0, 0, 0, 0);
    centralRow->setSpacing(0);
    // Notebook2 keeps its natural width on the left, and the splitter takes the remaining width.
    centralRow->addWidget(Notebook2);
    centralRow->addWidget(Splitter1, 1);
    setCentralWidget(central);

    // Status area (Notebook3: "Image", "Text", "Rdf") and the modem status.
    Notebook3 = new TNotebook;
    // The status notebook: ChildActivated shows "Image" for images, "Rdf" for schedules and "Text"
    // for everything else, including no document.
    Notebook3->setProperty("helpContext", 1);
    auto* imageStatus = new QWidget;
    auto* imageRow = new QHBoxLayout(imageStatus);
    imageRow->setContentsMargins(0, 0, 0, 0);
    // Shown only for colour types up to 3; see ApplySignColorType.
    pnTriColorPane = new QWidget(imageStatus);
    pnTriColorPane->setProperty("helpContext", 3);
    auto* triRow = new QHBoxLayout(pnTriColorPane);
    triRow->setContentsMargins(0, 0, 0, 0);
    triRow->setSpacing(2);
    pnForeground = new TColorSwatch(pnTriColorPane, -1, Panes.Foreground);
    pnBackground = new TColorSwatch(pnTriColorPane, -2, Panes.Background);
    pnForeground->setToolTip("Foreground");
    pnBackground->setToolTip("Background");
    for (TColorSwatch* pane : {pnForeground, pnBackground}) {
        pane->setFixedSize(28, 18);
        triRow->addWidget(pane);
    }
    triRow->addSpacing(6);
    // Eight swatches always exist; ApplySignColorType colours as many as the type lists and hides
    // the rest.
    for (int i = 0; i < 8; ++i) {
        pnColor[i] = new TColorSwatch(pnTriColorPane, i);
        pnColor[i]->setObjectName(QString("pnColor%1").arg(i));
        pnColor[i]->setFixedSize(18, 18);
        pnColor[i]->OnMouseDown = [this](TColorSwatch* s, Qt::MouseButton b) { SwatchMouseDown(s, b); };
        triRow->addWidget(pnColor[i]);
    }
    imageRow->addWidget(pnTriColorPane);
    labImageSize = new QLabel(imageStatus);
    labImageSize->setMinimumWidth(80);
    labDrawStatus = new QLabel(imageStatus);
    imageRow->addSpacing(8);
    imageRow->addWidget(labImageSize);
    imageRow->addWidget(labDrawStatus, 1);
    Notebook3->AddPage("Image", imageStatus);
    sbTextEdit = new QStatusBar;
    sbTextEdit->setSizeGripEnabled(false);
    // Iterates by reference so each new label is stored into sbTextPanels; ApplyPanesToControls
    // fills the first three from Panes.TextStatus.
    for (QLabel*& panel : sbTextPanels) {
        panel = new QLabel(sbTextEdit);
        panel->setMinimumWidth(90);
        sbTextEdit->addWidget(panel);
    }
    Notebook3->AddPage("Text", sbTextEdit);
    Notebook3->AddPage("Rdf", new QLabel);
    Notebook3->SetActivePage("Text");
    // Stretch 1 lets the notebook take the status bar's width, while the modem label sits at the
    // right as a permanent widget.
    statusBar()->addWidget(Notebook3, 1);
    pnModemStatus = new QLabel("Connected 00:00:00");
    pnModemStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusBar()->addPermanentWidget(pnModemStatus);

    // Ticks every second for as long as the window lives, so the connection time counts up while
    // connected.
    ModemTimer = new QTimer(this);
    ModemTimer->setInterval(1000);
    connect(ModemTimer, &QTimer::timeout, this, [this] { UpdateModemStatus(); });
    ModemTimer->start();
}

// ---------------------------------------------------------------- switching by document kind

void TMainForm::ChildActivated() {
    // With no document, kind falls back to dkSchedule, but the text and image flags and the Rdf
    // check also require a document. A schedule gives pages Default/Default/Rdf, an image
    // Default/Image/Image, a text document Text/Image/Text, and no document Default/Default/Text.
    TDocumentForm* document = ActiveDocument();
    const auto kind = document ? document->DocumentKind() : TDocumentForm::dkSchedule;
    const bool text = document && kind == TDocumentForm::dkText;
    const bool image = document && kind == TDocumentForm::dkImage;
    // The preview window belongs to schedules; a schedule puts its preview back itself.
    if (kind != TDocumentForm::dkSchedule && RdfPreviewForm) RdfPreviewForm->SetPreview(nullptr);
    Notebook1->SetActivePage(text ? "Text" : "Default");
    Notebook2->SetActivePage(text || image ? "Image" : "Default");
    Notebook3->SetActivePage(image ? "Image" : document && kind == TDocumentForm::dkSchedule ? "Rdf" : "Text");
    // The animation pane appears only for an image document in animation mode.
    ShowAnimationPane(image && document->AnimationMode() ? document : nullptr);
    MergeDocumentMenus(document);
    // For a text document the "Image" page is shown but the drawing tools are hidden, leaving only
    // the RGB pane when UpdateRGBColorPane allows it.
    pnImageTools->setVisible(image);
    tbImageSubToolBar->setVisible(image);
    UpdateRGBColorPane();
    RefreshFileMenu();
    // Sending needs both an active document and a SendJob service.
    const bool canSend = document && services_.SendJob;
    miCommQuickSend->setEnabled(canSend);
    miCommSendAll->setEnabled(canSend);
}

// Resets the tool bars and menus at once. The status page and the remaining document's state are
// handled by the deferred step below.
void TMainForm::ChildClosed() {
    Notebook1->SetActivePage("Default");
    Notebook2->SetActivePage("Default");
    miCommQuickSend->setEnabled(false);
    miCommSendAll->setEnabled(false);
    ShowAnimationPane(nullptr);
    MergeDocumentMenus(nullptr);
    tbImageSubToolBar->setVisible(false);
    RefreshFileMenu();
    // The next document comes to the front once the closed one is gone; after the last one
    // the status area tells nothing of it.
    QTimer::singleShot(0, this, [this] {
        // If documents remain but none is active, nothing more happens; the status texts are
        // cleared only when no document is left at all.
        if (ActiveDocument()) {
            ChildActivated();
        } else if (Documents().empty()) {
            // Clears the strings first, and PanesChanged then pushes the empty texts to the
            // panels.
            for (std::string& text : Panes.TextStatus) text.clear();
            PanesChanged();
        }
    });
}

namespace {
// The items of a menu and its submenus that have a shortcut.
void CollectShortcutItems(QMenu* menu, std::vector<QPointer<QAction>>& items) {
    // Recurses into submenus and keeps only leaf actions with a shortcut; separators and items
    // without one are skipped. QPointer lets later code notice actions that have since been
    // deleted.
    for (QAction* action : menu->actions()) {
        if (action->menu())
            CollectShortcutItems(action->menu(), items);
        else if (!action->shortcut().isEmpty())
            items.emplace_back(action);
    }
}
}  // namespace

// First undoes the previous merge: removes the old menus from the menu bar and their shortcut
// actions from the window, skipping any already deleted. Called with nullptr, it only clears.
void TMainForm::MergeDocumentMenus(TDocumentForm* document) {
    for (const QPointer<QAction>& action : mergedMenus_)
        if (action) menuBar()->removeAction(action);
    mergedMenus_.clear();
    for (const QPointer<QAction>& action : mergedShortcuts_)
        if (action) removeAction(action);
    mergedShortcuts_.clear();
    if (!document) return;
    for (QMenu* menu : document->DocumentMenus()) {
        // Each menu is inserted before the Window menu, and always before that same anchor, so the
        // document's menus keep their order and sit left of Window.
        menuBar()->insertMenu(WindowMenu->menuAction(), menu);
        mergedMenus_.push_back(menu->menuAction());
        CollectShortcutItems(menu, mergedShortcuts_);
    }
    // The shown menus' shortcuts work wherever the focus is in the main window (a tool
    // bar's zoom box, say), as the menu bar's own items do; only the active document's
    // menus are shown, so no two documents claim one key.
    for (const QPointer<QAction>& action : mergedShortcuts_) addAction(action);
}

// A null document clears the frame list and hides the pane. isHidden reads the widget's own hidden
// flag, which stays accurate even before the main window is shown. Sizes are set only when the
// pane was hidden, so a user-dragged width survives later calls: a 1000-pixel splitter becomes 840
// and 160, and the max with 1 keeps the first size positive when the splitter is narrower than
// 160.
void TMainForm::ShowAnimationPane(TDocumentForm* document) {
    lbAnimFrames->SetDocument(document);
    const bool wasVisible = !pnAnimToolBox->isHidden();
    pnAnimToolBox->setVisible(document != nullptr);
    if (!document) return;
    if (!wasVisible) {
        const int total = Splitter1->width();
        Splitter1->setSizes({std::max(total - kAnimPaneWidth, 1), kAnimPaneWidth});
    }
    UpdateAnimFrameHeight();
}

// Types above 3 use the RGB pane; types up to 3 use the tri-colour pane.
bool TMainForm::ColorTypeHasRGBPane() const { return SignColorType > 3; }

// For an image document, the colour type decides. Otherwise, including with no document, the pane
// shows only while the colour list's selection converts to kColorIndexCustom.
void TMainForm::UpdateRGBColorPane() {
    TDocumentForm* document = ActiveDocument();
    if (document && document->DocumentKind() == TDocumentForm::dkImage)
        pnRGBColorPane->setVisible(ColorTypeHasRGBPane());
    else
        pnRGBColorPane->setVisible(ListIndexToColorIndex(cbColorList->currentIndex()) == kColorIndexCustom);
}

// Skipped when there is no image document, no frame or no width, which also guards the division
// below.
void TMainForm::UpdateAnimFrameHeight() {
    TDocumentForm* document = ActiveDocument();
    if (!document || document->DocumentKind() != TDocumentForm::dkImage) return;
    if (document->AnimFrameCount() <= 0 || document->AnimMaxWidth() <= 0) return;
    const int clientWidth = lbAnimFrames->viewport()->width();
    const int clientHeight = lbAnimFrames->viewport()->height();
    // Scales the viewport width minus 16 by the frames' height-to-width ratio and adds 16 back. A
    // 156-pixel viewport with 96x32 frames gives 140 * 32 / 96 = 46 (integer division), then 62.
    // Capping at half the viewport height keeps at least two items visible.
    int height = (clientWidth - 16) * document->AnimMaxHeight() / document->AnimMaxWidth() + 16;
    height = std::min(height, clientHeight / 2);
    lbAnimFrames->SetItemHeight(height);
}

// ---------------------------------------------------------------- panes and controls

void TMainForm::PanesChanged() { ApplyPanesToControls(); }

// Copies every Panes field into its control while syncing_ is held, so handlers that check
// syncing_ ignore the signals these setters raise.
void TMainForm::ApplyPanesToControls() {
    const TFlagHold syncing(syncing_);
    // An out-of-range tool leaves the tool buttons as they are but still reaches ShowTool.
    if (Panes.Tool >= 0 && Panes.Tool < 10) DrawTools[Panes.Tool]->setChecked(true);
    const int* choice = ParamChoice(Panes, Panes.Tool);
    lbToolParam->ShowTool(Panes.Tool, choice ? *choice : 0);
    pnForeground->SetColor(Panes.Foreground);
    pnBackground->SetColor(Panes.Background);
    pnRGBForeColor->SetColor(Panes.RGBForeColor);
    pnRGBBackColor->SetColor(Panes.RGBBackColor);
    // The colour list's custom entries follow the RGB pair.
    cbColorList->SetCustomColors(Panes.RGBForeColor, Panes.RGBBackColor);
    cbImageZoom->setCurrentIndex(Panes.ImageZoomIndex);
    btnViewGrids->setChecked(Panes.GridLines);
    btnViewGrids->setEnabled(Panes.GridLinesEnabled);

    // A known font is selected as a list item; an unknown one is only shown as edit text.
    if (cbFontName->findText(QString::fromStdString(Panes.FontName)) >= 0)
        cbFontName->setCurrentIndex(cbFontName->findText(QString::fromStdString(Panes.FontName)));
    else
        cbFontName->setEditText(QString::fromStdString(Panes.FontName));
    cbFontSize->setEditText(QString::fromStdString(Panes.FontSize));
    btnFontBold->setChecked(Panes.Bold);
    btnFontItalic->setChecked(Panes.Italic);
    btnFontUnderline->setChecked(Panes.Underline);
    // The range check matters because ApplySignColorType refills the list with a different length
    // for each colour type.
    if (Panes.ColorListIndex >= 0 && Panes.ColorListIndex < cbColorList->count())
        cbColorList->setCurrentIndex(Panes.ColorListIndex);
    cbOutline->setChecked(Panes.Outline);
    // The outline colour's complement subtracts it from white within 24 bits: red 0x0000FF gives
    // 0xFFFF00, which ToQColor turns into cyan text on the red check box.
    QPalette outlinePalette = btOutlineColor->palette();
    outlinePalette.setColor(QPalette::ButtonText, ToQColor(Panes.OutlineColor));
    btOutlineColor->setPalette(outlinePalette);
    // The check box in the outline colour, its text in the colour's complement.
    cbOutline->setStyleSheet(QString("QCheckBox { background-color: %1; color: %2; padding: 1px 3px; }")
                                 .arg(ToQColor(Panes.OutlineColor).name(),
                                      ToQColor(0xFFFFFF - (Panes.OutlineColor & 0xFFFFFF)).name()));
    // Horizontal codes are left 1, right 2, centre 3 and scatter 4; vertical codes are top 5,
    // middle 3 and bottom 6. Any other value leaves every button in its group up.
    btnAlignLeft->setChecked(Panes.HorzAlign == 1);
    btnAlignCenter->setChecked(Panes.HorzAlign == 3);
    btnAlignRight->setChecked(Panes.HorzAlign == 2);
    btnAlignScatter->setChecked(Panes.HorzAlign == 4);
    btnAlignTop->setChecked(Panes.VertAlign == 5);
    btnAlignMiddle->setChecked(Panes.VertAlign == 3);
    btnAlignBottom->setChecked(Panes.VertAlign == 6);
    ComboBox4->setEditText(QString::fromStdString(Panes.TextZoom));

    // Only three panels are filled, one per status string.
    for (int i = 0; i < 3; ++i) sbTextPanels[i]->setText(QString::fromStdString(Panes.TextStatus[i]));
    labImageSize->setText(QString::fromStdString(Panes.ImageSizeStatus));
    labDrawStatus->setText(QString::fromStdString(Panes.DrawStatus));

    // The list is rebuilt only when the frame count changes; otherwise captions are updated in
    // place, which keeps the scroll position.
    if (lbAnimFrames->count() != static_cast<int>(Panes.AnimFrames.size())) {
        lbAnimFrames->clear();
        for (const auto& caption : Panes.AnimFrames) lbAnimFrames->addItem(QString::fromStdString(caption));
    } else {
        for (int i = 0; i < lbAnimFrames->count(); ++i)
            lbAnimFrames->item(i)->setText(QString::fromStdString(Panes.AnimFrames[static_cast<size_t>(i)]));
    }
    lbAnimFrames->setCurrentRow(Panes.AnimFrameIndex);
    lbAnimFrames->viewport()->update();
    // Setting only on a difference avoids resetting the cursor while the user types a delay that
    // AnimCommand has already copied into Panes.
    if (edAnimFrameDelay->text().toStdString() != Panes.AnimFrameDelay)
        edAnimFrameDelay->setText(QString::fromStdString(Panes.AnimFrameDelay));
    btnAnimDelete->setEnabled(Panes.AnimDeleteEnabled);
    btnAnimUp->setEnabled(Panes.AnimUpEnabled);
    btnAnimDown->setEnabled(Panes.AnimDownEnabled);
    TDocumentForm* document = ActiveDocument();
    // The pane follows the image document's animation mode each time Panes is applied.
    if (document && document->DocumentKind() == TDocumentForm::dkImage)
        ShowAnimationPane(document->AnimationMode() ? document : nullptr);
}

void TMainForm::ApplySignColorType() {
    // 1. The colour type and mounting of the sign.
    int type = 1;
    {
        // The registry is opened read-only. An open failure is caught, which leaves the type at 1
        // unless ConfigColourType is set.
        platform::Registry registry;
        bool opened = false;
        try {
            opened = registry.OpenKeyReadOnly(RegistryRoot);
        } catch (const platform::Exception&) {
        }
        // A ConfigColourType of 0 or more overrides the registry, and only a negative value means
        // read the registry. A failed read keeps the type at 1.
        if (ConfigColourType >= 0) {
            type = ConfigColourType;
        } else if (opened) {
            try {
                type = NormalizeColorType(registry.ReadInteger("ColorType"));
            } catch (const platform::Exception&) {
            }
        }
        if (opened) {
            try {
                // SignRotate changes only when the key opened and the read succeeded; otherwise it
                // keeps its previous value.
                SignRotate = registry.ReadBool("SignRotate");
            } catch (const platform::Exception&) {
            }
        }
    }
    // Stored before the panes below are set, because UpdateRGBColorPane reads it through
    // ColorTypeHasRGBPane.
    SignColorType = type;

    // 2. The panes of the type.
    const std::vector<COLORREF> tri = TriColorSwatches(type);
    pnTriColorPane->setVisible(type <= 3);
    // Shows the first tri.size() swatches and hides the rest, so a three-colour type shows pnColor
    // 0 to 2; entries beyond eight are ignored.
    for (int i = 0; i < 8; ++i) {
        pnColor[i]->setVisible(i < static_cast<int>(tri.size()));
        if (i < static_cast<int>(tri.size())) pnColor[i]->SetColor(tri[static_cast<size_t>(i)]);
    }
    const std::vector<COLORREF> rgb = RGBSwatches(type);
    // An empty list leaves the grid's colours as they were; otherwise the first kRGBRows *
    // kRGBColumns entries are read in flat grid order.
    for (int t = 0; t < kRGBRows * kRGBColumns && !rgb.empty(); ++t) pnRGBColor[t]->SetColor(rgb[static_cast<size_t>(t)]);
    UpdateRGBColorPane();

    // 3. What the sign shows of the pane colours.
    Panes.Foreground = ToSignColor(Panes.Foreground);
    // Each pane colour is replaced by ToSignColor's result for it, and ApplyPanesToControls below
    // then shows the converted values.
    Panes.Background = ToSignColor(Panes.Background);
    Panes.RGBForeColor = ToSignColor(Panes.RGBForeColor);
    Panes.RGBBackColor = ToSignColor(Panes.RGBBackColor);

    // 4. The colour list of the type.
    {
        // Clearing and refilling the list fires currentIndexChanged; the hold keeps
        // ColorListChange from acting on those signals.
        const TFlagHold syncing(syncing_);
        cbColorList->clear();
        for (const std::string& entry : ColorListEntries(type)) cbColorList->addItem(QString::fromStdString(entry));
        // Lists differ by type, so the list index is recomputed from the text colour index in
        // TextDefaults.
        Panes.ColorListIndex = ColorIndexToListIndex(TextDefaults.Color);
    }
    ApplyPanesToControls();
    UpdateRGBColorPane();

    // 5. Every document renders for the new type.
    PostToEveryDocument(WM_DOC_COLORTYPECHANGED);
}

// ---------------------------------------------------------------- image tools

void TMainForm::DrawToolClick(int tool) {
    // Out-of-range tools are ignored. The change code sent to ToolChanged is 1 for a new tool and
    // 0 for a repeated click; parameter and colour changes use 3 for a change and 2 for none.
    if (tool < 0 || tool >= 10) return;
    const int change = tool != Panes.Tool ? 1 : 0;
    Panes.Tool = tool;
    // Checked in code as well, so the tool buttons also match when this is called from somewhere
    // other than a tool button.
    DrawTools[tool]->setChecked(true);
    const int* choice = ParamChoice(Panes, tool);
    // The list switches to the new tool's remembered choice, or 0 when the tool has none.
    lbToolParam->ShowTool(tool, choice ? *choice : 0);
    TDocumentForm* document = ActiveDocument();
    if (document && document->DocumentKind() == TDocumentForm::dkImage) document->ToolChanged(tool, change);
}

// Does nothing for tools without a list or for a negative row. Because the choice is written
// through the pointer, shapes that share ShapeStyle change together.
void TMainForm::ToolParamClick(int index) {
    int* choice = ParamChoice(Panes, Panes.Tool);
    if (!choice || index < 0) return;
    const int change = index != *choice ? 3 : 2;
    *choice = index;
    TDocumentForm* document = ActiveDocument();
    if (document && document->DocumentKind() == TDocumentForm::dkImage) document->ToolChanged(Panes.Tool, change);
}

// With colour types below 4 and an image document, the left and right buttons set the tri-colour
// foreground and background. In every other case they set the RGB pair, so a left click on a
// tri-colour swatch with a text document active changes RGBForeColor. Other buttons change nothing
// but still report code 2 to an image document.
void TMainForm::SwatchMouseDown(TColorSwatch* swatch, Qt::MouseButton button) {
    TDocumentForm* document = ActiveDocument();
    const bool image = document && document->DocumentKind() == TDocumentForm::dkImage;
    COLORREF* target = nullptr;
    TColorSwatch* pane = nullptr;
    if (SignColorType < 4 && image) {
        if (button == Qt::LeftButton) target = &Panes.Foreground, pane = pnForeground;
        if (button == Qt::RightButton) target = &Panes.Background, pane = pnBackground;
    } else {
        if (button == Qt::LeftButton) target = &Panes.RGBForeColor, pane = pnRGBForeColor;
        if (button == Qt::RightButton) target = &Panes.RGBBackColor, pane = pnRGBBackColor;
    }
    int change = 2;
    // Only a real change stores the colour, refreshes the list's custom colours and applies the
    // colour tool, and the image document then gets 3.
    if (target && *target != swatch->Color()) {
        *target = swatch->Color();
        pane->SetColor(*target);
        cbColorList->SetCustomColors(Panes.RGBForeColor, Panes.RGBBackColor);
        ApplyColorTool();
        change = 3;
    }
    if (image) document->ToolChanged(Panes.Tool, change);
}

// Only types above 3 with a PickColor service open the picker. Type 8 also passes the custom
// colour list and saves it after a confirmed pick. A cancelled pick returns before anything
// changes.
void TMainForm::RGBPaneClick(bool fore) {
    const int type = SignColorType;
    if (type <= 3 || !services_.PickColor) return;
    COLORREF color = fore ? Panes.RGBForeColor : Panes.RGBBackColor;
    std::vector<COLORREF> custom = CustomColors;
    if (!services_.PickColor(type, this, color, type == 8 ? &custom : nullptr)) return;
    if (type == 8) {
        CustomColors = custom;
        WriteCustomColors();
    }
    (fore ? Panes.RGBForeColor : Panes.RGBBackColor) = color;
    (fore ? pnRGBForeColor : pnRGBBackColor)->SetColor(color);
    cbColorList->SetCustomColors(Panes.RGBForeColor, Panes.RGBBackColor);
    ApplyColorTool();
}

// Open the same picker as clicking the fore or back pane.
void TMainForm::PickForeColor() { RGBPaneClick(true); }
void TMainForm::PickBackColor() { RGBPaneClick(false); }

void TMainForm::ImageZoomChange() {
    if (syncing_ || applyingZoom_) return;  // a change while the last one is applied is dropped
    const TFlagHold applying(applyingZoom_);
    // The document's zoom level is the index plus 3, so "1:8" (index 3) becomes level 6.
    Panes.ImageZoomIndex = cbImageZoom->currentIndex();
    TDocumentForm* document = ActiveDocument();
    if (document && document->DocumentKind() == TDocumentForm::dkImage)
        document->SetZoomLevel(Panes.ImageZoomIndex + 3);
}

void TMainForm::GridLinesClick() {
    // Toggles the stored state rather than reading the button, then sets the button to match, so
    // the two cannot drift apart.
    Panes.GridLines = !Panes.GridLines;
    btnViewGrids->setChecked(Panes.GridLines);
    // Posted to every document, not only the active one, with the new state as the last argument.
    PostToEveryDocument(WM_GRIDLINES, 1, Panes.GridLines ? 1 : 0);
}

void TMainForm::AnimCommand(int tag) {
    // Ignored while syncing_. Otherwise the list row and the delay text are copied into Panes
    // first, so the document reads the current values when it performs the command.
    if (syncing_) return;
    Panes.AnimFrameIndex = lbAnimFrames->currentRow();
    Panes.AnimFrameDelay = edAnimFrameDelay->text().toStdString();
    TDocumentForm* document = ActiveDocument();
    if (document && document->DocumentKind() == TDocumentForm::dkImage) document->PerformAnimCommand(tag);
}

// ---------------------------------------------------------------- text tools

bool TMainForm::UpdateTextDefaults() {
    // Copies every text control into Panes and TextDefaults, and returns whether the typed size
    // was accepted. The font name is taken as shown, even when it is not in the list.
    Panes.FontName = cbFontName->currentText().toStdString();
    Panes.Bold = btnFontBold->isChecked();
    Panes.Italic = btnFontItalic->isChecked();
    Panes.Underline = btnFontUnderline->isChecked();
    Panes.ColorListIndex = cbColorList->currentIndex();
    TextDefaults.FontName = Panes.FontName;
    const std::string sizeText = cbFontSize->currentText().toStdString();
    int size = 0;
    // "12" is accepted when FontSizeFits passes. Text that does not parse, or a size that fails
    // FontSizeFits, leaves Panes.FontSize and TextDefaults.FontSize unchanged and puts the last
    // accepted text back in the box.
    const bool sizeTaken = ParseDecimal(sizeText, size) && FontSizeFits(size);
    if (sizeTaken) {
        Panes.FontSize = sizeText;
        TextDefaults.FontSize = size;
    } else {
        // The box shows the size last shown, not a text that would be ignored.
        const TFlagHold syncing(syncing_);
        cbFontSize->setEditText(QString::fromStdString(Panes.FontSize));
    }
    // Style bits are bold 1, italic 2 and underline 4, so bold with underline gives 5.
    TextDefaults.FontStyle = (Panes.Bold ? 1 : 0) | (Panes.Italic ? 2 : 0) | (Panes.Underline ? 4 : 0);
    // An empty colour list (index -1) leaves the text colour as it was.
    if (Panes.ColorListIndex >= 0) TextDefaults.Color = ListIndexToColorIndex(Panes.ColorListIndex);
    TextDefaults.ForeColor = Panes.RGBForeColor;
    TextDefaults.BackColor = Panes.RGBBackColor;
    return sizeTaken;
}

// The text document, when the active document is one.
static TDocumentForm* ActiveText(const TMainForm& form) {
    // Returns null for image, schedule or missing documents, so the text handlers below skip the
    // document step for them.
    TDocumentForm* document = form.ActiveDocument();
    return document && document->DocumentKind() == TDocumentForm::dkText ? document : nullptr;
}

static void SayFontSizeRefused(QWidget* owner) {
    // The bounds in the message come from kMinFontSize and kMaxFontSize.
    platform::MessageBox(owner,
                         "Font size must be a whole number from " + std::to_string(kMinFontSize) + " to " +
                             std::to_string(kMaxFontSize) + ".",
                         "Error", platform::MB_OK | platform::MB_ICONERROR);
}

void TMainForm::TextFontChange() {
    // After applying the font, focus goes back to the document so typing continues there.
    if (syncing_) return;
    // A refused size is said; the rest of the font still applies, in the size the box shows.
    if (!UpdateTextDefaults()) SayFontSizeRefused(this);
    if (TDocumentForm* text = ActiveText(*this)) {
        text->ApplyFont();
        text->FormWidget()->setFocus();
    }
}

void TMainForm::FontSizeChange() {
    if (syncing_) return;
    // When the size is accepted, TextFontChange runs UpdateTextDefaults a second time on the same
    // text, which is accepted again, and then applies the font.
    if (UpdateTextDefaults()) {
        TextFontChange();
        return;
    }
    // Nothing else changed: the document keeps its font, as if the size had not been typed.
    SayFontSizeRefused(this);
    if (TDocumentForm* text = ActiveText(*this)) text->FormWidget()->setFocus();
}

// Ignores UpdateTextDefaults's result, so an unaccepted size in the box is reset here without a
// message.
void TMainForm::ApplyColorTool() {
    UpdateTextDefaults();
    UpdateRGBColorPane();
    if (TDocumentForm* text = ActiveText(*this)) {
        text->ApplyColor();
        text->FormWidget()->setFocus();
    }
}

void TMainForm::ColorListChange() {
    if (syncing_) return;
    ApplyColorTool();
}

// Ignored until created_ is set and while syncing_. The current outline colour is copied with the
// flag, so the document gets both together.
void TMainForm::OutlineClick() {
    if (!created_ || syncing_) return;
    Panes.Outline = cbOutline->isChecked();
    TextDefaults.Outline = Panes.Outline;
    TextDefaults.OutlineColor = Panes.OutlineColor;
    if (TDocumentForm* text = ActiveText(*this)) {
        text->ApplyOutline();
        text->FormWidget()->setFocus();
    }
}

void TMainForm::OutlineColorClick() {
    // Does nothing while the outline is off.
    if (!cbOutline->isChecked()) return;
    COLORREF color = Panes.OutlineColor;
    std::vector<COLORREF> custom = CustomColors;
    // Only a confirmed pick stores the colour and repaints the outline controls through
    // ApplyPanesToControls; the text document is told to apply its outline colour in either case.
    if (services_.PickColor && services_.PickColor(SignColorType, this, color, &custom)) {
        Panes.OutlineColor = color;
        TextDefaults.OutlineColor = color;
        ApplyPanesToControls();
    }
    if (TDocumentForm* text = ActiveText(*this)) {
        text->ApplyOutlineColor();
        text->FormWidget()->setFocus();
    }
}

// Clicking Centre while Left is down checks Centre, lifts Left and stores 3. Clicking Centre again
// lifts it and puts Left down, storing 1. Clicking Left while it is down lifts it with nothing put
// down, storing 0.
void TMainForm::HorzAlignClick(QToolButton* button) {
    // One of the four is down at most; lifting one puts "Auto Left Align" down.
    for (QToolButton* b : {btnAlignLeft, btnAlignCenter, btnAlignRight, btnAlignScatter})
        if (b != button && button->isChecked()) b->setChecked(false);
    if (button != btnAlignLeft && !button->isChecked()) btnAlignLeft->setChecked(true);
    Panes.HorzAlign = btnAlignLeft->isChecked()     ? 1
                      : btnAlignCenter->isChecked() ? 3
                      : btnAlignRight->isChecked()  ? 2
                      : btnAlignScatter->isChecked() ? 4
                                                     : 0;
    if (TDocumentForm* text = ActiveText(*this)) text->ApplyHorzAlign();
}

void TMainForm::VertAlignClick(QToolButton* button) {
    // Follows the same rules as the horizontal group, with Top as the fallback and codes 5, 3 and
    // 6, or 0 when none is down.
    for (QToolButton* b : {btnAlignTop, btnAlignMiddle, btnAlignBottom})
        if (b != button && button->isChecked()) b->setChecked(false);
    if (button != btnAlignTop && !button->isChecked()) btnAlignTop->setChecked(true);
    Panes.VertAlign = btnAlignTop->isChecked() ? 5 : btnAlignMiddle->isChecked() ? 3 : btnAlignBottom->isChecked() ? 6 : 0;
    if (TDocumentForm* text = ActiveText(*this)) text->ApplyVertAlign();
}

void TMainForm::TextZoomChange() {
    if (syncing_) return;
    // The text is stored as typed, such as "150%"; reading it is left to the document's ApplyZoom.
    Panes.TextZoom = ComboBox4->currentText().toStdString();
    if (TDocumentForm* text = ActiveText(*this)) text->ApplyZoom();
}

void TMainForm::FillFontList() {
    // Each enumerated family goes through FontEnumProc, which decides what enters the list. The
    // text shown before the refill is kept if it is still present.
    const TFlagHold syncing(syncing_);
    const QString previous = cbFontName->currentText();
    std::vector<std::string> families;
    for (const std::string& family : platform::EnumFontFamilies()) FontEnumProc(family, families);
    // Sorting ignores case, so "arial" sorts before "Courier".
    std::sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    cbFontName->clear();
    for (const std::string& family : families) cbFontName->addItem(QString::fromStdString(family));
    const int kept = cbFontName->findText(previous);
    // An empty previous text, as on the first fill, also falls back to "Times New Roman", which is
    // shown as edit text when it is not installed.
    if (!previous.isEmpty() && kept >= 0) {
        cbFontName->setCurrentIndex(kept);
    } else {
        const int standard = cbFontName->findText("Times New Roman");
        if (standard >= 0)
            cbFontName->setCurrentIndex(standard);
        else
            cbFontName->setEditText("Times New Roman");
    }
}

// ---------------------------------------------------------------- dial and hang-up

void TMainForm::DialClick(const std::string& number) {
    // Without a CommDialog service nothing happens. Only digits, spaces and commas are kept, so
    // "(01) 23-45" becomes "01 2345"; a plain button click passes an empty number. Afterwards the
    // buttons, phone menus and status are refreshed, since the dialog may have changed the
    // connection.
    if (!services_.CommDialog) return;
    std::string digits;
    for (char ch : number)
        if (ch == ' ' || ch == ',' || (ch >= '0' && ch <= '9')) digits += ch;
    services_.CommDialog(this, TShellServices::cmDial, digits);
    RefreshDialButtons();
    RefreshPhoneMenus();
    UpdateModemStatus();
}

void TMainForm::HangUpClick() {
    if (!services_.CommDialog) return;
    services_.CommDialog(this, TShellServices::cmHangUp, "");
    RefreshDialButtons();
    RefreshPhoneMenus();
    UpdateModemStatus();
}

// Without CommDialog, all four buttons are disabled. Otherwise dialling is enabled while
// disconnected and hanging up while connected, on both tool bar pages.
void TMainForm::RefreshDialButtons() {
    const bool available = static_cast<bool>(services_.CommDialog);
    const bool up = services_.ModemConnected && services_.ModemConnected();
    btnDial1->setEnabled(available && !up);
    btnDial2->setEnabled(available && !up);
    btnHungup1->setEnabled(available && up);
    btnHungup2->setEnabled(available && up);
}

// Registry failures leave the list empty, which gives both dial menus no items.
void TMainForm::RefreshPhoneMenus() {
    std::string list;
    try {
        platform::Registry registry;
        if (registry.OpenKeyReadOnly(RegistryRoot) && registry.ValueExists("PhoneList"))
            list = registry.ReadString("PhoneList");
    } catch (const platform::Exception&) {
    }
    // Splits on runs of CR and LF and drops empty parts, so "A\r\n\r\nB" gives the two lines "A"
    // and "B".
    const QStringList lines = QString::fromStdString(list).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
    for (QToolButton* button : {btnDial1, btnDial2}) {
        QMenu* menu = button->menu();
        // Clearing drops the previous items before the menu is rebuilt. Each new item dials its
        // own line, which DialClick filters to digits, spaces and commas.
        menu->clear();
        for (const QString& line : lines) {
            QAction* item = menu->addAction(line);
            const std::string number = line.toStdString();
            connect(item, &QAction::triggered, this, [this, number] { DialClick(number); });
        }
    }
    RefreshDialButtons();
}

void TMainForm::UpdateModemStatus() {
    // The label is hidden whenever no ModemConnected service reports a connection.
    const bool up = services_.ModemConnected && services_.ModemConnected();
    pnModemStatus->setVisible(up);
    if (!up) return;
    // Times are in days, the scale the multiplication by 86400 converts to seconds. A missing Now
    // service falls back to the platform clock, and a missing connected-time service shows
    // 00:00:00.
    const double now = services_.Now ? services_.Now() : platform::NowDateTime();
    const double since = services_.ModemConnectedTime ? services_.ModemConnectedTime() : now;
    // A gap of 0.0425 days is 3672 seconds, shown as 01:01:12. A negative gap is clamped to 0.
    const int64_t seconds = std::max<int64_t>(0, std::llround((now - since) * 86400.0));
    pnModemStatus->setText(QString("Connected %1:%2:%3")
                               .arg(seconds / 3600, 2, 10, QChar('0'))
                               .arg(seconds / 60 % 60, 2, 10, QChar('0'))
                               .arg(seconds % 60, 2, 10, QChar('0')));
}
