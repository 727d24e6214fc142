#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"

#include "COSAPI/protocol/SerialLink.h"

BaseAPIEx_SerialSimple::BaseAPIEx_SerialSimple() {
    m_protocal = new CmdProtocal_SerialSimple();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SerialSimple::~BaseAPIEx_SerialSimple() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SerialSimple::sendOutput(void* device, const _cosDeviceContext* ctx,
                                              const CmdCryptParam* crypt, const CmdControlParam*,
                                              ProtocalParam_SerialSimple* param,
                                              const CmdSet* command) {
    return serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialSimple::sendInput(void* device, const _cosDeviceContext* ctx,
                                             const CmdCryptParam* crypt, const CmdControlParam*,
                                             ProtocalParam_SerialSimple* param, CmdSet* reply) {
    serial::Reader reader;
    COSAPI_RET ret = reader.open(m_protocal, reply, device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long got = 0;
    ret = reader.read(0, reply->m_inDataLen, &got);
    if (ret != cosret::OK) {
        return ret;
    }
    return m_protocal->unwrapCmd(crypt, param, reader.data(), got, reply);
}

COSAPI_RET BaseAPIEx_SerialSimple::sendCommand(void* device, const _cosDeviceContext* ctx,
                                               const CmdCryptParam* crypt,
                                               const CmdControlParam* control,
                                               ProtocalParam_SerialSimple* param,
                                               const CmdSet* command, CmdSet* reply) {
    serial::dropPending(device, ctx);
    return serial::exchange([&] { return sendOutput(device, ctx, crypt, nullptr, param, command); },
                            [&] { return sendInput(device, ctx, crypt, control, param, reply); },
                            0);
}
