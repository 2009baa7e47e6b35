#pragma once
#include <QDialog>
#include <vector>

#include "platform/gdi/geometry.h"
#include "platform/ui/custom_drawn_widget.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class TRdfNode;
class TResizeFrame;

// "Set Task Active Area": the sign screen at one screen pixel per sign pixel with every task
// of one group as a dotted rectangle; the chosen task's rectangle is moved and resized
// with the mouse or typed. Changes go straight into the tasks.
class TSetTaskRectDlg : public QDialog {
public:
    explicit TSetTaskRectDlg(QWidget* parent = nullptr);
    ~TSetTaskRectDlg() override;

    // root: its size is the sign screen; group: the node whose children are listed;
    // selected: preselected when it is one of them.
    void SetSchedule(TRdfNode& root, TRdfNode& group, TRdfNode* selected);
    // Sizes and centres the screen box, sets the maxima and the label, chooses the task.
    void Prepare();
    // Prepares and shows the dialog modally; true when closed with "Close" (Enter and Escape
    // close it alike).
    bool Execute();

    // The task chosen in the list (nullptr when none).
    TRdfNode* ChosenTask() const;
    // Puts the chosen task's rectangle into the spin edits and the frame over it.
    void ChooseTask(int index);
    // The frame asks before every move or resize; dx and dy are limited so that the task
    // stays on the screen and at least 1 x 1.
    void ConstrainFrame(int dragPoint, int& dx, int& dy) const;
    // The task's rectangle from where the frame (or its rubber band) stands.
    void TakeFrameRect(const platform::Rect& taskArea);
    // A spin edit changed: the rectangle is kept on the screen, then stored.
    void SpinChanged(QSpinBox* spin);
    // Where the screen box lies in the scroll box's content.
    platform::Point ScreenBoxPos() const;

    QComboBox* ComboBox1;
    QSpinBox* SpinEdit1;  // Left
    QSpinBox* SpinEdit2;  // Top
    QSpinBox* SpinEdit3;  // Width
    QSpinBox* SpinEdit4;  // Height
    QLabel* Label1;
    QScrollArea* ScrollBox1;
    platform::CustomDrawnWidget* pbScreenBox;
    TResizeFrame* Frame;
    QPushButton* CloseButton;

    void reject() override { done(1); }

private:
    void Layout();
    void PlaceFrame();
    void ShowRect(const TRdfNode& task);

    TRdfNode* root_ = nullptr;
    std::vector<TRdfNode*> tasks_;
    QWidget* content_;
    bool guard_ = false;
};
