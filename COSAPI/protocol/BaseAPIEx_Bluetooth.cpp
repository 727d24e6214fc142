/*
 * Runs a Bluetooth command and its reply through the shared one-call exchange, using the framing
 * object this transport creates and deletes. Sending and receiving separately are refused, so
 * callers have to go through sendCommand.
 */
#include "COSAPI/protocol/BaseAPIEx_Bluetooth.h"

#include "COSAPI/protocol/DeviceCall.h"

BaseAPIEx_Bluetooth::BaseAPIEx_Bluetooth() {
    // Held through the base class's pointer, where sendCommand finds it, until the destructor
    // releases it.
    m_protocal = new CmdProtocal_Bluetooth();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_Bluetooth::~BaseAPIEx_Bluetooth() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_Bluetooth::sendCommand(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt, const CmdControlParam*,
                                            ProtocalParam_Bluetooth* param, const CmdSet* command,
                                            CmdSet* reply) {
    // The control parameter is unnamed and not passed on, so a caller's settings in it have no
    // effect here.
    return protocol::exchangeInOneCall(m_protocal, device, context, crypt, param, command, reply,
                                       false);
}

COSAPI_RET BaseAPIEx_Bluetooth::sendOutput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                           const CmdControlParam*, ProtocalParam_Bluetooth*,
                                           const CmdSet*) {
    // Returns before the device or the command is touched, so nothing has been sent.
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_Bluetooth::sendInput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                          const CmdControlParam*, ProtocalParam_Bluetooth*,
                                          CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
