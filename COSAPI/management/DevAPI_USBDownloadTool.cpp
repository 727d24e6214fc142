/*
 * Offers raw pass-through over the transport the base class holds and refuses device information.
 * The untyped send always uses a byte stream, while the typed one leaves the choice of framing to
 * the base class's sendModuleOrStream.
 */
#include "COSAPI/management/DevAPI_USBDownloadTool.h"

#include <cstdarg>

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

COSAPI_RET DevAPI_USBDownloadTool::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                                 _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_USBDownloadTool::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // The arguments are taken out before va_end, and the pass-through then works from args alone.
    const wbf_module::PassArgs args(list);
    va_end(list);
    return wbf_module::passThrough<CmdSet_BinStream>(m_transport, dev, ctx, args);
}

COSAPI_RET DevAPI_USBDownloadTool::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned int type, ...) {
    va_list list;
    va_start(list, type);
    const COSAPI_RET ret = sendModuleOrStream(dev, ctx, type, list);
    va_end(list);
    return ret;
}
