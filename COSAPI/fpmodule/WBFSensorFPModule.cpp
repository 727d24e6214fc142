/*
 * Turns abort, calibration and image reads into single module commands over a ModuleLink. Public
 * calls run guard first, and the image read also checks its length pointer through checkRead.
 * Timed operations then put their limit on a copy of the caller's context, and all of them end in
 * command, which builds the packet, sends it and folds the link's result and the module's status
 * into one code. The transport constructors only wrap their transport in a link, so the rest does
 * not depend on the kind of line.
 */
#include "COSAPI/fpmodule/WBFSensorFPModule.h"

#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr uint64_t kCalibrateTimeout = 5000;
constexpr uint64_t kImageTimeout = 60000;
constexpr unsigned char kMaxImageType = 2;
constexpr unsigned char kFrameImageType = 4;

}  // namespace

WBFSensorFPModule::WBFSensorFPModule(BaseAPIEx_WBFKey* transport, bool frameImages)
    : WBFSensorFPModule(std::make_unique<WBFModuleLink>(transport), frameImages) {}

WBFSensorFPModule::WBFSensorFPModule(BaseAPIEx_SerialFPModule* transport, bool frameImages)
    : WBFSensorFPModule(std::make_unique<SerialModuleLink>(transport), frameImages) {}

WBFSensorFPModule::WBFSensorFPModule(std::unique_ptr<ModuleLink> link, bool frameImages)
    : m_link(std::move(link)),
      m_readyMarker(new RecvParser_SModule()),
      m_frameImages(frameImages) {}

WBFSensorFPModule::~WBFSensorFPModule() {
    delete m_readyMarker;
    m_readyMarker = nullptr;
}

// Has to pass before command is called, because command uses m_link without asking whether a
// transport is present. The marker is only tested for null here; statuses are mapped by a static
// function that needs no object.
COSAPI_RET WBFSensorFPModule::guard() const {
    if (!m_link->present()) {
        return cosret::BASEAPI_INVALID;
    }
    return m_readyMarker == nullptr ? cosret::RECVPARSER_INVALID : cosret::OK;
}

COSAPI_RET WBFSensorFPModule::command(void* dev, const _cosDeviceContext* ctx, unsigned char cmd,
                                      const unsigned char* data, unsigned long length,
                                      CmdSet_SModule& reply) {
    CmdSet_SModule out;
    COSAPI_RET ret = out.compose(cmd, data, length);
    if (ret != cosret::OK) {
        return ret;
    }
    reply.resetInData();
    ret = m_link->sendCommand(dev, ctx, &out, &reply);
    const COSAPI_RET status = RecvParser_SModule::receiveData2COSRet(reply.m_status);
    // The fit is judged with the module's status as well as the length, so replies that carry an
    // error status are tested too. A reply that does not fit is treated like one the link itself
    // found invalid: both reach doubtReply below.
    if (ret == cosret::OK && !moc::answerFits(cmd, status, reply.m_inDataLen)) {
        ret = cosret::RECEIVE_DATA_INVALID;
    }
    if (ret == cosret::RECEIVE_DATA_INVALID) {
        m_link->doubtReply();
    }
    // The link's result outranks the module's status. The status was converted before ret was
    // tested, so it means something only when the exchange succeeded.
    return ret != cosret::OK ? ret : status;
}

COSAPI_RET WBFSensorFPModule::limitedCommand(void* dev, const _cosDeviceContext* ctx,
                                             uint64_t milliseconds, unsigned char cmd,
                                             const unsigned char* data, unsigned long length,
                                             CmdSet_SModule& reply) {
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, milliseconds);
    return command(dev, &limited, cmd, data, length, reply);
}

// Does not run guard itself, so a caller has to do that first, as abortFP does.
COSAPI_RET WBFSensorFPModule::sendAbort(void* dev, const _cosDeviceContext* ctx) {
    CmdSet_SModule reply;
    return command(dev, ctx, moc::kCmdAbort, nullptr, 0, reply);
}

COSAPI_RET WBFSensorFPModule::abortFP(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK ? ret : sendAbort(dev, ctx);
}

COSAPI_RET WBFSensorFPModule::calibrateFP(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    return limitedCommand(dev, ctx, kCalibrateTimeout, moc::kCmdCalibrate, nullptr, 0, reply);
}

COSAPI_RET WBFSensorFPModule::checkRead(const unsigned long* length) const {
    COSAPI_RET ret = guard();
    // The guard's error wins: with no transport and a null length the result is BASEAPI_INVALID,
    // not ARGUMENTBAD.
    return ret == cosret::OK && length == nullptr ? cosret::ARGUMENTBAD : ret;
}

COSAPI_RET WBFSensorFPModule::readReply(void* dev, const _cosDeviceContext* ctx,
                                        uint64_t milliseconds, unsigned char cmd,
                                        const unsigned char* data, unsigned long dataLength,
                                        unsigned char* buffer, unsigned long* length) {
    CmdSet_SModule reply;
    COSAPI_RET ret = limitedCommand(dev, ctx, milliseconds, cmd, data, dataLength, reply);
    return ret != cosret::OK ? ret : wbf_module::copyReply(reply, buffer, length);
}

COSAPI_RET WBFSensorFPModule::getSensorImage(void* dev, const _cosDeviceContext* ctx,
                                             unsigned char type, unsigned char* buffer,
                                             unsigned long* length) {
    COSAPI_RET ret = checkRead(length);
    if (ret != cosret::OK) {
        return ret;
    }
    static const unsigned char kFrameData = 0x00;
    // Types 0 to 2 select consecutive command bytes, so type 2 sends kCmdImage + 2 without data.
    // Type 3 matches neither test and ends in NOT_SUPPORTED, as does type 4 when the object was
    // built without frame images.
    if (type <= kMaxImageType) {
        return readReply(dev, ctx, kImageTimeout, static_cast<unsigned char>(moc::kCmdImage + type),
                         nullptr, 0, buffer, length);
    }
    if (type == kFrameImageType && m_frameImages) {
        return readReply(dev, ctx, kImageTimeout, moc::kCmdFrame, &kFrameData, 1, buffer, length);
    }
    return cosret::NOT_SUPPORTED;
}
