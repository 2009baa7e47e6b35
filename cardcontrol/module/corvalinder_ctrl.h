#pragma once
#include <span>
#include <string>

#include "cardcontrol/card_control.h"
#include "cardcontrol/property_pages.h"
#include "platform/com/dispatch.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/unknown.h"

namespace cardcontrol {

// The control object that hosts create: the dispatch interface _DCorvalinderST_MQ04 over
// one CardControl (dispatch ids 1 to 59) and the stock AboutBox (-552); any other id is
// refused with "member not found" before a method runs. Destroying it closes its channels
// and joins their threads. Its one property page is CCorvalinderST_MQ04PropPage.
class CCorvalinderST_MQ04Ctrl
    : public platform::com::ComObject<platform::com::IDispatch, ISpecifyPropertyPages> {
public:
    CCorvalinderST_MQ04Ctrl();

    // The card's methods.
    static const platform::com::DispatchTable<CardControl>& Table();
    // The stock members of the control itself.
    static const platform::com::DispatchTable<CCorvalinderST_MQ04Ctrl>& StockTable();

    platform::com::HRESULT QueryInterface(const platform::com::Guid& iid, void** out) override;
    platform::com::HRESULT GetIDsOfNames(std::span<const std::string> names, platform::com::DispId* ids) override;
    platform::com::HRESULT Invoke(platform::com::DispId id, std::span<const platform::com::Variant> args,
                   platform::com::Variant* result) override;
    HRESULT GetPages(std::vector<Guid>* pages) override;

    // Shows the About box modally; the only member that opens a window.
    void AboutBox();

private:
    CardControl control_;
};

}  // namespace cardcontrol
