#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"

#include "COSAPI/protocol/SerialLink.h"

BaseAPIEx_SerialKXD::BaseAPIEx_SerialKXD() {
    m_protocal = new CmdProtocal_SerialKXD();
}

BaseAPIEx_SerialKXD::~BaseAPIEx_SerialKXD() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SerialKXD::sendOutput(void* device, const _cosDeviceContext* ctx,
                                           const CmdCryptParam* crypt, const CmdControlParam*,
                                           ProtocalParam_SerialKXD* param, const CmdSet* command) {
    return serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialKXD::sendInput(void* device, const _cosDeviceContext* ctx,
                                          const CmdCryptParam* crypt, const CmdControlParam*,
                                          ProtocalParam_SerialKXD* param, CmdSet* reply) {
    serial::Reader reader;
    COSAPI_RET ret = reader.open(m_protocal, reply, device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    // One read per byte, at most one per byte of the buffer.
    unsigned long stored = 0;
    for (unsigned long reads = 0; reads < protocol::kWorkBufferSize; ++reads) {
        unsigned long got = 0;
        ret = reader.read(stored, 1, &got);
        if (ret != cosret::OK) {
            return ret;
        }
        stored += got;
        if (got == 1 && reader.data()[stored - 1] == '\n') {
            return m_protocal->unwrapCmd(crypt, param, reader.data(), stored, reply);
        }
    }
    return cosret::RECEIVE_DATA_INVALID;
}

COSAPI_RET BaseAPIEx_SerialKXD::sendCommand(void* device, const _cosDeviceContext* ctx,
                                            const CmdCryptParam* crypt,
                                            const CmdControlParam* control,
                                            ProtocalParam_SerialKXD* param, const CmdSet* command,
                                            CmdSet* reply) {
    serial::dropPending(device, ctx);
    return serial::exchange([&] { return sendOutput(device, ctx, crypt, nullptr, param, command); },
                            [&] { return sendInput(device, ctx, crypt, control, param, reply); },
                            0);
}
