/*
 * Defines the getters of the link cores and instantiates them for each supported set of classes. A
 * core builds its transport in getUserBaseAPI, with the report option if it has one; the other
 * getters go through `offer`, which either reports a missing API or constructs the offered class
 * over that transport. The choice between these is made at compile time from the template
 * arguments. Because the definitions live here, a new core alias needs a matching instantiation at
 * the end, or its users fail to link.
 */
#include "COSAPI/LinkCoreOf.h"

#include <type_traits>

#include "COSAPI/CoreSupport.h"
#include "COSAPI/devices/DevAPI_HIDEWallet.h"
#include "COSAPI/devices/DevAPI_HIDFido.h"
#include "COSAPI/devices/DevAPI_HIDKey.h"
#include "COSAPI/devices/DevAPI_HIDLegacyKey.h"
#include "COSAPI/devices/DevAPI_HIDMultiCard.h"
#include "COSAPI/devices/DevAPI_ModuleKey.h"
#include "COSAPI/devices/FPAPI_Key.h"
#include "COSAPI/devices/FPAPI_ModuleKey.h"
#include "COSAPI/devices/QBTXAPI_HIDMOCFPModule.h"
#include "COSAPI/devices/ReaderAPI_HIDMultiCard.h"
#include "COSAPI/fpmodule/FPAPI_CorbyModule.h"
#include "COSAPI/fpmodule/FPAPI_HIDMOCFPModule.h"
#include "COSAPI/management/DevAPI_CorbyModule.h"
#include "COSAPI/management/DevAPI_CorbyModulePure.h"
#include "COSAPI/management/DevAPI_EWalletLoader.h"
#include "COSAPI/management/DevAPI_HIDLockFPLoader.h"
#include "COSAPI/management/DevAPI_HIDLockFPModule.h"
#include "COSAPI/management/DevAPI_HIDMOCFPModule.h"
#include "COSAPI/management/DevAPI_HIDMOCFPModulePure.h"
#include "COSAPI/management/TestAPI_CorbyModule.h"
#include "COSAPI/management/TestAPI_HIDFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/BaseAPIEx_HIDEWallet.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"

namespace {

// How an offered API class is built over the transport.
template <typename API>
struct LinkAPI {
    // The COS type is accepted and ignored, so that `offer` can make the same call for both kinds
    // of API class.
    template <typename Transport>
    static API* make(Transport* transport, _COSAPI_COSTYPE) {
        return new API(transport);
    }
};

// Unwraps the marker: WithCOSType is only declared, never defined, and the object made is the
// class inside it.
template <typename API>
struct LinkAPI<WithCOSType<API>> {
    template <typename Transport>
    static API* make(Transport* transport, _COSAPI_COSTYPE type) {
        return new API(transport, type);
    }
};

}  // namespace

// The Corby module's transport takes no report option; its cores are never given one.
template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX,
          typename Reader>
COSAPI_RET LinkCoreOf<Transport, FP, Dev, Test, QBTX, Reader>::getUserBaseAPI(BaseAPIEx** out) {
    // The test must be `if constexpr`: an explicit instantiation compiles this body for every
    // transport, and a call with an option would not compile for a class without such a
    // constructor.
    if constexpr (std::is_constructible_v<Transport, unsigned char>) {
        // Tests for presence, not for a non-zero value: HIDKeyboardCore passes option 0, and that
        // 0 must reach the transport.
        if (m_reportOption.has_value()) {
            return Core_MakeTransport<Transport>(out, *m_reportOption);
        }
    }
    return Core_MakeTransport<Transport>(out);
}

// `Offered` is named by the caller, while `API` is deduced from `out`. For example, getDevAPI with
// WithCOSType<DevAPI_HIDMOCFPModule> has API = DevAPI and makes a DevAPI_HIDMOCFPModule from the
// transport and the COS type.
template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX,
          typename Reader>
template <typename Offered, typename API>
COSAPI_RET LinkCoreOf<Transport, FP, Dev, Test, QBTX, Reader>::offer(API** out) {
    // For void the other branch is discarded at compile time, so LinkAPI<void> is never formed.
    if constexpr (std::is_void_v<Offered>) {
        return getNullAPI(out);
    } else {
        // The explicit return type converts the concrete pointer to the interface pointer that
        // `out` expects. The lambda captures `this` to reach m_cosType.
        return Core_Get<Transport>(*this, out, [this](Transport* transport) -> API* {
            return LinkAPI<Offered>::make(transport, m_cosType);
        });
    }
}

template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX,
          typename Reader>
COSAPI_RET LinkCoreOf<Transport, FP, Dev, Test, QBTX, Reader>::getFPAPI(FPAPI** out) {
    return offer<FP>(out);
}

template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX,
          typename Reader>
COSAPI_RET LinkCoreOf<Transport, FP, Dev, Test, QBTX, Reader>::getDevAPI(DevAPI** out) {
    return offer<Dev>(out);
}

template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX,
          typename Reader>
COSAPI_RET LinkCoreOf<Transport, FP, Dev, Test, QBTX, Reader>::getTestAPI(TestAPI** out) {
    return offer<Test>(out);
}

// QBTX defaults to void, so this getter offers an object only in the one instance below that names
// a fifth class.
template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX,
          typename Reader>
COSAPI_RET LinkCoreOf<Transport, FP, Dev, Test, QBTX, Reader>::getQBTXAPI(QBTXAPI** out) {
    return offer<QBTX>(out);
}

template <typename Transport, typename FP, typename Dev, typename Test, typename QBTX,
          typename Reader>
COSAPI_RET LinkCoreOf<Transport, FP, Dev, Test, QBTX, Reader>::getReaderAPI(ReaderAPI** out) {
    return offer<Reader>(out);
}

// The HID modules and their loaders.
template class LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_HIDMOCFPModule,
                          WithCOSType<DevAPI_HIDMOCFPModule>, TestAPI_HIDFPModule>;
// This instance and the one with TestAPI_HIDFPModule share transport and device API; they differ
// only in whether getTestAPI offers an object.
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDMOCFPModulePure, void>;
template class LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_HIDMOCFPModule,
                          WithCOSType<DevAPI_HIDMOCFPModule>, TestAPI_HIDFPModule,
                          QBTXAPI_HIDMOCFPModule>;
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDMOCFPModulePure, TestAPI_HIDFPModule>;
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDLockFPModule, void>;
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDLockFPLoader, void>;
// One instance serves all HID loaders, since they share the EWalletLoaderCore alias.
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_EWalletLoader, void>;
// The Corby modules.
template class LinkCoreOf<BaseAPIEx_CorbyModule, FPAPI_CorbyModule, WithCOSType<DevAPI_CorbyModule>,
                          TestAPI_CorbyModule>;
template class LinkCoreOf<BaseAPIEx_CorbyModule, void, DevAPI_CorbyModulePure, void>;
// The keys, e-wallets and readers on HID.
template class LinkCoreOf<BaseAPIEx_HIDEWallet, void, DevAPI_HIDEWallet, void>;
// Serves both RUVoroCore and RUVoroUKeyCore, which are the same type; a second instantiation for
// the U-key would be an error.
template class LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_Key, DevAPI_HIDKey, void>;
// The base class of HIDKeyboardCore, which differs from the instance above in offering no
// fingerprint API.
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDKey, void>;
template class LinkCoreOf<BaseAPIEx_HIDKey, FPAPI_ModuleKey, DevAPI_ModuleKey, void>;
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDLegacyKey, void>;
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDFido, void>;
// The two voids after the device API stand for Test and QBTX; they are needed to bring the reader
// API to its sixth place.
template class LinkCoreOf<BaseAPIEx_HIDKey, void, DevAPI_HIDMultiCard, void, void,
                          ReaderAPI_HIDMultiCard>;
