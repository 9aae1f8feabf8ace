// The module's only export.
#include "platform/DebugOut.h"
#include "plugin/TavrinClass.h"

// Hands the host a new TTavrin holding one reference, since its count starts at 1; if construction
// throws, *Control stays null and the call returns kGetVantorControlFailed.
extern "C" __attribute__((visibility("default"))) HRESULT GetVantorControl(
    IVantorControl** Control) {
    if (Control == nullptr) return kGetVantorControlFailed;
    *Control = nullptr;
    try {
        *Control = static_cast<IVantorControl*>(new TTavrin());
        return S_OK;
    } catch (...) {
        DebugOut("kvz: Error in GetVantorControl - cannot load Tavrin module.");
        return kGetVantorControlFailed;
    }
}
