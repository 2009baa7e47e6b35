#pragma once
#include <string>
#include <vector>

#include "platform/com/unknown.h"

class QWidget;

// The property-page interfaces between a control, its pages and the host that shows them.
// Declared here without Qt: a host that never shows a page needs no display.
namespace cardcontrol {

using platform::com::Guid;
using platform::com::HRESULT;

// An object that names the property pages a host may show for it.
class ISpecifyPropertyPages : public platform::com::IUnknown {
public:
    static constexpr Guid kIid = Guid::Literal("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    using Base = platform::com::IUnknown;

    // The class identifiers of the pages, in the order the host shows them.
    virtual HRESULT GetPages(std::vector<Guid>* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

struct PropPageInfo {
    std::string title;
    // The page's size in dialog units.
    int width = 0;
    int height = 0;
};

// One property page, shown by a host inside a frame of its own.
class IPropertyPage : public platform::com::IUnknown {
public:
    static constexpr Guid kIid = Guid::Literal("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    using Base = platform::com::IUnknown;

    virtual HRESULT GetPageInfo(PropPageInfo* info) = 0;
    // Creates the page as a child of parent (E_UNEXPECTED when it is active already).
    virtual HRESULT Activate(QWidget* parent) = 0;
    // Destroys the page's widget; S_OK also when it was not active.
    virtual HRESULT Deactivate() = 0;

protected:
    ~IPropertyPage() = default;
};

}  // namespace cardcontrol
