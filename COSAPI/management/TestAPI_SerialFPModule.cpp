/*
 * Runs the self-tests over a serial line, on the current channel and with a parser that lets the
 * transport repeat a command.
 */
#include "COSAPI/management/TestAPI_SerialFPModule.h"

#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr uint64_t kSelfCheckTimeout = 300;

}  // namespace

COSAPI_RET TestAPI_SerialFPModule::checkDeviceValid(void* dev, const _cosDeviceContext* ctx) {
    // The 300 ms go into a copy, so the caller's context keeps its own wait.
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kSelfCheckTimeout);
    return ModuleTestAPI::checkDeviceValid(dev, &copy);
}

COSAPI_RET TestAPI_SerialFPModule::run(void* dev, const _cosDeviceContext* ctx,
                                       unsigned char command, const unsigned char* data,
                                       unsigned long length, CmdSet_SModule& reply) {
    CmdSet_SModule out;
    COSAPI_RET ret = out.compose(command, data, length);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    ProtocalParam_SerialFPModule param;
    // A failed compose or reset skips the send and falls through to the return, which reads the
    // status only when the exchange succeeded.
    if (ret == cosret::OK) {
        ret = m_baseAPI->sendCommand(dev, ctx, m_baseAPI->m_curCryptParam, nullptr, &param, &out,
                                     &reply, m_recvParser.get());
    }
    return ret != cosret::OK ? ret : RecvParser_SModule::receiveData2COSRet(reply.m_status);
}
