#pragma once
#include <cstdint>

#include "platform/Result.h"

// Interface identifier with the layout of the platform's GUID.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Base of every interface crossing a module boundary. No virtual destructor: it would add
// slots to the table the other side relies on; objects end through Release.
class IUnknown {
  public:
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

  protected:
    ~IUnknown() = default;
};

// Answer of QueryInterface for an interface the object does not offer.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// Points `slot` at `value`, holding a reference on the new interface and giving up the old one.
template <class Interface>
void ReplaceInterface(Interface*& slot, Interface* value) {
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}
