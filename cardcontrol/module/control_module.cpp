// The exported entry points of the control library: class objects, the unload check and
// self-registration into the class registry.

#include <string>

#include "cardcontrol/control_ids.h"
#include "cardcontrol/module/corvalinder_ctrl.h"
#include "cardcontrol/module/corvalinder_prop_page.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_registry.h"
#include "platform/com/module.h"

using namespace platform::com;
using namespace cardcontrol;

namespace {

// Each served class id maps to the factory that creates that class's object.
const ServedClass kClasses[] = {{kControlClass, &NewClassFactory<CCorvalinderST_MQ04Ctrl>},
                                 {kPropertyPageClass, &NewClassFactory<CCorvalinderST_MQ04PropPage>}};

// Keeps the trailing slash: "/opt/x/lib.so" gives "/opt/x/". With no slash, rfind gives npos, and
// npos + 1 wraps to 0, giving an empty string.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Registers the type library at the module's own path, with that folder as help directory, listing
// the dispatch and event interfaces.
HRESULT RegisterTypeLibrary(const std::string& path) {
    TypeLibRegistration lib;
    lib.libId = kTypeLibrary;
    lib.major = kTypeLibraryMajor;
    lib.minor = kTypeLibraryMinor;
    lib.lcid = kTypeLibraryLocale;
    lib.name = kTypeLibraryName;
    lib.path = path;
    lib.helpDir = FolderOf(path);
    lib.interfaces = {{kDispatchInterface, kDispatchInterfaceName}, {kEventInterface, kEventInterfaceName}};
    return RegisterTypeLib(lib);
}

// The control entry carries the type library, version, misc status and toolbox bitmap; the page
// entry has only its id, description, path and ProgID.
HRESULT RegisterClasses(const std::string& path) {
    ClassRegistration control;
    control.clsid = kControlClass;
    control.description = kControlTypeName;
    control.libraryPath = path;
    control.progId = kControlProgId;
    control.typeLib = kTypeLibrary;
    control.version = TypeLibVersionText(kTypeLibraryMajor, kTypeLibraryMinor);
    control.control = true;
    control.miscStatus = kControlMiscStatus;
    control.toolboxBitmap = kControlToolboxBitmap;

    ClassRegistration page;
    page.clsid = kPropertyPageClass;
    page.description = kPropertyPageTypeName;
    page.libraryPath = path;
    page.progId = kPropertyPageProgId;

    HRESULT hr = RegisterServerClass(control);
    // The page is registered only when the control's registration succeeded.
    return Failed(hr) ? hr : RegisterServerClass(page);
}

}  // namespace

LEDSUITE_COM_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** out) {
    return GetServedClassObject(kClasses, clsid, iid, out);
}

LEDSUITE_COM_EXPORT HRESULT DllCanUnloadNow() { return ModuleLocks::CanUnloadNow(); }

LEDSUITE_COM_EXPORT HRESULT DllRegisterServer() {
    try {
        const std::string path = ModulePath();
        // An empty module path is reported as a type-library failure, like a failed registration,
        // and nothing further is registered.
        if (path.empty() || Failed(RegisterTypeLibrary(path))) return SELFREG_E_TYPELIB;
        if (Failed(RegisterClasses(path))) return SELFREG_E_CLASS;
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

LEDSUITE_COM_EXPORT HRESULT DllUnregisterServer() {
    try {
        // The type library is removed first, and a failure there stops before the classes. With
        // `||`, the page is not unregistered when the control's unregistration fails.
        if (Failed(UnregisterTypeLib(kTypeLibrary, kTypeLibraryMajor, kTypeLibraryMinor))) return SELFREG_E_TYPELIB;
        if (Failed(UnregisterServerClass(kControlClass, kControlProgId)) ||
            Failed(UnregisterServerClass(kPropertyPageClass, kPropertyPageProgId)))
            return SELFREG_E_CLASS;
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}
