#include "COSAPI/devices/DevAPI_5813Talven.h"

#include "COSAPI/management/WBFModuleCommand.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/ProtocalParam_5813Talven.h"

DevAPI_5813Talven::DevAPI_5813Talven(BaseAPIEx_5813Talven* transport) : InfoLessDevAPI(transport) {}

COSAPI_RET DevAPI_5813Talven::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                            _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_5813Talven::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::PassArgs args(list);
    va_end(list);
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (args.out != nullptr && args.outLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_BinStream command;
    CmdSet_BinStream reply;
    COSAPI_RET ret = command.compose(args.data, args.length);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    ProtocalParam_5813Talven param;
    param.m_sequence = m_sequence.next();
    if (ret == cosret::OK) {
        ret = m_baseAPI->sendCommand(dev, ctx, nullptr, nullptr, &param, &command, &reply);
    }
    if (ret != cosret::OK || args.outLength == nullptr) {
        return ret;
    }
    return wbf_module::copyReply(reply, args.out, args.outLength);
}
