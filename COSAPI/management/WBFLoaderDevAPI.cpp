/*
 * Forwards a loader caller's raw bytes to the module and hands back the raw reply. The variable
 * arguments are gathered into one PassArgs value, and the chosen command set then decides how
 * passThrough frames them on the transport held by the object.
 */
#include "COSAPI/management/WBFLoaderDevAPI.h"

#include <cstdarg>

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

COSAPI_RET WBFLoaderDevAPI::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, 0);
}

COSAPI_RET WBFLoaderDevAPI::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // Takes all four arguments at once, so the list can be ended before the exchange starts.
    const wbf_module::PassArgs args(list);
    va_end(list);
    return wbf_module::passThrough<CmdSet_SModuleBin>(m_transport, dev, ctx, args);
}

COSAPI_RET WBFLoaderDevAPI::sendModuleOrStream(void* dev, const _cosDeviceContext* ctx,
                                               unsigned int type, va_list list) {
    constexpr unsigned int kTypeModulePacket = 1;
    constexpr unsigned int kTypeByteStream = 2;
    const wbf_module::PassArgs args(list);
    // Checked before the type, so a missing transport, command or reply length gives
    // BASEAPI_INVALID even for an unknown type such as 3.
    COSAPI_RET ret = wbf_module::passThroughReady(m_transport, args);
    if (ret != cosret::OK) {
        return ret;
    }
    if (type == kTypeModulePacket) {
        return wbf_module::passThrough<CmdSet_SModuleBin>(m_transport, dev, ctx, args);
    }
    if (type == kTypeByteStream) {
        return wbf_module::passThrough<CmdSet_BinStream>(m_transport, dev, ctx, args);
    }
    return cosret::NOT_SUPPORTED;
}
