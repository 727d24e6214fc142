/*
 * Writes commands through the shared writeCommand helper, but builds the read itself: sendInput
 * makes one bulk read with no request of its own and unwraps what arrives. A caller therefore has
 * to send the command first and fetch its answer afterwards.
 */
#include "COSAPI/protocol/BaseAPIEx_USBMockSPI.h"

#include "COSAPI/protocol/DeviceCall.h"

BaseAPIEx_USBMockSPI::BaseAPIEx_USBMockSPI() {
    m_protocal = new CmdProtocal_USBMockSPI();
}

BaseAPIEx_USBMockSPI::~BaseAPIEx_USBMockSPI() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_USBMockSPI::sendOutput(void* device, const _cosDeviceContext* context,
                                            const CmdCryptParam* crypt, const CmdControlParam*,
                                            ProtocalParam_USBMockSPI* param,
                                            const CmdSet* command) {
    return protocol::writeCommand(m_protocal, device, context, crypt, param, command);
}

COSAPI_RET BaseAPIEx_USBMockSPI::sendInput(void* device, const _cosDeviceContext* context,
                                           const CmdCryptParam* crypt, const CmdControlParam*,
                                           ProtocalParam_USBMockSPI* param, CmdSet* reply) {
    if (m_protocal == nullptr || reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // A local record derived from the caller's const context, so setting the direction affects
    // this call alone.
    _deviceContext control = protocol::callControl(context);
    control.direction = devdir::BULK_READ;
    protocol::Bytes answer;
    // The null argument means no command bytes go along with the read; the answer may take up to
    // the full work buffer.
    DEVIO_RET io =
        protocol::deviceCall(device, control, nullptr, &answer, protocol::kWorkBufferSize);
    if (io != devio::OK) {
        // Device calls report in their own set of codes, which must be converted before callers
        // can compare them with cosret values.
        return COSCommon_DeviceIoRetConvert(io);
    }
    return m_protocal->unwrapCmd(crypt, param, answer.data(), answer.size(), reply);
}

COSAPI_RET BaseAPIEx_USBMockSPI::sendCommand(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                             const CmdControlParam*, ProtocalParam_USBMockSPI*,
                                             const CmdSet*, CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
