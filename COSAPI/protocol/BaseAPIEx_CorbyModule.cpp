#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"

#include "COSAPI/protocol/DeviceCall.h"

namespace {

// The caller's record, or one of zeros, for one direction.
ProtocalParam_CorbyModule directionParam(const ProtocalParam_CorbyModule* param, bool output) {
    ProtocalParam_CorbyModule copy;
    if (param != nullptr) {
        copy = *param;
    }
    copy.m_isOutput = output ? 1 : 0;
    return copy;
}

}  // namespace

BaseAPIEx_CorbyModule::BaseAPIEx_CorbyModule() {
    m_protocal = new CmdProtocal_CorbyModule();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_CorbyModule::~BaseAPIEx_CorbyModule() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_CorbyModule::sendOutput(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam* crypt, const CmdControlParam*,
                                             ProtocalParam_CorbyModule* param,
                                             const CmdSet* command) {
    ProtocalParam_CorbyModule copy = directionParam(param, true);
    return protocol::writeCommand(m_protocal, device, context, crypt, &copy, command);
}

COSAPI_RET BaseAPIEx_CorbyModule::sendInput(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt, const CmdControlParam*,
                                            ProtocalParam_CorbyModule* param, CmdSet* reply) {
    if (m_protocal == nullptr || reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ProtocalParam_CorbyModule copy = directionParam(param, false);
    const unsigned long capacity =
        copy.m_hasReplyLength != 0 ? copy.m_replyLength : kDefaultReplyLength;
    protocol::Bytes answer;
    COSAPI_RET ret =
        protocol::readCommand(m_protocal, device, context, crypt, &copy, reply, capacity, answer);
    if (ret != cosret::OK) {
        return ret;
    }
    return m_protocal->unwrapCmd(crypt, &copy, answer.data(), answer.size(), reply);
}

COSAPI_RET BaseAPIEx_CorbyModule::sendCommand(void* device, const _cosDeviceContext* context,
                                              const CmdCryptParam* crypt,
                                              const CmdControlParam* control,
                                              ProtocalParam_CorbyModule* param,
                                              const CmdSet* command, CmdSet* reply) {
    COSAPI_RET ret = sendOutput(device, context, crypt, control, param, command);
    if (ret != cosret::OK) {
        return ret;
    }
    return sendInput(device, context, crypt, control, param, reply);
}
