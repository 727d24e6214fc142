/*
 * Serves device information, the loader switch and raw commands for the lock modules, leaving the
 * wire exchange itself to virtuals of the derived classes. Each public method settles the refusals
 * it can make without the module first, then hands over to readVersionText, fpModuleToLoader,
 * sendRaw or sendRawOfType. The variable-argument methods unpack their list into a record before
 * anything else, so the virtuals receive typed values.
 */
#include "COSAPI/management/LockModuleDevAPI.h"

#include <cstdarg>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/RecvParser_LockModule.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

template <class Transport, class Parser>
COSAPI_RET LockModuleDevAPI<Transport, Parser>::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, m_mask);
}

template <class Transport, class Parser>
COSAPI_RET LockModuleDevAPI<Transport, Parser>::getDeviceInfo(void* dev,
                                                              const _cosDeviceContext* ctx,
                                                              unsigned int flags,
                                                              _COSAPI_DevInfo* info) {
    // A module that offers no information answers every request so.
    if (m_mask == 0) {
        return cosret::NOT_SUPPORTED;
    }
    // The empty mask is tested before this, so a module without information answers NOT_SUPPORTED
    // even when its objects are missing.
    COSAPI_RET ret = cosret::checkObjects(m_baseAPI, m_recvParser);
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ret = checkSupportedDevInfo(flags);
    if (ret != cosret::OK) {
        return ret;
    }
    // Flags without the version bit end here with OK, and info stays as the caller left it.
    if ((flags & devinfo::FIRMWARE_VERSION) == 0) {
        return cosret::OK;
    }
    protocol::Bytes text;
    if ((ret = readVersionText(dev, ctx, text)) != cosret::OK) {
        return ret;
    }
    return wbf_module::storeVersionText(text.data(), text.size(), info);
}

template <class Transport, class Parser>
COSAPI_RET LockModuleDevAPI<Transport, Parser>::toLoader(void* dev, const _cosDeviceContext* ctx,
                                                         ...) {
    va_list args;
    va_start(args, ctx);
    // The record takes its values from the list while it is constructed; the list is ended right
    // after and must not be read later.
    const wbf_module::LoaderArgs loader(args);
    va_end(args);
    return loader.form == kToLoaderForm ? fpModuleToLoader(dev, ctx) : cosret::ARGUMENTBAD;
}

template <class Transport, class Parser>
COSAPI_RET LockModuleDevAPI<Transport, Parser>::sendCommand(void* dev, const _cosDeviceContext* ctx,
                                                            ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::PassArgs args(list);
    va_end(list);
    // The checks run before the virtual call, so an implementation of sendRaw is not entered with
    // arguments they refused.
    const COSAPI_RET ret = wbf_module::passThroughReady(m_baseAPI, args);
    return ret != cosret::OK ? ret : sendRaw(dev, ctx, args);
}

template <class Transport, class Parser>
COSAPI_RET LockModuleDevAPI<Transport, Parser>::sendCommandEx(void* dev,
                                                              const _cosDeviceContext* ctx,
                                                              unsigned int type, ...) {
    va_list list;
    // va_start has to name the last fixed parameter, which is type here and ctx in sendCommand.
    va_start(list, type);
    const wbf_module::PassArgs args(list);
    va_end(list);
    const COSAPI_RET ret = wbf_module::passThroughReady(m_baseAPI, args);
    return ret != cosret::OK ? ret : sendRawOfType(dev, ctx, type, args);
}

// The member bodies are in this source file, so a new pair of transport and parser needs its own
// line here to link.
template class LockModuleDevAPI<BaseAPIEx_HIDKey, RecvParser_SKF>;
template class LockModuleDevAPI<BaseAPIEx_SerialLockFPModule, RecvParser_LockModule>;
template class LockModuleDevAPI<BaseAPIEx_WBFKey, RecvParser_LockModule>;
