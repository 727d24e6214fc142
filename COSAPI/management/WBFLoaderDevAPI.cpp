#include "COSAPI/management/WBFLoaderDevAPI.h"

#include <cstdarg>

#include "COSAPI/management/WBFModuleCommand.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"

COSAPI_RET WBFLoaderDevAPI::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::PassArgs args(list);
    va_end(list);
    return wbf_module::passThrough<CmdSet_SModuleBin>(m_transport, dev, ctx, args);
}
