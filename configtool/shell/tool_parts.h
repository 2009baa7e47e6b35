#pragma once
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace configtool {

class MainDialogState;

// The settings pages as the main dialog drives them: the basic page (template 139) and the
// advanced container (template 164) with its five pages. The pages work on the main
// dialog's state (MainDialogState) and are children of the main dialog's window.
class DisplayAreaFrame;

class ToolPages {
public:
    virtual ~ToolPages() = default;

    // The display-area frame the basic page moves and that follows the page (before the
    // pages are created; nullptr when there is none).
    virtual void AttachDisplayAreaFrame(DisplayAreaFrame* frame) { (void)frame; }

    // Create the page once, as a hidden child of the main dialog; return its window.
    virtual QWidget* CreateBasicPage(QWidget* mainDialog) = 0;
    virtual QWidget* CreateAdvancedPage(QWidget* mainDialog) = 0;
    // The display area the basic page shows (client pixels of the sign), when it has one.
    virtual std::optional<QRect> BasicSignRect() const = 0;
    // The basic page and the five advanced pages load their controls from m_Config.
    virtual void LoadFromConfig() = 0;
    // They store their controls into m_Config, and the record's size fields are fixed up;
    // false when the basic page refused to store (a maximum brightness of 0).
    virtual bool SaveToConfig() = 0;
    // A module choice writes the module's scanning values into m_Config: the scanning
    // parameters page stores its controls before, so that what else was changed on it and
    // not sent stays, and loads the record after. The other pages keep their controls.
    virtual void StoreScanningPage() {}
    virtual void LoadScanningPage() {}
    // The BASIC tab became current: the page shows the record's values and refills its
    // combo boxes. The ADVANCED tab became current: the container does the same and
    // refreshes itself.
    virtual void OnBasicTabShown() = 0;
    virtual void OnAdvancedTabShown() = 0;
    // The basic page's base and extended sends as one change (the idle pass sends a
    // pending change).
    virtual void SendPendingChange() = 0;
    // Send To LED of the senders (bits of MainDialogState::m_nUnsentChanges): the advanced
    // container's when its bit is set (it stores every page), else the basic page's. Closing
    // the tool sends what the pages kept unsent when the user asks for it; the idle pass
    // presses a Send To LED that met a running card operation.
    virtual void SendToCard(int senders) { (void)senders; }
    // The language changed while tab is current: the pages of that tab take its texts.
    virtual void ApplyLanguage(int tab) = 0;
};

// The display-area frame window: a top-most hollow frame around the part of the screen
// that the card samples.
class DisplayAreaFrame {
public:
    virtual ~DisplayAreaFrame() = default;
    virtual void SetTitle(const std::string& title) = 0;
    // Moves the frame to the rectangle (screen pixels) and shows it without activating it.
    virtual void MoveFrame(const QRect& rect) = 0;
    virtual void Show() = 0;
};

// What the program plugs into its main dialog. Either may be empty: the main dialog then
// runs without pages or without the display-area frame.
struct ToolParts {
    std::function<std::unique_ptr<ToolPages>(MainDialogState& state)> pages;
    std::function<std::unique_ptr<DisplayAreaFrame>(MainDialogState& state, const QRect& rect,
                                                    const std::string& title)>
        displayAreaFrame;
};

// The program registers its parts before it creates the main dialog.
void RegisterToolParts(ToolParts parts);
const ToolParts& RegisteredToolParts();

}  // namespace configtool
