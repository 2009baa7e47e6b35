/*
 * Builds the control object that hosts create. Two static dispatch tables map names and ids to
 * calls: one holds the control's own stock member, the other CardControl's methods. Name look-ups
 * and invocations try the stock table first and fall back to the card table only on "member not
 * found", so the stock entry wins when a name or id is in both. The constructor installs the host
 * event pump, so waits inside card calls can serve host user-interface events.
 */
#include "cardcontrol/module/corvalinder_ctrl.h"

#include <new>

#include "cardcontrol/control_ids.h"
#include "cardcontrol/module/host_event_pump.h"
#include "cardcontrol/ui/about_dialog.h"

namespace cardcontrol {

using namespace platform::com;

// Each construction installs the same hook again; SetUiPumpHook just stores the pointer once more.
CCorvalinderST_MQ04Ctrl::CCorvalinderST_MQ04Ctrl() { InstallHostEventPump(); }

const DispatchTable<CardControl>& CCorvalinderST_MQ04Ctrl::Table() {
    using C = CardControl;
    // A function-local static, built once on first use, which C++ makes thread-safe. The methods
    // are bound on CardControl, so Invoke runs them against control_, not against the control
    // object. The numbers are the dispatch ids hosts call by.
    static const DispatchTable<C> table = DispatchTable<C>()
        .Interface(kDispatchInterface)
        .Method(1, "EraseFlashAll", &C::EraseFlashAll)
        .Method(2, "ReadBIOS", &C::ReadBIOS)
        .Method(3, "ReadFirmwareVersion", &C::ReadFirmwareVersion)
        .Method(4, "ReadFlashPage", &C::ReadFlashPage)
        .Method(5, "ReadGammaCorrection", &C::ReadGammaCorrection)
        .Method(6, "ReadSystemConfigureParam", &C::ReadSystemConfigureParam)
        .Method(7, "ReadSystemConfigureParamEx", &C::ReadSystemConfigureParamEx)
        .Method(8, "RefreshBIOS", &C::RefreshBIOS)
        .Method(9, "SaveSystemConfigureParam", &C::SaveSystemConfigureParam)
        .Method(10, "SendCommand", &C::SendCommand)
        .Method(11, "SetGammaCorrection", &C::SetGammaCorrection)
        .Method(12, "SetSystemConfigureParam", &C::SetSystemConfigureParam)
        .Method(13, "SetSystemConfigureParamEx", &C::SetSystemConfigureParamEx)
        .Method(14, "StartCom", &C::StartCom)
        .Method(15, "StopCom", &C::StopCom)
        .Method(16, "TransferINIToRaw", &C::TransferINIToRaw)
        .Method(17, "TransferINIToStandard", &C::TransferINIToStandard)
        .Method(18, "TransferRawToINI", &C::TransferRawToINI)
        .Method(19, "TransferStandardToINI", &C::TransferStandardToINI)
        .Method(20, "WriteFlashPage", &C::WriteFlashPage)
        .Method(21, "SetIPAddress", &C::SetIPAddress)
        .Method(22, "UnsetIPAddress", &C::UnsetIPAddress)
        .Method(23, "ReadMemSystemConfigureParam", &C::ReadMemSystemConfigureParam)
        .Method(24, "ReadMemSystemConfigureParamEx", &C::ReadMemSystemConfigureParamEx)
        .Method(25, "SetWhiteBalanceRed", &C::SetWhiteBalanceRed)
        .Method(26, "SetWhiteBalanceGreen", &C::SetWhiteBalanceGreen)
        .Method(27, "SetWhiteBalanceBlue", &C::SetWhiteBalanceBlue)
        .Method(28, "LedDisplayCtrl", &C::LedDisplayCtrl)
        .Method(29, "EnableManualBrightness", &C::EnableManualBrightness)
        .Method(30, "HardwareReset", &C::HardwareReset)
        .Method(31, "TransferBinToStandard", &C::TransferBinToStandard)
        .Method(32, "TransferStandardToBin", &C::TransferStandardToBin)
        .Method(33, "SaveToScanningBoard", &C::SaveToScanningBoard)
        .Method(34, "CancelCommunication", &C::CancelCommunication)
        .Method(35, "SetSystemConfigureParamExtra", &C::SetSystemConfigureParamExtra)
        .Method(36, "ReadSystemConfigureParamExtra", &C::ReadSystemConfigureParamExtra)
        .Method(37, "ReadMemSystemConfigParamExtra", &C::ReadMemSystemConfigParamExtra)
        .Method(38, "SetupWizard", &C::SetupWizard)
        .Method(39, "ReadMemSystemConfigureExtend", &C::ReadMemSystemConfigureExtend)
        .Method(40, "ReadMemSystemConfigureExtendEx", &C::ReadMemSystemConfigureExtendEx)
        .Method(41, "ReadSystemConfigureExtend", &C::ReadSystemConfigureExtend)
        .Method(42, "ReadSystemConfigureExtendEx", &C::ReadSystemConfigureExtendEx)
        .Method(43, "SetSystemConfigureExtend", &C::SetSystemConfigureExtend)
        .Method(44, "SetSystemConfigureExtendEx", &C::SetSystemConfigureExtendEx)
        .Method(45, "TransferBinToStandardExtend", &C::TransferBinToStandardExtend)
        .Method(46, "TransferStandardExtendToBin", &C::TransferStandardExtendToBin)
        .Method(47, "TransferINIToStandardExtend", &C::TransferINIToStandardExtend)
        .Method(48, "TransferStandardExtendToINI", &C::TransferStandardExtendToINI)
        .Method(49, "SetSerialCmdTimeout", &C::SetSerialCmdTimeout)
        .Method(50, "ResetSerialCmdTimeout", &C::ResetSerialCmdTimeout)
        .Method(51, "ReadMemSystemConfigurePro", &C::ReadMemSystemConfigurePro)
        .Method(52, "ReadSystemConfigurePro", &C::ReadSystemConfigurePro)
        .Method(53, "GetCommProtocolVersion", &C::GetCommProtocolVersion)
        .Method(54, "SetCommProtocolVersion", &C::SetCommProtocolVersion)
        .Method(55, "SetSystemConfigParamPro", &C::SetSystemConfigParamPro)
        .Method(56, "TransferBinToStandardPro", &C::TransferBinToStandardPro)
        .Method(57, "TransferINIToStandardPro", &C::TransferINIToStandardPro)
        .Method(58, "TransferStandardProToBin", &C::TransferStandardProToBin)
        .Method(59, "TransferStandardProToINI", &C::TransferStandardProToINI);
    return table;
}

const DispatchTable<CCorvalinderST_MQ04Ctrl>& CCorvalinderST_MQ04Ctrl::StockTable() {
    using C = CCorvalinderST_MQ04Ctrl;
    // Holds only AboutBox, at the standard about-box id, invoked on the control object itself.
    static const DispatchTable<C> table = DispatchTable<C>().Method(DISPID_ABOUTBOX, "AboutBox", &C::AboutBox);
    return table;
}

HRESULT CCorvalinderST_MQ04Ctrl::QueryInterface(const Guid& iid, void** out) {
    // The dispatch interface id is answered here with the IDispatch base, taking a reference.
    // Other ids, and a null out, go to the base class.
    if (out && iid == kDispatchInterface) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return ComObject<IDispatch, ISpecifyPropertyPages>::QueryInterface(iid, out);
}

HRESULT CCorvalinderST_MQ04Ctrl::GetIDsOfNames(std::span<const std::string> names, DispId* ids) {
    HRESULT hr = StockTable().GetIDsOfNames(names, ids);
    // Any result from the stock table other than "member not found" is returned as is, without
    // trying the card table.
    return hr == DISP_E_MEMBERNOTFOUND ? Table().GetIDsOfNames(names, ids) : hr;
}

HRESULT CCorvalinderST_MQ04Ctrl::Invoke(DispId id, std::span<const Variant> args, Variant* result) {
    // A host thread may drop the last reference while this call waits on the card: the
    // control then goes away when the call returns, not under it.
    AddRef();
    HRESULT hr = StockTable().Invoke(*this, id, args, result);
    // Only an id unknown to the stock table reaches the card table.
    if (hr == DISP_E_MEMBERNOTFOUND) hr = Table().Invoke(control_, id, args, result);
    // This Release may drop the last reference, so nothing touches the object after it.
    Release();
    return hr;
}

HRESULT CCorvalinderST_MQ04Ctrl::GetPages(std::vector<Guid>* pages) {
    if (!pages) return E_POINTER;
    try {
        *pages = {kPropertyPageClass};
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CCorvalinderST_MQ04Ctrl::AboutBox() { ShowAboutBox(); }

}  // namespace cardcontrol
