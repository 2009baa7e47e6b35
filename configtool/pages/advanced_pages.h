#pragma once

namespace configtool {

// The five pages of the advanced container as the basic page uses them. The container
// provides them once it exists; until then the basic page works from the record alone.
class AdvancedPages {
public:
    virtual ~AdvancedPages() = default;

    // SystemStatus, DisplayMode, TestingStatus, ScanningParams and OtherSettings load their
    // controls from m_Config, in that order.
    virtual void LoadFromConfig() = 0;
    // The five pages store their controls into m_Config.
    virtual void SaveToConfig() = 0;
    // The ScanningParams page's pixel mode (0 overlay, 1 and 3 virtual pixel, 2 large pixel).
    virtual int ScanningPixelMode() const = 0;
    // The basic page's Virtual Pixel box changed: the ScanningParams page applies its
    // pixel-type rule.
    virtual void UpdatePixelTypeControls() = 0;
    // The basic page stored DisplayPositionMultiple: the OtherSettings page takes and shows it.
    virtual void SetDisplayPositionMultiple(int multiple) = 0;
};

}  // namespace configtool
