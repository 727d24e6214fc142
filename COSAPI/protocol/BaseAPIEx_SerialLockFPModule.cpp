#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"

#include "COSAPI/protocol/SerialLink.h"

namespace {

constexpr unsigned long kFixedPart = 7;  // address, identifier, length

}  // namespace

BaseAPIEx_SerialLockFPModule::BaseAPIEx_SerialLockFPModule() {
    m_protocal = new CmdProtocal_SerialLockFPModule();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SerialLockFPModule::~BaseAPIEx_SerialLockFPModule() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::sendOutput(void* device, const _cosDeviceContext* ctx,
                                                    const CmdCryptParam* crypt,
                                                    const CmdControlParam*,
                                                    ProtocalParam_SerialLockFPModule* param,
                                                    const CmdSet* command) {
    // Every command on this line has its answer read: its halves are written and read
    // by the device APIs as well as by sendCommand.
    serial::dropPending(device, ctx);
    return serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::sendInput(void* device, const _cosDeviceContext* ctx,
                                                   const CmdCryptParam* crypt,
                                                   const CmdControlParam*,
                                                   ProtocalParam_SerialLockFPModule* param,
                                                   CmdSet* reply) {
    serial::Reader reader;
    COSAPI_RET ret = reader.open(m_protocal, reply, device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long syncLen = 0;
    ret = m_protocal->getSyncByteLen(&syncLen);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long sync = 0;
    ret = reader.read(0, syncLen, &sync);
    if (ret != cosret::OK) {
        return ret;
    }
    if (m_protocal->checkSyncBytes(reader.data(), sync) != cosret::OK) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    unsigned long end = 0;
    ret = reader.readAnnounced(sync, kFixedPart, 0, &end);
    if (ret != cosret::OK) {
        return ret;
    }
    return m_protocal->unwrapCmd(crypt, param, reader.data(), end, reply);
}

COSAPI_RET BaseAPIEx_SerialLockFPModule::sendCommand(void* device, const _cosDeviceContext* ctx,
                                                     const CmdCryptParam* crypt,
                                                     const CmdControlParam* control,
                                                     ProtocalParam_SerialLockFPModule* param,
                                                     const CmdSet* command, CmdSet* reply) {
    return serial::exchange([&] { return sendOutput(device, ctx, crypt, control, param, command); },
                            [&] { return sendInput(device, ctx, crypt, control, param, reply); },
                            serial::kModulePauseMs);
}
