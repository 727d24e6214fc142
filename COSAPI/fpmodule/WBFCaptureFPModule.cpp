/*
 * Reads and writes three sensor parameters and captures frames, each as one module command sent
 * through the base class. The base's guard runs before the caller's pointer is checked, so a
 * missing transport is reported ahead of a null argument. Both constructors turn on the base's
 * frame images, which lets getSensorImage accept image type 4.
 */
#include "COSAPI/fpmodule/WBFCaptureFPModule.h"

#include "COSAPI/fpmodule/MOCCommandRules.h"

namespace {

constexpr unsigned char kCmdReadParam = 0x46;
constexpr unsigned char kCmdWriteParam = 0x47;
constexpr unsigned long kParamDataSize = 16;
constexpr unsigned long kParamReplySize = 3;

}  // namespace

WBFCaptureFPModule::WBFCaptureFPModule(BaseAPIEx_WBFKey* transport)
    : WBFSensorFPModule(transport, true) {}

WBFCaptureFPModule::WBFCaptureFPModule(std::unique_ptr<ModuleLink> link)
    : WBFSensorFPModule(std::move(link), true) {}

COSAPI_RET WBFCaptureFPModule::setFPSensorParam(void* dev, const _cosDeviceContext* ctx,
                                                const _COSAPI_FPSensorParam* param) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Only the low byte of each parameter travels, so 0x1FF goes out as 0xFF. The initialiser
    // leaves the remaining 13 of the 16 bytes zero.
    const unsigned char data[kParamDataSize] = {static_cast<unsigned char>(param->param1 & 0xFF),
                                                static_cast<unsigned char>(param->param2 & 0xFF),
                                                static_cast<unsigned char>(param->param3 & 0xFF)};
    CmdSet_SModule reply;
    return command(dev, ctx, kCmdWriteParam, data, kParamDataSize, reply);
}

COSAPI_RET WBFCaptureFPModule::getFPSensorParam(void* dev, const _cosDeviceContext* ctx,
                                                _COSAPI_FPSensorParam* param) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_SModule reply;
    ret = command(dev, ctx, kCmdReadParam, nullptr, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The length is checked before the caller's structure is touched, so a short reply leaves it
    // unchanged; bytes after the third are ignored.
    if (reply.m_inData == nullptr || reply.m_inDataLen < kParamReplySize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    param->param1 = reply.m_inData[0];
    param->param2 = reply.m_inData[1];
    param->param3 = reply.m_inData[2];
    return cosret::OK;
}

// `type` goes out as given, as the command's single data byte; getSensorImage sends the same
// command with a fixed zero byte instead.
COSAPI_RET WBFCaptureFPModule::captureFrame(void* dev, const _cosDeviceContext* ctx,
                                            unsigned char type, unsigned char* buffer,
                                            unsigned long* length) {
    COSAPI_RET ret = checkRead(length);
    return ret != cosret::OK
               ? ret
               : readReply(dev, ctx, kCaptureTimeout, moc::kCmdFrame, &type, 1, buffer, length);
}
