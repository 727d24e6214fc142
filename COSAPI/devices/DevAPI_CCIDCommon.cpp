/*
 * Serves a card behind a plain reader: information requests are answered locally without the
 * transport, and set-up and raw commands go to it.
 */
#include "COSAPI/devices/DevAPI_CCIDCommon.h"

#include <cstdarg>

#include "COSAPI/protocol/WBFModuleCommand.h"

COSAPI_RET DevAPI_CCIDCommon::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, 0);
}

COSAPI_RET DevAPI_CCIDCommon::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                            _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_CCIDCommon::initdevice(void*, const _cosDeviceContext*, const unsigned char* name,
                                         unsigned long nameLength) {
    // The transport is dereferenced below, so its absence must be caught here.
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // Set-up consists only of the communication mutex under the caller's name; `dev` and `ctx` are
    // not used.
    return m_transport->initCommunicateMutex(name, nameLength);
}

COSAPI_RET DevAPI_CCIDCommon::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::PassArgs args(list);
    va_end(list);
    // A fresh parameter object for each call, so nothing carries over from one command to the
    // next.
    ProtocalParam_CCIDKey param;
    return wbf_module::passThroughOn<CmdSet_BinStream>(m_transport, &param, dev, ctx, args);
}
