#pragma once
#include <QPointer>

#include "cardcontrol/property_pages.h"
#include "cardcontrol/ui/general_page.h"
#include "platform/com/unknown.h"

namespace cardcontrol {

// The control's property page "General". Its window exists only between Activate and
// Deactivate; it has nothing to apply. The page is a child of the host's window, so the
// host may destroy it first; the guarded pointer then forgets it.
class CCorvalinderST_MQ04PropPage : public platform::com::ComObject<IPropertyPage> {
public:
    CCorvalinderST_MQ04PropPage();
    ~CCorvalinderST_MQ04PropPage() override;

    HRESULT GetPageInfo(PropPageInfo* info) override;
    HRESULT Activate(QWidget* parent) override;
    HRESULT Deactivate() override;

private:
    QPointer<GeneralPage> page_;
};

}  // namespace cardcontrol
