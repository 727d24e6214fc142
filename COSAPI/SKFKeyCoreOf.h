#ifndef COSAPI_SKFKEYCOREOF_H
#define COSAPI_SKFKEYCOREOF_H

#include "COSAPI/CoreSupport.h"

class BaseAPIEx_HIDKey;
class BaseAPIEx_SPIKey;
class BaseAPIEx_SerialFPModule;
class BaseAPIEx_WBFKey;

// How each kind of smart-key connection gets its transport: a new `T` built from
// `args`.
namespace skf_core {

template <class T, unsigned long... args>
struct LinkOf {
    using Transport = T;
    static COSAPI_RET make(BaseAPIEx** out) { return Core_MakeTransport<T>(out, args...); }
};

using HIDKey = LinkOf<BaseAPIEx_HIDKey>;
using UsbKey = LinkOf<BaseAPIEx_WBFKey>;
using SerialKey = LinkOf<BaseAPIEx_SerialFPModule>;
// The key needs a 200 ms pause after each reply before it takes the next command.
using SPIKey = LinkOf<BaseAPIEx_SPIKey, 200>;

// The key behind a UART in a USB bridge: its frames travel cut into cascade packets.
struct UartUsbKey {
    using Transport = BaseAPIEx_WBFKey;
    static COSAPI_RET make(BaseAPIEx** out);
};

}  // namespace skf_core

// The smart-key cores, which differ only in their kind of connection `Link` and in
// their fingerprint, device and SKF API classes. Each getter call hands out a new object
// over the one transport. The instances are made in SKFKeyCoreOf.cpp.
template <class Link, class FP, class Dev, class SKF>
class SKFKeyCoreOf : public CommonCore {
  public:
    explicit SKFKeyCoreOf(_COSAPI_COSTYPE type) : CommonCore(type) {}
    COSAPI_RET getUserBaseAPI(BaseAPIEx** out) override;
    COSAPI_RET getFPAPI(FPAPI** out) override;
    COSAPI_RET getDevAPI(DevAPI** out) override;
    COSAPI_RET getSKFAPI(SKFAPI** out) override;
};

#endif
