/*
 * Runs abort, calibration and sensor image reading over the exchange that a family supplies, once
 * guard() has found the transport and the ready marker present. A simple image comes from one
 * command; a block image is prepared, polled until ready, fetched block by block and closed with
 * an abort. The slot operations come from the MOCSlotFPModule template, instantiated here for
 * MOCLinkBase.
 */
#include "COSAPI/fpmodule/MOCLinkFPModule.h"

#include <new>

#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/fpmodule/MOCSlotFPModuleImpl.h"

using protocol::Bytes;

template class MOCSlotFPModule<MOCLinkBase>;

namespace {

constexpr unsigned char kCmdPrepareBlocks = 0x46;
constexpr unsigned char kCmdBlockStep = 0x47;

constexpr unsigned char kMaxImageType = 2;
constexpr unsigned char kBlockImageType = 3;

// The readiness answers that mean "ask again".
bool imageNotReady(COSAPI_RET ret) {
    return ret == cosret::DEV_WAITING || ret == cosret::DEV_FP_NO_FINGER ||
           ret == cosret::DEV_FP_NOT_FULL_FINGER || ret == cosret::DEV_FP_WAIT_FINGEROFF;
}

}  // namespace

MOCLinkBase::MOCLinkBase() : m_readyMarker(new RecvParser_SModule()) {}

MOCLinkBase::~MOCLinkBase() {
    // The object owns the marker; copying is deleted in the header, so no second object can free
    // it again.
    delete m_readyMarker;
    m_readyMarker = nullptr;
}

COSAPI_RET MOCLinkBase::guard() const {
    if (baseAPI() == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_readyMarker == nullptr ? cosret::RECVPARSER_INVALID : cosret::OK;
}

MOCLinkFPModule::MOCLinkFPModule(bool blockImages) : m_blockImages(blockImages) {}

COSAPI_RET MOCLinkFPModule::abortFP(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK ? ret
                             : exchange(dev, ctx, MOCStep::Abort, moc::kCmdAbort, {}, nullptr);
}

COSAPI_RET MOCLinkFPModule::calibrateFP(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK
               ? ret
               : exchange(dev, ctx, MOCStep::Calibrate, moc::kCmdCalibrate, {}, nullptr);
}

void MOCLinkFPModule::trimSlotTable(Bytes& table) const {
    // Cutting at 32 bytes means slotRecords cannot yield a slot above 255, even from a longer
    // reply.
    table.resize(moc::kSlotTableSize);
}

void MOCLinkFPModule::doubtReply() {
    if (BaseAPIEx* transport = baseAPI()) {
        transport->doubtReply();
    }
}

COSAPI_RET MOCLinkFPModule::getSensorImage(void* dev, const _cosDeviceContext* ctx,
                                           unsigned char type, unsigned char* buffer,
                                           unsigned long* length) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes image;
    // Types 0 to 2 map to commands 0x43 to 0x45, so type 2 sends 0x45.
    if (type <= kMaxImageType) {
        ret = exchange(dev, ctx, MOCStep::Image, static_cast<unsigned char>(moc::kCmdImage + type),
                       {}, &image);
    } else if (type == kBlockImageType && m_blockImages) {
        // ret keeps the upload's result; the result of the abort that follows is dropped.
        ret = uploadBlocks(dev, ctx, image);
        // The module leaves its upload state whatever became of the upload.
        abortFP(dev, ctx);
    } else {
        return cosret::NOT_SUPPORTED;
    }
    return ret != cosret::OK ? ret : protocol::copyOut(image, buffer, length);
}

COSAPI_RET MOCLinkFPModule::awaitBlocks(void* dev, const _cosDeviceContext* ctx, Bytes& ready) {
    static const Bytes kReadyQuery{0x00, 0x00};
    // The first answer that is not a waiting one ends the polling, be it OK or an error.
    for (unsigned poll = 0; poll < kMaxReadinessPolls; ++poll) {
        COSAPI_RET ret = exchange(dev, ctx, MOCStep::BlockStep, kCmdBlockStep, kReadyQuery, &ready);
        if (!imageNotReady(ret)) {
            return ret;
        }
    }
    return cosret::DEV_TIMEOUT;
}

COSAPI_RET MOCLinkFPModule::uploadBlocks(void* dev, const _cosDeviceContext* ctx, Bytes& image) {
    COSAPI_RET ret = exchange(dev, ctx, MOCStep::BlockPrepare, kCmdPrepareBlocks, {}, nullptr);
    Bytes ready;
    if (ret == cosret::OK) {
        ret = awaitBlocks(dev, ctx, ready);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The first byte is the number of blocks, so an OK answer without data cannot be used.
    if (ready.empty()) {
        return cosret::IN_DATA_INVALID;
    }
    const unsigned blocks = ready[0];
    try {
        // A one-byte count limits this to 255 * 3400 = 867000 bytes. Reserving up front turns a
        // lack of memory into an error code and spares the inserts below a reallocation.
        image.reserve(blocks * kMaxBlockSize);
    } catch (const std::bad_alloc&) {
        return cosret::HOST_MEMORY;
    }
    for (unsigned k = 0; k < blocks; ++k) {
        Bytes block;
        // Blocks are numbered from 0, and a count of at most 255 keeps k within its byte.
        ret = exchange(dev, ctx, MOCStep::BlockStep, kCmdBlockStep,
                       Bytes{0x01, static_cast<unsigned char>(k)}, &block);
        if (ret != cosret::OK) {
            return ret;
        }
        // Keeps the image within the reserved space; shorter blocks are accepted and joined
        // without padding.
        if (block.size() > kMaxBlockSize) {
            return cosret::IN_DATA_INVALID;
        }
        image.insert(image.end(), block.begin(), block.end());
    }
    return cosret::OK;
}
