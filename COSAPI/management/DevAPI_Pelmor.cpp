/*
 * Forwards a caller's raw command to m_transport as a pure byte stream. Both send methods unpack
 * their variadic arguments into a PassArgs and hand it to passThrough; the typed one filters the
 * type first. initdevice only sets up the transport's lock.
 */
#include "COSAPI/management/DevAPI_Pelmor.h"

#include <cstdarg>

#include "COSAPI/protocol/CmdSet_PureBinStream.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned int kTypeByteStream = 2;

}  // namespace

COSAPI_RET DevAPI_Pelmor::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                        _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_Pelmor::initdevice(void*, const _cosDeviceContext*, const unsigned char* name,
                                     unsigned long length) {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_transport->initCommunicateMutex(name, length);
}

COSAPI_RET DevAPI_Pelmor::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // PassArgs takes the values out of the list here, so args stays usable after va_end.
    const wbf_module::PassArgs args(list);
    va_end(list);
    return wbf_module::passThrough<CmdSet_PureBinStream>(m_transport, dev, ctx, args);
}

COSAPI_RET DevAPI_Pelmor::sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                                        ...) {
    va_list list;
    va_start(list, type);
    const wbf_module::PassArgs args(list);
    va_end(list);
    // Transport and arguments are checked before the type, so when both are wrong the caller gets
    // this error and not NOT_SUPPORTED.
    COSAPI_RET ret = wbf_module::passThroughReady(m_transport, args);
    if (ret != cosret::OK) {
        return ret;
    }
    if (type != kTypeByteStream) {
        return cosret::NOT_SUPPORTED;
    }
    return wbf_module::passThrough<CmdSet_PureBinStream>(m_transport, dev, ctx, args);
}
