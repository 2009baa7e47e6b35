#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/ui/custom_drawn_widget.h"
#include "signsoft/editors/preview_effects.h"
#include "signsoft/schedule/rdf_schedule.h"

class QTimer;
class TAdvPreview;
class TGif89a;
class TRdfTextSource;

// Whether a task's run window (schedule kind, dates, times, week days) holds at the moment
// now (a floating-point date, local time); without now, at the current clock's time.
bool TaskActiveNow(const TRdfTask& task, double now);
bool TaskActiveNow(const TRdfTask& task);

// The player of one task, sequence or frame in a schedule preview: a timer steps its
// frames through entry effect, pause and exit effect on a screen bitmap of the task's
// client size, which it paints stretched over its place in the preview.
class TRdfPreview : public platform::CustomDrawnWidget {
public:
    // Phases of a frame.
    enum { phNone = 0, phEntry = 1, phPause = 2, phExit = 3 };

    // ranked: the player shows a sequence, or one of several top-level items; disabled
    // tasks and priorities then count.
    TRdfPreview(TAdvPreview& owner, TRdfNode* node, bool ranked);
    ~TRdfPreview() override;

    // Takes the schedule's state again: frame count, indexes, a black screen, phase 0.
    void Restart();
    // Fills the screen black.
    void Clear();
    // Clears the screen and starts the current frame again with its entry.
    void RestartFrame();
    // While paused, steps do nothing; the current frame starts again with its entry.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // One step of play (the timer's tick). A step that fails stops the player until the
    // next Rebuild.
    void Step();

    // Whether the task (the node, or a member of the sequence it plays) may show now.
    bool MayShow(const TRdfNode* task) const;

    TRdfNode* Node() const { return node_; }
    bool Ranked() const { return ranked_; }
    int Phase() const { return phase_; }
    int Position() const { return position_; }
    int FrameCount() const { return frameCount_; }
    int FrameIndex() const { return frameIndex_; }
    int MemberIndex() const { return memberIndex_; }
    // The timer's interval set by the last step; 0 when the timer stands still.
    int Interval() const { return interval_; }
    // The kind of effect running or last run (after Auto was resolved).
    int EffectInUse() const { return effectInUse_; }
    // What the task area shows now.
    const platform::Bitmap& ScreenBitmap() const { return screen_; }
    // The task whose frames play now (a member for a sequence); nullptr when stopped.
    TRdfNode* CurrentTask() const;

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;

private:
    TRdfNode* CurrentFrame() const;
    void SetInterval(int ms);
    void StopPlaying();
    void NextFrame();
    int StepAnimation(TRdfNode& task, TRdfNode& frame);
    int StepEntry(TRdfNode& task, TRdfNode& frame);
    int StepPause(TRdfNode& task, TRdfNode& frame);
    int StepExit(TRdfNode& task, TRdfNode& frame);
    // One step of the effect towards next_; starts it at position 0.
    int RunEffect(TRdfNode& task, const TRdfMethod& method, bool exit, int distance);
    // Loads the frame's picture or page into next_ (entry) as the sign shows it.
    void LoadFramePicture(TRdfNode& task, TRdfNode& frame);
    TRdfTextSource& TextSource(const std::string& path, bool strip, int direction, int gap);
    platform::Size ClientSize(const TRdfNode& task) const;
    void ShowSize(int width, int height);

    TAdvPreview& owner_;
    TRdfNode* node_;
    bool ranked_;
    bool paused_ = false;
    bool busy_ = false;
    int phase_ = phNone;
    int position_ = 0;
    int frameCount_ = 0;
    int frameIndex_ = 0;
    int memberIndex_ = 0;
    int interval_ = 0;
    platform::Bitmap screen_;
    platform::Bitmap next_;       // the picture an effect goes to
    platform::Bitmap picture_;    // the frame's picture, shown in the pause
    TRdfMethod method_;           // working copy of the current effect
    int effectInUse_ = ekImmediate;
    int stripDistance_ = 0;       // piece width or height of a rotating strip
    platform::COLORREF pageColor_ = 0;
    int pauseSteps_ = 0;          // Flash toggles or Twinkle steps; -1 for ever
    TPreviewEffect effect_;
    QTimer* timer_;

    std::unique_ptr<TGif89a> gif_;
    std::string gifPath_;
    platform::Bitmap gifCanvas_;
    int gifShown_ = -1;
    std::unique_ptr<TRdfTextSource> text_;
    std::string textKey_;
};

// The scaled sign screen of a schedule window: one player per task of what is selected
// in the tree (every top-level item for the root), each at its scaled rectangle.
class TAdvPreview : public platform::CustomDrawnWidget {
public:
    explicit TAdvPreview(TRdfSchedule& schedule, QWidget* parent = nullptr);
    ~TAdvPreview() override;

    // The node to show: the tree's selection (the root when it answers nullptr or is unset).
    std::function<TRdfNode*()> SelectedNode;
    // The picture or page size of what plays ("Size: 128 x 32").
    std::function<void(const std::string&)> OnSizeLabel;
    // A double click on the preview or one of its players.
    std::function<void()> OnDblClick;

    // Frees the players and makes them again for the selection (not while updating).
    void Rebuild();
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // Every player clears its screen and starts its current frame again.
    void RestartAll();
    // Held changes: while updating, Rebuild waits and the players stand still.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updating_ > 0; }

    // The sign screen within a control of width x height for a screen of sw x sh (a size
    // of 0 counts as 1): centred, keeping the proportions, at least 2 x 2.
    static platform::Rect ScreenRect(int width, int height, int sw, int sh);
    platform::Rect ScreenRect() const;
    // A task's rectangle scaled into the screen rectangle, at least 1 x 1.
    platform::Rect TaskRect(const TRdfObject& task) const;

    const std::vector<TRdfPreview*>& Players() const { return players_; }
    TRdfSchedule& Schedule() { return schedule_; }
    int ScreenWidth() const;
    int ScreenHeight() const;
    TPreviewRandom& Random() { return random_; }

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void Paint(platform::DeviceContext& dc, const platform::Rect& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TRdfPreview;
    void ClearPlayers();

    TRdfSchedule& schedule_;
    std::vector<TRdfPreview*> players_;
    bool paused_ = false;
    int updating_ = 0;
    TPreviewRandom random_;
};
