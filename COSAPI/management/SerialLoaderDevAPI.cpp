/*
 * Gives the serial loaders their common device API: the information mask, the lock set-up, the
 * update entry and the raw pass-through. The variadic methods unpack or forward their arguments
 * and hand the work to wbf_module helpers, while the update itself is left to the derived class's
 * updateFPModuleCOS. The transport is borrowed and must outlive the object; the parser is owned.
 */
#include "COSAPI/management/SerialLoaderDevAPI.h"

#include <cstdarg>

#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned int kTypeModulePacket = 1;
constexpr unsigned int kTypeByteStream = 2;

}  // namespace

template <class Transport>
SerialLoaderDevAPI<Transport>::SerialLoaderDevAPI(Transport* transport, unsigned int mask)
    : m_transport(transport), m_parser(new RecvParser_SModule()), m_mask(mask) {}

template <class Transport>
COSAPI_RET SerialLoaderDevAPI<Transport>::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, m_mask);
}

// Sends no loader command; the device handle and context are ignored, and only the name and its
// length reach the transport.
template <class Transport>
COSAPI_RET SerialLoaderDevAPI<Transport>::initdevice(void*, const _cosDeviceContext*,
                                                     const unsigned char* name,
                                                     unsigned long length) {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_transport->initCommunicateMutex(name, length);
}

template <class Transport>
COSAPI_RET SerialLoaderDevAPI<Transport>::updateCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    // The list is passed by address and stays this method's to end after loaderUpdate has
    // returned.
    const COSAPI_RET ret = wbf_module::loaderUpdate(*this, dev, ctx, &args);
    va_end(args);
    return ret;
}

template <class Transport>
COSAPI_RET SerialLoaderDevAPI<Transport>::sendCommand(void* dev, const _cosDeviceContext* ctx,
                                                      ...) {
    va_list list;
    va_start(list, ctx);
    // PassArgs takes its values from the list while it is constructed, so the list can be ended
    // before the command runs.
    const wbf_module::PassArgs args(list);
    va_end(list);
    return wbf_module::passThroughOn<CmdSet_SModuleBin>(m_transport, nullptr, dev, ctx, args);
}

template <class Transport>
COSAPI_RET SerialLoaderDevAPI<Transport>::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                                        unsigned int type, ...) {
    va_list list;
    va_start(list, type);
    const wbf_module::PassArgs args(list);
    va_end(list);
    // Runs before the type is looked at, so a transport or argument it turns down is reported
    // ahead of NOT_SUPPORTED for an unknown type.
    const COSAPI_RET ret = wbf_module::passThroughReady(m_transport, args);
    if (ret != cosret::OK) {
        return ret;
    }
    if (type == kTypeModulePacket) {
        return wbf_module::passThroughOn<CmdSet_SModuleBin>(m_transport, nullptr, dev, ctx, args);
    }
    if (type == kTypeByteStream) {
        return wbf_module::passThroughOn<CmdSet_BinStream>(m_transport, nullptr, dev, ctx, args);
    }
    return cosret::NOT_SUPPORTED;
}

template class SerialLoaderDevAPI<BaseAPIEx_SerialFPModule>;
template class SerialLoaderDevAPI<BaseAPIEx_SerialKXD>;
template class SerialLoaderDevAPI<BaseAPIEx_SerialLockFPModule>;
