/*
 * Creates the "General" page widget on Activate and deletes it on Deactivate. It reports the
 * page's title and size from GeneralPage's constants.
 */
#include "cardcontrol/module/corvalinder_prop_page.h"

#include <new>

namespace cardcontrol {

using namespace platform::com;

CCorvalinderST_MQ04PropPage::CCorvalinderST_MQ04PropPage() = default;

// Destruction deactivates, so a page still shown is deleted with the object.
CCorvalinderST_MQ04PropPage::~CCorvalinderST_MQ04PropPage() { Deactivate(); }

HRESULT CCorvalinderST_MQ04PropPage::GetPageInfo(PropPageInfo* info) {
    if (!info) return E_POINTER;
    try {
        info->title = GeneralPage::kTitle;
        info->width = GeneralPage::kWidth;
        info->height = GeneralPage::kHeight;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CCorvalinderST_MQ04PropPage::Activate(QWidget* parent) {
    if (!parent) return E_POINTER;
    // A second Activate without a Deactivate is refused, and the first page stays.
    if (page_) return E_UNEXPECTED;
    try {
        page_ = new GeneralPage(parent);
        page_->show();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CCorvalinderST_MQ04PropPage::Deactivate() {
    // If the host already destroyed the widget, the guarded pointer is null and the delete does
    // nothing.
    delete page_.data();
    page_.clear();
    return S_OK;
}

}  // namespace cardcontrol
