/*
 * Ties a protocol object to the shared one-call exchange: the constructor creates the object,
 * sendCommand lends it to protocol::exchangeInOneCall with the caller's arguments, and the
 * destructor deletes it. `control` is dropped on the way.
 */
#include "COSAPI/protocol/BaseAPIEx_CCore.h"

#include "COSAPI/protocol/DeviceCall.h"

BaseAPIEx_CCore::BaseAPIEx_CCore() {
    m_protocal = new CmdProtocal_CCore();
    // The empty parentheses zero both 128-byte buffers, so a key or IV that has not been set yet
    // reads as zeros and not as leftover memory.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_CCore::~BaseAPIEx_CCore() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_CCore::sendCommand(void* device, const _cosDeviceContext* context,
                                        const CmdCryptParam* crypt, const CmdControlParam*,
                                        ProtocalParam_CCore* param, const CmdSet* command,
                                        CmdSet* reply) {
    return protocol::exchangeInOneCall(m_protocal, device, context, crypt, param, command, reply,
                                       true);
}

COSAPI_RET BaseAPIEx_CCore::sendOutput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                       const CmdControlParam*, ProtocalParam_CCore*,
                                       const CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_CCore::sendInput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                      const CmdControlParam*, ProtocalParam_CCore*, CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
