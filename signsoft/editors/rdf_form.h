#pragma once
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/ui/message_window.h"
#include "signsoft/editors/document_file.h"
#include "signsoft/schedule/rdf_schedule.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAdvPreview;
class TColorPanel;
class TMainFormHooks;
class TQVOpenDialog;
class TRdfRefreshThread;

// The document window of one schedule: the tree of sequences, tasks and frames with a small
// live preview below it, and the "Frame", "Task" and "Root" pages of the selection on the
// right. It answers the main window's document messages, checks the schedule before a send
// and writes the sign's play list. A second preview shows in the preview window while the
// window is active.
class TRdfForm : public QWidget, public platform::MessageWindow {
public:
    explicit TRdfForm(TMainFormHooks& mainForm, QWidget* parent = nullptr);
    ~TRdfForm() override;

    // ---- the document
    TRdfSchedule& Schedule() { return schedule_; }
    const std::string& FileName() const { return fileName_; }
    // Stores the name and shows it as the caption when it differs (case-insensitive).
    void SetFileName(const std::string& fileName);
    // Clamps the rectangles, drops unused sources and writes the file.
    void SaveToFile(const std::string& fileName);
    // Reads a schedule file ("Bad .rdf file format.", ... are thrown; the window keeps
    // what it had). A file whose tree can be read only in part shows that part: the user
    // is told, the document counts as changed, and Save asks for a file name, so that the
    // file is not replaced by the part without the user choosing it.
    void LoadFromFile(const std::string& fileName);
    // The play list of the tree from node (the root: the whole schedule).
    void WriteAutorunRdf(TRdfNode& node, platform::Stream& stream);
    // Pictures stored as ".bmp" go to the sign as ".png" ("ConvertBmpToPng" of config.ini).
    bool ConvertBmpToPng = true;
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // Set by the send job after a successful transfer; cleared by every change.
    bool Sent() const { return sent_; }
    void MarkSent() { sent_ = true; }
    TAdvPreview* Preview1() const { return preview1_; }
    TAdvPreview* Preview2() const { return preview2_; }
    // Both previews stand still (the send job, deactivation, close).
    void PausePreviews();

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    // ---- window events
    void FormActivate();
    void FormDeactivate();

    // ---- the tree
    // The tree widget from the model (after the model was changed directly), keeping what
    // was expanded, and selecting node (the selection before when it is still there).
    void RebuildTree(TRdfNode* select = nullptr);
    TRdfNode* Selected() const;
    void Select(TRdfNode* node);
    QTreeWidgetItem* ItemOf(const TRdfNode* node) const;
    TRdfNode* NodeOf(const QTreeWidgetItem* item) const;
    // Image list index: 1 task of images, 2 text task, 3 animation task, 4 image frame,
    // 5 text-page frame, 6 animation frame, 7 sequence; 0 the root.
    static int IconIndex(const TRdfNode& node);
    // The group that holds the selection (the root or a sequence), its task and frame.
    TRdfNode* CurrentContainer() const { return container_; }
    TRdfNode* CurrentTask() const { return task_; }
    TRdfNode* CurrentFrame() const { return frame_; }
    // The selection changed: clamps the rectangles, fills the page of its kind, rebuilds
    // the previews and updates the Edit menu.
    void TreeView1Change();

    // ---- Edit menu
    void AddSequence();
    // "Add Message 'Task'": at most 64 top-level items; the file from the open dialog; the
    // new-task warning; the active-area dialog.
    void AddTask();
    // "Add Image": a picture file as a new task, without the limit or the warning.
    void AddImage();
    // A new task for a file in the current group, selected and filled; false (with the
    // reason shown) when the file cannot be read.
    bool AddTaskFromFile(const std::string& fileName);
    // A picture frame for a file after the selected frame, or at the end of the selected task.
    bool AddFrameFromFile(const std::string& fileName);
    // Asks first unless ask is false; never the root.
    void DeleteSelected(bool ask = true);
    void CopySelected();
    void CutSelected();
    // Pastes nothing that would take the root past 64 top-level items (the limit is told).
    void Paste();
    void UpdateEditMenu();
    // Drag and drop of source onto dest (the node under the mouse); true when it moved. A move
    // to the root from elsewhere keeps the 64-task limit.
    bool DropNode(TRdfNode* source, TRdfNode* dest);
    // Caption editing: the name the node has afterwards.
    std::string RenameNode(TRdfNode* node, const std::string& text);

    // ---- sources and sending
    // Starts the refresh thread, then re-reads every animation and text source and fits the
    // task's frames to it.
    void RefreshFromSources();
    // The thread that copies changed source files, unless one is running.
    void StartRefresh();
    bool RefreshRunning() const { return refreshRunning_; }
    // The check before a send: true aborts it (overlapping areas, the user stopped).
    bool BeforeSend();
    void MarkUsedSources() { schedule_.MarkUsedSources(); }

    // ---- pages
    QString ActivePage() const;
    // The schedule kind's edits: enabled ones show their value, the others are empty.
    void ShowTaskSchedule();
    // A date or time edit was left: its value is checked, stored or replaced.
    void DateTimeEditExit(QLineEdit* edit);
    // The edit to put right when the selected task's run window is faulty; nullptr when not.
    QLineEdit* WindowFaultEdit() const;
    void ShowFramePage();
    void ShowEntryParams();
    void ShowExitParams();
    // "Rotate display": the text task becomes one strip (or pages again).
    void SetTaskRotation(bool on);
    // "Move Left" (0) or "Move Up" (1) of a strip.
    void SetStripDirection(int direction);
    // The strip's gap: typed values within the unit's range are stored as they come; the
    // edit left with any other text refuses it, naming the range, and shows the stored gap.
    void GapEditChanged();
    void GapEditExit();
    void GapUnitChanged();
    // The gaps a strip takes: 1-100 percent of the task's size, or 1-65535 pixels.
    static constexpr int kMaxGapPercent = 100;
    static constexpr int kMaxGapPixels = 65535;
    // "Change": the task rectangle dialog for the selected task or sequence.
    void ChangeActiveArea();
    // "Duplicate Frame Settings".
    void DuplicateFrame();
    // The border colour from the sign colour type's picker.
    void ChooseColor();
    // A screen-size edit of the root page was left (enter: Enter was pressed).
    void ScreenSizeExit(QLineEdit* edit, bool enter);

    // Pause list: the item shown for a stored pause, and the pause of an item.
    static int PauseItemOf(int32_t pause);
    static int32_t PauseOfItem(int item);
    // Speed buttons "1" to "8": the speed byte of a button and the button of a byte.
    static uint8_t SpeedOfButton(int button);
    static int ButtonOfSpeed(uint8_t speed);
    // The effect ids behind the entry and exit lists' items.
    static int EntryIdOfItem(int item);
    static int ExitIdOfItem(int item);

    // ---- menus
    QMenuBar* MenuBar;
    QMenu* EditMenu;
    QMenu* ViewMenu;
    QAction* actAddSequence;
    QAction* actAddTask;
    QAction* actAddImage;
    QAction* actCopy;
    QAction* actCut;
    QAction* actPaste;
    QAction* actDelete;
    QAction* actEnableWarnings;

    // ---- controls
    QSplitter* Splitter;
    QSplitter* LeftPanel;
    QTreeWidget* TreeView1;
    QWidget* Panel3;
    QLabel* labPreviewSize;
    QScrollArea* NotebookScroll;
    QStackedWidget* Notebook;
    QWidget* FramePage;
    QWidget* TaskPage;
    QWidget* RootPage;
    TQVOpenDialog* OpenDialog;

    // "Task" page.
    QLabel* labTaskSource;
    QLineEdit* edTaskLeft;
    QLineEdit* edTaskTop;
    QLineEdit* edTaskWidth;
    QLineEdit* edTaskHeight;
    QPushButton* btnChangeActiveArea;
    QComboBox* cbTaskSchedule;
    QGroupBox* gbTaskDateTime;
    QLineEdit* edTaskStartYear;
    QLineEdit* edTaskStartMonth;
    QLineEdit* edTaskStartDay;
    QLineEdit* edTaskEndYear;
    QLineEdit* edTaskEndMonth;
    QLineEdit* edTaskEndDay;
    QLineEdit* edTaskStartHour;
    QLineEdit* edTaskStartMinute;
    QLineEdit* edTaskEndHour;
    QLineEdit* edTaskEndMinute;
    QGroupBox* gbTaskWeekDays;
    QCheckBox* WeekDayBoxes[7];
    QCheckBox* chkDisable;
    QComboBox* cbPriority;
    QGroupBox* grp1;
    QComboBox* XGapBox;
    QComboBox* YGapBox;
    QComboBox* RightBox;
    QComboBox* BottomBox;
    QComboBox* GapBox;
    TColorPanel* FrameColorPanel;

    // "Frame" page.
    QLabel* labFrameSource;
    QComboBox* cbFrameMethodIn;
    QGroupBox* gbMetInParam;
    QComboBox* cbFrameMethodOut;
    QGroupBox* gbMetOutParam;
    QButtonGroup* InSpeedButtons;   // ids 1-8
    QButtonGroup* InDirectionButtons;   // ids 11-16
    QButtonGroup* OutSpeedButtons;  // ids 21-28
    QButtonGroup* OutDirectionButtons;  // ids 31-36
    QComboBox* cbFramePause;
    QPushButton* btnDuplicateFrame;
    QCheckBox* chkRotate;
    QGroupBox* GroupBox2;
    QLineEdit* edRotateGapWidth;
    QLabel* labRotateGap;
    QComboBox* cbRotateGapUnit;
    QToolButton* RotateLeftSpeedButton;
    QToolButton* RotateUpSpeedButton;

    // "Root" page.
    QLineEdit* edScreenWidth;
    QLineEdit* edScreenHeight;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildMenus();
    void BuildTaskPage();
    void BuildFramePage();
    void BuildRootPage();
    void ReadSettings();
    void WriteSettings();

    // Every change: the modified flag, the sent flag (unless kept) and the main window's menu.
    void Changed(bool clearSent = true);
    void PostRefreshMenu();
    // Writes the schedule to fileName; a failure is shown and answers false.
    bool SaveTo(const std::string& fileName);
    // Before a save: working copies of sources that are gone are made again from their
    // files; for those that cannot be, the user is asked whether to save without them.
    // False when the user keeps them (nothing is saved).
    bool SourcesReadyToSave();
    // The previews held still while the schedule changes under them, and with kPause also
    // paused; they go on at Release or at the end of the hold, also when an exception ends
    // the change.
    class TPreviewHold {
    public:
        enum TPause { kKeep, kPause };
        explicit TPreviewHold(TRdfForm& form, TPause pause = kKeep);
        ~TPreviewHold() { Release(); }
        TPreviewHold(const TPreviewHold&) = delete;
        TPreviewHold& operator=(const TPreviewHold&) = delete;
        void Release();

    private:
        TRdfForm& form_;
        const bool pause_;
        bool held_ = true;
    };
    // After a text task's frames were made again: the change, the previews going on and
    // the frame at position (or the last) selected.
    void FinishTextFrames(TRdfNode& task, int position, TPreviewHold& hold);
    void RebuildPreviews();
    void RestartPreviewEffects();
    TRdfNode* AddFrameNode(TRdfNode& task, std::unique_ptr<TRdfFrame> frame, int index = -1);
    void DeleteNode(TRdfNode* node);
    // Fits a task's frames to its animation or text source; false when it cannot be read.
    bool RefreshTask(TRdfNode& task);
    // Removes a task's frames; anything else a file put under it stays.
    static void RemoveFrames(TRdfNode& task);
    // Cuts a text task into strip pieces (type 3 or 4) or pages (type 2).
    void RebuildTextFrames(TRdfNode& task);
    // Makes a task hold count frames, dropping the last ones or adding new ones made by
    // make (given the position); other nodes under it stay. Returns the frames in order.
    std::vector<TRdfNode*> FitFrames(TRdfNode& task, int count,
                                     const std::function<std::unique_ptr<TRdfFrame>(int)>& make);
    // True when the root can take adding more top-level items; otherwise the 64-task limit
    // is told and false returned.
    bool RoomAtTop(size_t adding);
    // Paste of a node stream into parent through a scratch tree, so a bad stream changes
    // nothing, nor one that would take the root past its 64 top-level items.
    bool PasteStream(const std::vector<uint8_t>& bytes, TRdfNode& parent);
    void AddSourcesOf(TRdfNode& node);
    // Tells the user, in one message, which source files were not taken in and why.
    void ReportRefusedSources(std::vector<std::string> lines);
    void FillTaskPage();
    void FillRootPage();
    void EnableTaskControls();
    void StoreEntryId();
    void StoreExitId();
    int StripDirection() const;
    void ShowGap();
    void StoreGap(int value);
    // The task rectangle dialog's group: the current group, or its parent for a sequence.
    TRdfNode& AreaGroup() const;

    TMainFormHooks& mainForm_;
    TRdfSchedule schedule_;
    std::string fileName_;
    TDocumentFile file_;
    std::string workDir_;
    TRdfNode* container_ = nullptr;
    TRdfNode* task_ = nullptr;
    TRdfNode* frame_ = nullptr;
    TAdvPreview* preview1_;
    TAdvPreview* preview2_;
    platform::UINT taskFormat_;
    platform::UINT frameFormat_;
    std::unique_ptr<TRdfRefreshThread> refreshThread_;
    std::atomic<bool> refreshRunning_{false};
    bool rotating_ = false;
    // The strip's gap when typing into its edit began; -1 while nothing is being typed.
    int gapBeforeTyping_ = -1;
    bool modified_ = false;
    bool partial_ = false;  // loaded from a file that could be read only in part
    std::vector<std::string> refusedSources_;  // notices of the refresh thread not shown yet
    std::atomic<bool> sent_{false};  // the send job marks it
    bool filling_ = false;
    bool shownOnce_ = false;
    // The sub-window size read from the registry (empty when none was stored).
    QSize storedFrameSize_;
    bool closed_ = false;
};
