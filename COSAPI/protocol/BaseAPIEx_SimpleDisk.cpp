/*
 * Drives the disk in two independent halves. sendOutput hands the command to writeCommand;
 * sendInput issues its request through readCommand, gathers the answer in a local buffer and lets
 * the protocol object unwrap it. Both refuse a null record before anything reaches the device.
 */
#include "COSAPI/protocol/BaseAPIEx_SimpleDisk.h"

#include "COSAPI/protocol/DeviceCall.h"

BaseAPIEx_SimpleDisk::BaseAPIEx_SimpleDisk() {
    m_protocal = new CmdProtocal_SimpleDisk();
}

BaseAPIEx_SimpleDisk::~BaseAPIEx_SimpleDisk() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SimpleDisk::sendOutput(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt, const CmdControlParam*,
                                            ProtocalParam_SimpleDisk* param,
                                            const CmdSet* command) {
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return protocol::writeCommand(m_protocal, device, context, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SimpleDisk::sendInput(void* device, const _cosDeviceContext* context,
                                           const CmdCryptParam* crypt, const CmdControlParam*,
                                           ProtocalParam_SimpleDisk* param, CmdSet* command) {
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    protocol::Bytes answer;
    // The same set supplies the request and later receives the answer, so a caller that needs the
    // request again must keep its own copy. If this call fails, its code is returned and nothing
    // is unwrapped.
    COSAPI_RET ret = protocol::readCommand(m_protocal, device, context, crypt, param, command,
                                           param->m_length, answer);
    if (ret != cosret::OK) {
        return ret;
    }
    return m_protocal->unwrapCmd(crypt, param, answer.data(), answer.size(), command);
}

COSAPI_RET BaseAPIEx_SimpleDisk::sendCommand(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                             const CmdControlParam*, ProtocalParam_SimpleDisk*,
                                             const CmdSet*, CmdSet*) {
    // Returned whatever the arguments are, null ones included; callers pair sendOutput with
    // sendInput instead.
    return cosret::NOT_SUPPORTED;
}
