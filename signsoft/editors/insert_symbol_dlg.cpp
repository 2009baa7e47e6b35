/*
 * Runs the character map dialog. The constructor builds the grid, subset combo, block check list
 * and magnifier, wires their callbacks, reads which blocks are enabled and calls Rebuild. Rebuild
 * copies the list's checks into Blocks, refills the combo with the checked blocks, relays the grid
 * through Layout and ends in CurrentChange. CurrentChange moves the magnifier over the current
 * cell, selects that cell's block in the combo and shows the cell's code. Cells are drawn only
 * when DrawsCode finds a glyph, and its answers stay in glyphCache_ until SetFontFile clears them.
 * g_instance lets ShowSymbols reuse one dialog, and the destructor stores the block flags.
 */
#include "signsoft/editors/insert_symbol_dlg.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/registry.h"
#include "platform/gdi/sys_color.h"
#include "signsoft/base/conversions.h"
#include "signsoft/editors/registry_guard.h"
#include "signsoft/editors/symbol_grid.h"
#include "signsoft/editors/text_form.h"
#include "signsoft/sign/sign_address.h"

using namespace platform;

namespace {

// Pixel sizes for MakeFont, which passes them as a negative height.
constexpr int kGridFontPixels = 13;
constexpr int kMagnifierFontPixels = 32;
// Side of the square magnifier. CurrentChange subtracts half of it (22) from the cell centre so
// the magnifier sits centred on the cell.
constexpr int kMagnifierSize = 44;
// Set in a glyphCache_ entry once its code has been asked of the font; bit 0 then holds the
// answer.
constexpr uint8_t kTested = 0x80;

// The first dialog made. The destructor clears it only when it is that dialog.
TInsertSymbolDlg* g_instance = nullptr;

std::string UnicodeKey() { return std::string(RegistryRoot) + "\\Unicode"; }

// The current document of the MDI area in the window, when it is a text window.
TTextForm* CurrentTextForm(QWidget* window) {
    if (!window) return nullptr;
    // Only the first MDI area with a current sub-window is looked at. A document there that is not
    // a TTextForm gives nullptr.
    for (QMdiArea* area : window->findChildren<QMdiArea*>())
        if (QMdiSubWindow* sub = area->currentSubWindow()) return dynamic_cast<TTextForm*>(sub->widget());
    return nullptr;
}

}  // namespace

// ---- TSymbolMagnifier

TSymbolMagnifier::TSymbolMagnifier(QWidget* parent) : CustomDrawnWidget(parent) {}

// The damaged rect is ignored: the callback is given the whole client rect.
void TSymbolMagnifier::Paint(DeviceContext& dc, const Rect&) {
    if (OnPaint) OnPaint(dc, ClientRect());
}

// ---- TInsertSymbolDlg

TInsertSymbolDlg::TInsertSymbolDlg(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint), Blocks(DefaultUnicodeBlocks()), glyphCache_(0x10000, 0) {
    // A second dialog built directly does not replace the registered one.
    if (!g_instance) g_instance = this;
    setWindowTitle(QStringLiteral("Insert Symbol"));
    setModal(false);
    gridFont_ = MakeFont(kGridFontPixels);
    magnifierFont_ = MakeFont(kMagnifierFontPixels);

    DrawGrid1 = new TSymbolGrid(this);
    // As wide as all the columns plus the vertical scroll bar.
    DrawGrid1->setFixedWidth(TSymbolGrid::kColumns * TSymbolGrid::kCellSize + TSymbolGrid::ScrollBarThickness());
    DrawGrid1->setMinimumHeight(10 * TSymbolGrid::kCellSize);
    ComboBox1 = new QComboBox(this);
    Label2 = new QLabel(this);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Customize"));
    SpeedButton1->setCheckable(true);
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->hide();
    // Through this filter the list unchecks Customize when it loses focus (see eventFilter).
    CheckListBox1->installEventFilter(this);
    Panel1 = new TSymbolMagnifier(this);
    Panel1->setFixedSize(kMagnifierSize, kMagnifierSize);
    // Presses pass through the magnifier to the grid beneath it, so clicking where it sits still
    // acts on the grid.
    Panel1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Panel1->hide();
    Button1 = new QPushButton(QStringLiteral("Insert"), this);
    Button2 = new QPushButton(QStringLiteral("Close"), this);
    // Close is the default button, so Enter closes the dialog rather than inserting.
    Button2->setDefault(true);

    DrawGrid1->OnDrawCell = [this](DeviceContext& dc, int cell, const Rect& rect, bool current) {
        DrawCell(dc, cell, rect, current);
    };
    DrawGrid1->OnCurrentChange = [this] { CurrentChange(); };
    // The magnifier is shown first, then CurrentChange moves it over the pressed cell.
    DrawGrid1->OnLeftPress = [this] {
        Panel1->show();
        Panel1->raise();
        CurrentChange();
    };
    DrawGrid1->OnExit = [this] { HideMagnifier(); };
    Panel1->OnPaint = [this](DeviceContext& dc, const Rect& client) { PaintMagnifier(dc, client); };
    connect(ComboBox1, &QComboBox::activated, this, [this](int index) { SubsetChange(index); });
    connect(SpeedButton1, &QToolButton::toggled, this, [this](bool down) { ShowCheckList(down); });
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { CheckChange(); });
    connect(Button1, &QPushButton::clicked, this, [this] { InsertClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { close(); });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Subset"), this));
    top->addWidget(ComboBox1, 1);
    top->addWidget(SpeedButton1);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(DrawGrid1, 1);
    gridRow->addWidget(CheckListBox1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label2, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(gridRow, 1);
    layout->addLayout(bottom);

    // The flags are loaded before the list is filled, so each item's check shows the stored state.
    LoadFlags();
    {
        // Signals are blocked so setting each check does not call CheckChange, which would rebuild
        // once per item.
        const QSignalBlocker quiet(CheckListBox1);
        for (size_t i = 0; i < Blocks.size(); ++i) {
            // Blocks that Shown rejects get no list item, so Rebuild never changes their Enabled
            // flag.
            if (!Blocks[i].Shown()) continue;
            auto* item = new QListWidgetItem(QString::fromStdString(Blocks[i].Name), CheckListBox1);
            // The item keeps its index into Blocks, because skipped blocks make list rows and
            // block indices differ.
            item->setData(Qt::UserRole, static_cast<int>(i));
            // Basic Latin is always there.
            if (i == 0) Blocks[i].Enabled = true;
            // With no flags, block 0 cannot be checked, unchecked or selected, so it stays
            // checked.
            item->setFlags(i == 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(Blocks[i].Enabled ? Qt::Checked : Qt::Unchecked);
        }
    }
    Rebuild();
}

TInsertSymbolDlg::~TInsertSymbolDlg() {
    platform::ReleaseChildFocus(this);
    if (g_instance == this) g_instance = nullptr;
    // The flags are stored only here, when the dialog is destroyed, not each time it is closed.
    SaveFlags();
}

TInsertSymbolDlg* TInsertSymbolDlg::Instance() { return g_instance; }

TInsertSymbolDlg* TInsertSymbolDlg::ShowSymbols(QWidget* mainWindow) {
    // A new dialog is made only when none is registered, so its constructor registers it.
    TInsertSymbolDlg* dialog = g_instance ? g_instance : new TInsertSymbolDlg(mainWindow);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    dialog->DrawGrid1->setFocus();
    return dialog;
}

void TInsertSymbolDlg::LoadFlags() {
    Registry registry;
    // Without the key, every block keeps its default flag.
    if (!registry.OpenKeyReadOnly(UnicodeKey())) return;
    // The first value that cannot be read ends the reading; the rest keep their defaults.
    Guarded([&] {
        // Each flag is read under the block's Name.
        for (TUnicodeBlock& block : Blocks) block.Enabled = registry.ReadBool(block.Name);
    });
}

void TInsertSymbolDlg::SaveFlags() const {
    Registry registry;
    // true creates the key when it is missing.
    if (!registry.OpenKey(UnicodeKey(), true)) return;
    Guarded([&] {
        for (const TUnicodeBlock& block : Blocks) registry.WriteBool(block.Name, block.Enabled);
    });
}

std::shared_ptr<Font> TInsertSymbolDlg::MakeFont(int pixels) const {
    LogFont description;
    description.faceName = "Times New Roman";
    description.height = -pixels;
    description.quality = FontQuality::Antialiased;
    // Each call makes a new Font, which is why SetFontFile remakes both fonts.
    return fontFile_.empty() ? Font::Create(description) : std::make_shared<Font>(description, fontFile_);
}

void TInsertSymbolDlg::SetFontFile(const std::string& file) {
    fontFile_ = file;
    gridFont_ = MakeFont(kGridFontPixels);
    magnifierFont_ = MakeFont(kMagnifierFontPixels);
    // The cached answers belong to the old grid font, so all return to untested.
    std::fill(glyphCache_.begin(), glyphCache_.end(), 0);
    DrawGrid1->Invalidate();
    Panel1->Invalidate();
}

bool TInsertSymbolDlg::DrawsCode(int code) {
    // Negative codes and codes beyond the 0x10000 cache slots count as not drawn.
    if (code < 0 || code >= 0x10000) return false;
    uint8_t& cached = glyphCache_[static_cast<size_t>(code)];
    // The first call for 0x41 stores 0x81 or 0x80. Later calls read bit 0 without asking the font.
    if (!(cached & kTested)) cached = kTested | (gridFont_->HasGlyph(static_cast<char32_t>(code)) ? 1 : 0);
    return cached & 1;
}

int TInsertSymbolDlg::CurrentCode() const { return Layout.CodeOfCell(DrawGrid1->Current()); }

void TInsertSymbolDlg::Rebuild() {
    // The checks go into Blocks first, so the combo and Layout below see the user's choice.
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem* item = CheckListBox1->item(i);
        Blocks[static_cast<size_t>(item->data(Qt::UserRole).toInt())].Enabled = item->checkState() == Qt::Checked;
    }
    {
        // No listener sees the combo while it is cleared and refilled.
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->clear();
        for (int i = 0; i < CheckListBox1->count(); ++i) {
            const QListWidgetItem* item = CheckListBox1->item(i);
            // The item data is the block index, which CurrentChange finds with findData and
            // SubsetChange reads back.
            if (item->checkState() == Qt::Checked) ComboBox1->addItem(item->text(), item->data(Qt::UserRole));
        }
    }
    // Layout, made over Blocks, is rebuilt after the flags change, and the grid is then given its
    // new cell count.
    Layout.Rebuild();
    DrawGrid1->SetCellCount(Layout.CellCount());
    // Refreshes the magnifier, combo and label for whatever cell is current after the resize.
    CurrentChange();
}

void TInsertSymbolDlg::CheckChange() {
    // The current cell number can stay the same while a different block moves under it.
    const int before = Layout.BlockOfCell(DrawGrid1->Current());
    Rebuild();
    const int after = Layout.BlockOfCell(DrawGrid1->Current());
    // CurrentChange inside Rebuild has already selected the new block in the combo, so this jumps
    // to that block's first cell.
    if (after != before) SubsetChange(ComboBox1->currentIndex());
}

void TInsertSymbolDlg::SubsetChange(int index) {
    // An index of -1 (no selection) or a stale index is ignored.
    if (index < 0 || index >= ComboBox1->count()) return;
    const int cell = Layout.FirstCellOfBlock(ComboBox1->itemData(index).toInt());
    // A negative first cell leaves the grid as it is.
    if (cell < 0) return;
    const int row = cell / TSymbolGrid::kColumns;
    // Scrolls only when the row is off screen. The top row is capped so the last page stays full:
    // with 40 rows and 10 visible, a block at row 35 gives top row min(35, 30) = 30.
    if (row < DrawGrid1->TopRow() || row >= DrawGrid1->TopRow() + DrawGrid1->VisibleRowCount())
        DrawGrid1->SetTopRow(std::min(row, std::max(DrawGrid1->RowCount() - DrawGrid1->VisibleRowCount(), 0)));
    DrawGrid1->SetCurrent(cell);
}

void TInsertSymbolDlg::CurrentChange() {
    const int cell = DrawGrid1->Current();
    const Rect r = DrawGrid1->CellRect(cell);
    // The centre is mapped from grid to dialog coordinates because the magnifier is a child of the
    // dialog.
    const QPoint centre = DrawGrid1->mapTo(this, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Panel1->move(centre.x() - kMagnifierSize / 2, centre.y() - kMagnifierSize / 2);
    Panel1->Invalidate();
    const int block = Layout.BlockOfCell(cell);
    {
        const QSignalBlocker quiet(ComboBox1);
        // findData gives -1 for a block missing from the combo, which clears the selection.
        ComboBox1->setCurrentIndex(ComboBox1->findData(block));
    }
    const int code = Layout.CodeOfCell(cell);
    // An empty cell (negative code) clears the label.
    Label2->setText(code < 0 ? QString()
                             : QString::fromStdString("Unicode: " + WordToHex(static_cast<uint16_t>(code), false)));
}

void TInsertSymbolDlg::DrawCentred(DeviceContext& dc, Font& font, int code, const Rect& rect, COLORREF color) {
    // One UTF-16 unit is enough, since callers pass only codes that DrawsCode accepted, all below
    // 0x10000.
    const std::u16string text(1, static_cast<char16_t>(code));
    const Glyph& glyph = font.GlyphFor(static_cast<char32_t>(code));
    // Centred by the glyph's advance across and the font's height down. A 20-pixel-wide cell and a
    // 12-pixel advance give x = left + 4.
    const int x = rect.left + (rect.Width() - glyph.advance) / 2;
    const int y = rect.top + (rect.Height() - font.Metrics().height) / 2;
    dc.SetTextColor(color);
    dc.SetBkMode(BackgroundMode::Transparent);
    dc.TextOut(x, y, text);
}

void TInsertSymbolDlg::DrawCell(DeviceContext& dc, int cell, const Rect& rect, bool current) {
    // The background is filled before the empty or undrawable check, so such cells still show the
    // highlight when current.
    dc.FillRect(rect, Brush::SolidColor(GetSysColor(current ? COLOR_HIGHLIGHT : COLOR_WINDOW)));
    const int code = Layout.CodeOfCell(cell);
    if (code < 0 || !DrawsCode(code)) return;
    dc.SelectFont(gridFont_);
    DrawCentred(dc, *gridFont_, code, rect, GetSysColor(current ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
}

void TInsertSymbolDlg::PaintMagnifier(DeviceContext& dc, const Rect& client) {
    dc.FillRect(client, Brush::SolidColor(GetSysColor(COLOR_HIGHLIGHT)));
    dc.FrameRect(client, Brush::SolidColor(GetSysColor(COLOR_WINDOWTEXT)));
    const int code = CurrentCode();
    // With no glyph, the magnifier stays a framed highlight box.
    if (code < 0 || !DrawsCode(code)) return;
    dc.SelectFont(magnifierFont_);
    DrawCentred(dc, *magnifierFont_, code, client, GetSysColor(COLOR_HIGHLIGHTTEXT));
}

void TInsertSymbolDlg::InsertClick() {
    const int code = CurrentCode();
    // When ActiveTextForm is set, it replaces the lookup in the owner window's MDI area.
    TTextForm* form = ActiveTextForm ? ActiveTextForm() : CurrentTextForm(parentWidget() ? parentWidget()->window() : nullptr);
    // With no text window or no character nothing is inserted, but focus still returns to the
    // grid.
    if (form && code >= 0) form->InsertCharacter(static_cast<char16_t>(code));
    DrawGrid1->setFocus();
}

void TInsertSymbolDlg::ShowCheckList(bool show) {
    CheckListBox1->setVisible(show);
    if (show)
        CheckListBox1->setFocus();
    else
        DrawGrid1->setFocus();
}

void TInsertSymbolDlg::HideMagnifier() {
    Panel1->hide();
    update();
}

bool TInsertSymbolDlg::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the block list puts it away.
    if (watched == CheckListBox1 && event->type() == QEvent::FocusOut && CheckListBox1->isVisible())
        SpeedButton1->setChecked(false);
    return QDialog::eventFilter(watched, event);
}

void TInsertSymbolDlg::mousePressEvent(QMouseEvent* event) {
    // A press that reaches the dialog itself hides the magnifier.
    HideMagnifier();
    QDialog::mousePressEvent(event);
}

void TInsertSymbolDlg::hideEvent(QHideEvent* event) {
    Panel1->hide();
    // Unchecking Customize hides the list through its toggled handler, so it starts closed when
    // the dialog is shown again.
    SpeedButton1->setChecked(false);
    CheckListBox1->hide();
    QDialog::hideEvent(event);
}
