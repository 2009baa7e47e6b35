#pragma once
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/ui/message_window.h"

class CBitSlider;
class CBitmapStrip;
class CNumberEdit;
class CPictureEx;
class CPngButton;
class CSkinScrollBar;
class CSxGroupBox;
class DemoSkin;
class QCheckBox;
class QLabel;
class QPushButton;

// The page of the demo with the configuration tool's skinned controls, each with skin
// pictures drawn when the page is made: push buttons (mode 0) and a tab bar (mode 1) of PNG
// buttons, two skinned scroll bars that move a picture static over its picture, three
// bitmap sliders, group boxes in their three frame styles, and a number edit. The page is
// the controls' parent window: it answers their messages as a dialog of the tool would
// (tabs pressed on a click, scroll positions set back with SBM_SETSCROLLINFO) and shows
// the last message and position it received. Laid out on fixed positions, as the tool's
// skinned dialogs are.
class SkinnedControlsPage : public QWidget, public platform::MessageWindow {
public:
    // Control ids.
    static constexpr int kConnectButton = 1001, kPlainButton = 1002;
    static constexpr int kFirstTab = 1011, kTabCount = 3;
    static constexpr int kVerticalBar = 1021, kHorizontalBar = 1022;
    static constexpr int kFirstSlider = 1031, kSliderCount = 3;
    static constexpr int kFirstGroupBox = 1041, kGroupBoxCount = 3;
    static constexpr int kNumberEdit = 1051, kPicture = 1061;
    // What the picture moves by for a line of a scroll bar.
    static constexpr int kLineStep = 20;

    // A message the page received from one of its controls.
    struct Received {
        platform::UINT message;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
    };

    // Raises platform::EStreamError when the skin pictures cannot be written.
    explicit SkinnedControlsPage(QWidget* parent = nullptr);
    ~SkinnedControlsPage() override;

    platform::LRESULT WndProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

    CPngButton* Button(int id) const;
    CSkinScrollBar* VerticalBar() const { return verticalBar_; }
    CSkinScrollBar* HorizontalBar() const { return horizontalBar_; }
    CPictureEx* Picture() const { return picture_; }
    CBitSlider* Slider(int index) const { return sliders_[index]; }
    CSxGroupBox* GroupBox(int index) const { return groupBoxes_[index]; }
    QCheckBox* DisablePlainButton() const { return disablePlain_; }
    QCheckBox* DisableGroupBoxes() const { return disableBoxes_; }
    QPushButton* PictureButton() const { return pictureButton_; }
    CNumberEdit* NumberEdit() const { return numberEdit_; }
    // What the page shows of the last message and of the position it gave a scroll bar.
    QString LastMessageText() const;
    QString PositionText() const;
    // Every message the page received, oldest first.
    const std::vector<Received>& Messages() const { return messages_; }

private:
    CSxGroupBox* Section(const char* caption, int x, int y, int width, int height);
    QLabel* Label(const QString& text, int x, int y, int width, int height = 20);
    void CreateButtons(const DemoSkin& skin);
    void CreateTabs(const DemoSkin& skin);
    void CreateScrolledPicture(const DemoSkin& skin);
    void CreateSliders(const DemoSkin& skin);
    void CreateGroupBoxes();
    void CreateNumberEdit();
    void CreateStatus();

    void OnPngButton(platform::UINT message, int id);
    // Moves the bar as the code asks and shows the picture from there.
    void OnScroll(CSkinScrollBar* bar, int code, int trackPos);
    void LoadPicture(bool load);
    void ShowPicturePart();
    void ShowMixedColour();
    QString Describe(platform::UINT message, platform::WPARAM wParam) const;

    platform::Bitmap scrollSkin_;
    platform::Bitmap pictureBitmap_;  // what the picture static shows when loaded
    std::unique_ptr<CBitmapStrip> thumbStrip_;
    std::vector<CPngButton*> buttons_;
    CSkinScrollBar* verticalBar_ = nullptr;
    CSkinScrollBar* horizontalBar_ = nullptr;
    CPictureEx* picture_ = nullptr;
    QPushButton* pictureButton_ = nullptr;
    std::array<CBitSlider*, kSliderCount> sliders_{};
    std::array<QLabel*, kSliderCount> sliderValues_{};
    QWidget* swatch_ = nullptr;
    std::array<CSxGroupBox*, kGroupBoxCount> groupBoxes_{};
    QCheckBox* disablePlain_ = nullptr;
    QCheckBox* disableBoxes_ = nullptr;
    CNumberEdit* numberEdit_ = nullptr;
    QLabel* lastMessage_ = nullptr;
    QLabel* position_ = nullptr;
    std::vector<Received> messages_;
};
