/*
 * Edits where each task of one schedule group lies on a picture of the sign screen. SetSchedule
 * lists the group's task and sequence children, and Prepare (called by Execute) lays out the
 * screen box in the scroll area and shows the chosen task. The spin edits (SpinChanged), frame
 * drags limited by ConstrainFrame and stored by TakeFrameRect, and choosing another task all write
 * the task's data and move the frame over it. guard_ is held through TFlagHold while the dialog
 * fills the combo box or the spin edits itself; ChooseTask and SpinChanged return early while it
 * is held.
 */
#include "signsoft/editors/task_rect_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/custom_drawn_widget.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/editors/drag_frames.h"
#include "signsoft/schedule/rdf_node.h"

using platform::Rect;

namespace {

// The frame reaches kFrameSpace past the task on every side; PlaceFrame adds this margin, and
// ConstrainFrame and OnFinishResize take it off again.
constexpr int kFrameSpace = 5;  // room for the frame's drag points round the task
constexpr platform::COLORREF kSilver = 0xC0C0C0;
constexpr platform::COLORREF kTaskOutline = 0x808080;

}  // namespace

// The screen: a black border round the sign's pixels, the group's tasks dotted on it.
class TTaskScreenBox : public platform::CustomDrawnWidget {
public:
    // tasks_ refers to the dialog's own vector, so the box draws whatever list SetSchedule last
    // built.
    TTaskScreenBox(QWidget* parent, const std::vector<TRdfNode*>& tasks) : CustomDrawnWidget(parent), tasks_(tasks) {}

protected:
    void Paint(platform::DeviceContext& dc, const Rect&) override {
        const Rect all = ClientRect();
        dc.FrameRect(all, platform::Brush::SolidColor(0));
        // Clipping to the area inside the 1-pixel border keeps the silver fill and the task
        // outlines off the border.
        dc.IntersectClipRect({1, 1, all.right - 1, all.bottom - 1});
        dc.FillRect(all, platform::Brush::SolidColor(kSilver));
        dc.SelectPen({platform::PenStyle::Dot, 1, kTaskOutline});
        dc.SelectBrush(platform::Brush::Hollow());
        dc.SetBkMode(platform::BackgroundMode::Transparent);
        for (const TRdfNode* node : tasks_) {
            const TRdfObject& t = *node->Data;
            // The +1 steps past the border, so sign pixel (0, 0) lies at box pixel (1, 1).
            dc.Rectangle(t.Left + 1, t.Top + 1, t.Left + t.Width + 1, t.Top + t.Height + 1);
        }
    }

private:
    const std::vector<TRdfNode*>& tasks_;
};

TSetTaskRectDlg::TSetTaskRectDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Set Task Active Area"));
    ComboBox1 = new QComboBox(this);
    auto spin = [this](int minimum) {
        auto* s = new QSpinBox(this);
        // 32767 is only a starting maximum: Layout lowers the Width and Height maxima to the
        // screen size.
        s->setRange(minimum, 32767);
        return s;
    };
    SpinEdit1 = spin(0);
    SpinEdit2 = spin(0);
    SpinEdit3 = spin(1);
    SpinEdit4 = spin(1);
    // Tag 1 marks the size spins, so SpinChanged can tell a size change from a position change
    // (the position spins read 0).
    SpinEdit3->setProperty("Tag", 1);
    SpinEdit4->setProperty("Tag", 1);
    Label1 = new QLabel(this);
    ScrollBox1 = new QScrollArea(this);
    // Not resizable, so content_ keeps the size Layout gives it, and a screen larger than the
    // viewport scrolls.
    ScrollBox1->setWidgetResizable(false);
    content_ = new QWidget;
    ScrollBox1->setWidget(content_);
    pbScreenBox = new TTaskScreenBox(content_, tasks_);
    Frame = new TResizeFrame(content_);
    Frame->Movable = true;
    Frame->Tracking = false;
    Frame->SetDragPointSize(kFrameSpace);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(ComboBox1, 1);
    for (auto [text, s] : {std::pair{"Left", SpinEdit1}, {"Top", SpinEdit2}, {"Width", SpinEdit3}, {"Height", SpinEdit4}}) {
        top->addWidget(new QLabel(QString::fromUtf8(text), this));
        top->addWidget(s);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1, 1);
    bottom->addWidget(CloseButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(ScrollBox1, 1);
    main->addLayout(bottom);
    resize(560, 300);

    connect(CloseButton, &QPushButton::clicked, this, [this] { done(1); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) { ChooseTask(i); });
    for (QSpinBox* s : {SpinEdit1, SpinEdit2, SpinEdit3, SpinEdit4})
        connect(s, &QSpinBox::valueChanged, this, [this, s] { SpinChanged(s); });
    // ConstrainFrame limits every drag step. The rubber band is taken as the task area as it
    // stands, while the final bounds have kFrameSpace taken off each side first.
    Frame->OnDragingBorder = [this](TResizeFrame*, int point, int& dx, int& dy) { ConstrainFrame(point, dx, dy); };
    Frame->OnFrameResize = [this](TResizeFrame*, Rect& band) { TakeFrameRect(band); };
    Frame->OnFinishResize = [this](TResizeFrame* f) {
        const Rect b = f->Bounds();
        TakeFrameRect({b.left + kFrameSpace, b.top + kFrameSpace, b.right - kFrameSpace, b.bottom - kFrameSpace});
    };
}

TSetTaskRectDlg::~TSetTaskRectDlg() = default;

void TSetTaskRectDlg::SetSchedule(TRdfNode& root, TRdfNode& group, TRdfNode* selected) {
    root_ = &root;
    tasks_.clear();
    // Filling the combo box fires currentIndexChanged, which ChooseTask ignores under the guard;
    // Prepare chooses the task later, once the box is laid out.
    const TFlagHold guard(guard_);
    ComboBox1->clear();
    int chosen = 0;
    for (const auto& child : group.Children()) {
        // Only task and sequence children are kept, and tasks_ and the combo entries share the
        // same indexes.
        if (child->Kind() != nkTask && child->Kind() != nkSequence) continue;
        if (child.get() == selected) chosen = static_cast<int>(tasks_.size());
        tasks_.push_back(child.get());
        ComboBox1->addItem(QString::fromStdString(child->Name));
    }
    // If selected is not among the listed children, the first one is chosen. With no children the
    // index is -1, and ChosenTask returns nullptr.
    ComboBox1->setCurrentIndex(tasks_.empty() ? -1 : chosen);
}

platform::Point TSetTaskRectDlg::ScreenBoxPos() const { return {pbScreenBox->x(), pbScreenBox->y()}; }

void TSetTaskRectDlg::Layout() {
    // A zero screen size is raised to 1 for the box and the maxima, while the label still shows
    // the stored size.
    const int sw = std::max(root_->Data->Width, 1), sh = std::max(root_->Data->Height, 1);
    const QSize view = ScrollBox1->viewport()->size();
    const int boxW = sw + 2, boxH = sh + 2;
    // Centred in a direction where the box is smaller than the scroll box; room for the
    // frame's drag points round it.
    const int left = boxW < view.width() ? (view.width() - boxW) / 2 : kFrameSpace;
    const int top = boxH < view.height() ? (view.height() - boxH) / 2 : kFrameSpace;
    content_->resize(std::max(view.width(), boxW + 2 * kFrameSpace), std::max(view.height(), boxH + 2 * kFrameSpace));
    pbScreenBox->setGeometry(left, top, boxW, boxH);
    // Only the sizes get a screen maximum; SpinChanged keeps position plus size within it.
    SpinEdit3->setMaximum(sw);
    SpinEdit4->setMaximum(sh);
    Label1->setText(QString::asprintf("Screen Size: %dx%d", root_->Data->Width, root_->Data->Height));
}

void TSetTaskRectDlg::Prepare() {
    if (!root_) return;
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    Layout();
    // This runs after Layout, because PlaceFrame reads the box position that Layout has just set.
    ChooseTask(ComboBox1->currentIndex());
}

bool TSetTaskRectDlg::Execute() {
    if (!root_) return false;
    Prepare();
    return exec() == 1;
}

TRdfNode* TSetTaskRectDlg::ChosenTask() const {
    const int i = ComboBox1->currentIndex();
    return i >= 0 && i < static_cast<int>(tasks_.size()) ? tasks_[static_cast<size_t>(i)] : nullptr;
}

void TSetTaskRectDlg::ShowRect(const TRdfNode& task) {
    const TFlagHold guard(guard_);
    // A value outside a spin's range is shown clamped (a width of 0 shows as 1), while the task
    // keeps its value until the next edit stores the spins.
    SpinEdit3->setValue(task.Data->Width);
    SpinEdit4->setValue(task.Data->Height);
    SpinEdit1->setValue(task.Data->Left);
    SpinEdit2->setValue(task.Data->Top);
}

void TSetTaskRectDlg::PlaceFrame() {
    const TRdfNode* task = ChosenTask();
    if (!task) {
        Frame->hide();
        return;
    }
    const TRdfObject& t = *task->Data;
    const platform::Point box = ScreenBoxPos();
    // The frame's origin is the box position, plus the border, plus the task offset, minus
    // kFrameSpace. For example, a box at (151, 20) and a 30 x 8 task at (10, 4) give a frame at
    // (157, 20) sized 40 x 18.
    Frame->setGeometry(box.x + 1 + t.Left - kFrameSpace, box.y + 1 + t.Top - kFrameSpace, t.Width + 2 * kFrameSpace,
                       t.Height + 2 * kFrameSpace);
    Frame->show();
    // The frame and the screen box are both children of content_; raising the frame keeps it above
    // the box.
    Frame->raise();
    pbScreenBox->Invalidate();
}

void TSetTaskRectDlg::ChooseTask(int index) {
    // Also drops the -1 from a cleared combo box and any call made before SetSchedule.
    if (guard_ || !root_ || index < 0 || index >= static_cast<int>(tasks_.size())) return;
    ShowRect(*tasks_[static_cast<size_t>(index)]);
    PlaceFrame();
}

void TSetTaskRectDlg::ConstrainFrame(int dragPoint, int& dx, int& dy) const {
    const Rect b = Frame->Bounds();
    // r is the task area inside the frame, and s is the screen inside the box's border, both in
    // content_ coordinates.
    const Rect r{b.left + kFrameSpace, b.top + kFrameSpace, b.right - kFrameSpace, b.bottom - kFrameSpace};
    const QRect box = pbScreenBox->geometry();
    const Rect s{box.left() + 1, box.top() + 1, box.left() + box.width() - 1, box.top() + box.height() - 1};
    // One axis: lo/hi edges of the task and the screen, which edges move, and the offset.
    auto axis = [](int lo, int hi, int screenLo, int screenHi, bool movesLo, bool movesHi, bool moves, int& d) {
        const int size = hi - lo;
        // A move shifts both edges, so the offset is clamped to keep the whole rectangle on the
        // screen. For example, lo 10, screenLo 6 and d -8 give d = -4.
        if (moves) {
            if (lo + d < screenLo)
                d = screenLo - lo;
            else if (hi + d > screenHi)
                d = screenHi - hi;
            return;
        }
        // A left or top edge stops at the screen edge and leaves at least 1 pixel; for example,
        // size 5 and d 7 give d = 4.
        if (movesLo) {
            if (lo + d < screenLo)
                d = screenLo - lo;
            else if (size - d <= 0)
                d = size - 1;
        }
        // The same for the right or bottom edge; for example, size 5 and d -9 give d = -4.
        if (movesHi) {
            if (hi + d > screenHi)
                d = screenHi - hi;
            else if (size + d <= 0)
                d = 1 - size;
        }
    };
    // Each axis reads its own edge bits from dragPoint, together with the shared move bit.
    const bool move = dragPoint & rfMove;
    axis(r.left, r.right, s.left, s.right, dragPoint & rfLeft, dragPoint & rfRight, move, dx);
    axis(r.top, r.bottom, s.top, s.bottom, dragPoint & rfTop, dragPoint & rfBottom, move, dy);
}

void TSetTaskRectDlg::TakeFrameRect(const Rect& area) {
    TRdfNode* task = ChosenTask();
    if (!task) return;
    const platform::Point box = ScreenBoxPos();
    TRdfObject& t = *task->Data;
    // This is the inverse of PlaceFrame: subtracting the box position and the border turns content
    // coordinates into sign pixels.
    t.Left = area.left - box.x - 1;
    t.Top = area.top - box.y - 1;
    t.Width = area.Width();
    t.Height = area.Height();
    // ShowRect holds the guard, so updating the spins here does not re-enter SpinChanged and move
    // the frame in the middle of a drag.
    ShowRect(*task);
    pbScreenBox->Invalidate();
}

void TSetTaskRectDlg::SpinChanged(QSpinBox* spin) {
    if (guard_) return;
    TRdfNode* task = ChosenTask();
    if (!task) return;
    const bool sizeSpin = spin->property("Tag").toInt() == 1;
    // One axis: a position too far moves back, or a typed position narrows the size
    // first (whose own change then moves the position).
    auto fit = [&](QSpinBox* position, QSpinBox* size) {
        // For example, on a 96-wide screen with Width 20, typing Left 80 first lowers Width to 19.
        // That change re-enters SpinChanged as a size change and moves Left to 77, after which
        // both calls store 77 and 19.
        if (position->value() < 0) position->setValue(0);
        const int maximum = size->maximum();
        if (position->value() > maximum - size->value()) {
            if (sizeSpin || size->value() <= size->minimum())
                position->setValue(maximum - size->value());
            else
                size->setValue(size->value() - 1);
        }
    };
    fit(SpinEdit1, SpinEdit3);
    fit(SpinEdit2, SpinEdit4);
    // The spins are read after fitting, including any nested changes, so the task takes their
    // final values.
    TRdfObject& t = *task->Data;
    t.Left = SpinEdit1->value();
    t.Top = SpinEdit2->value();
    t.Width = SpinEdit3->value();
    t.Height = SpinEdit4->value();
    PlaceFrame();
}
