#include "COSAPI/management/WBFModuleCommand.h"

#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

namespace wbf_module {

COSAPI_RET runCommand(BaseAPIEx_WBFKey& transport, void* device, const _cosDeviceContext* ctx,
                      const CmdCryptParam* crypt, unsigned char command, const unsigned char* data,
                      unsigned long length, CmdSet_SModule& reply) {
    CmdSet_SModule out;
    COSAPI_RET ret = out.compose(command, data, length);
    if (ret != cosret::OK) {
        return ret;
    }
    reply.resetInData();
    ProtocalParam_WBFKey param;
    ret = transport.sendCommand(device, ctx, crypt, nullptr, &param, &out, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return RecvParser_SModule::receiveData2COSRet(reply.m_status);
}

COSAPI_RET copyReply(const CmdSet& reply, unsigned char* out, unsigned long* length) {
    const unsigned char* data = reply.m_inData.get();
    const protocol::Bytes bytes =
        data == nullptr ? protocol::Bytes() : protocol::Bytes(data, data + reply.m_inDataLen);
    return protocol::copyOut(bytes, out, length);
}

}  // namespace wbf_module
