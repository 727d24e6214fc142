#include "COSAPI/fpmodule/MOCLinkFPModule.h"

#include <new>

#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

namespace {

constexpr unsigned char kCmdPrepareBlocks = 0x46;
constexpr unsigned char kCmdBlockStep = 0x47;

constexpr unsigned char kMaxImageType = 2;
constexpr unsigned char kBlockImageType = 3;
constexpr size_t kSlotTableSize = 32;  // 256 slots

// The readiness answers that mean "ask again".
bool imageNotReady(COSAPI_RET ret) {
    return ret == cosret::DEV_WAITING || ret == cosret::DEV_FP_NO_FINGER ||
           ret == cosret::DEV_FP_NOT_FULL_FINGER || ret == cosret::DEV_FP_WAIT_FINGEROFF;
}

}  // namespace

MOCLinkFPModule::MOCLinkFPModule(bool blockImages)
    : m_readyMarker(new RecvParser_SModule()), m_blockImages(blockImages) {}

MOCLinkFPModule::~MOCLinkFPModule() {
    delete m_readyMarker;
    m_readyMarker = nullptr;
}

COSAPI_RET MOCLinkFPModule::guard() const {
    if (!hasTransport()) {
        return cosret::BASEAPI_INVALID;
    }
    return m_readyMarker == nullptr ? cosret::RECVPARSER_INVALID : cosret::OK;
}

COSAPI_RET MOCLinkFPModule::readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                      Bytes* reply) {
    return exchange(dev, ctx, step, moc::kCmdState, {}, reply);
}

COSAPI_RET MOCLinkFPModule::enrollFP(void* dev, const _cosDeviceContext* ctx,
                                     const _COSAPI_EnrollFPMessage* message) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    uint64_t slot = 0;
    if (message == nullptr || moc::indexSlot(&message->target, &slot) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    enrollRequested(slot);
    ret = exchange(dev, ctx, MOCStep::Start, moc::kCmdEnroll, moc::enrollData(slot, *message),
                   nullptr);
    if (ret == cosret::OK) {
        m_pendingSlot = slot;
    }
    return ret;
}

COSAPI_RET MOCLinkFPModule::getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                             const _COSAPI_GetFPStatusParam*,
                                             _COSAPI_FPRecord* record) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK) {
        ret = readState(dev, ctx, MOCStep::EnrollState, nullptr);
    }
    return ret != cosret::OK ? ret : finishEnrollment(dev, ctx, record);
}

COSAPI_RET MOCLinkFPModule::finishEnrollment(void*, const _cosDeviceContext*,
                                             _COSAPI_FPRecord* record) {
    return record == nullptr ? cosret::OK : moc::makeIndexRecord(record, m_pendingSlot);
}

COSAPI_RET MOCLinkFPModule::fillMatchResult(void*, const _cosDeviceContext*, uint16_t slot,
                                            uint16_t word, _COSAPI_VerifyFPResult* result) {
    COSAPI_RET ret = moc::makeIndexRecord(&result->record, slot);
    if (ret == cosret::OK) {
        result->extraValue = word;
    }
    return ret;
}

COSAPI_RET MOCLinkFPModule::verifyFP(void* dev, const _cosDeviceContext* ctx,
                                     const _COSAPI_VerifyFPMessage* message) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK ? ret : startMatch(dev, ctx, message);
}

COSAPI_RET MOCLinkFPModule::startMatch(void* dev, const _cosDeviceContext* ctx,
                                       const _COSAPI_VerifyFPMessage* message) {
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char command = 0;
    Bytes payload;
    COSAPI_RET ret =
        moc::matchStart(*message, listMatchAllowed(), moc::indexSlot, &command, &payload);
    return ret != cosret::OK ? ret : exchange(dev, ctx, MOCStep::Start, command, payload, nullptr);
}

COSAPI_RET MOCLinkFPModule::getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                             const _COSAPI_GetFPStatusParam*,
                                             _COSAPI_VerifyFPResult* result, unsigned long* count) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes reply;
    ret = readState(dev, ctx, MOCStep::VerifyState, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return moc::takeMatch(
        reply, result != nullptr,
        [&](uint16_t slot, uint16_t word) { return fillMatchResult(dev, ctx, slot, word, result); },
        count);
}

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

COSAPI_RET MOCLinkFPModule::getFPList(void* dev, const _cosDeviceContext* ctx,
                                      _COSAPI_FPRecord* records, unsigned long* count) {
    if (count == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return readIndexTable(dev, ctx, records, count);
}

COSAPI_RET MOCLinkFPModule::readIndexTable(void* dev, const _cosDeviceContext* ctx,
                                           _COSAPI_FPRecord* records, unsigned long* count) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes table;
    ret = exchange(dev, ctx, MOCStep::SlotTable, moc::kCmdSlotTable, {}, &table);
    if (ret != cosret::OK) {
        return ret;
    }
    if (table.size() < kSlotTableSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    table.resize(kSlotTableSize);
    return moc::slotRecords(table, records, count);
}

COSAPI_RET MOCLinkFPModule::deleteFP(void* dev, const _cosDeviceContext* ctx,
                                     const _COSAPI_FPRecord* records, unsigned long count) {
    if (records == nullptr) {
        return deleteAllCharacters(dev, ctx);
    }
    return moc::forEachSlot(records, count, moc::indexSlot,
                            [&](uint64_t slot) { return deleteCharacter(dev, ctx, slot, 1); });
}

COSAPI_RET MOCLinkFPModule::deleteCharacter(void* dev, const _cosDeviceContext* ctx,
                                            unsigned long first, unsigned long number) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    Bytes payload;
    ret = moc::deleteData(first, number, &payload);
    return ret != cosret::OK
               ? ret
               : exchange(dev, ctx, MOCStep::Delete, moc::kCmdDeleteSlots, payload, nullptr);
}

COSAPI_RET MOCLinkFPModule::deleteAllCharacters(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK ? ret
                             : exchange(dev, ctx, MOCStep::Delete, moc::kCmdDeleteAll, {}, nullptr);
}

COSAPI_RET MOCLinkFPModule::readSysPara(void* dev, const _cosDeviceContext* ctx,
                                        _AutoModuleSysParam* out) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes reply;
    ret = exchange(dev, ctx, MOCStep::SysParam, moc::kCmdSysParam, {}, &reply);
    return ret != cosret::OK ? ret : moc::readSysParam(reply, out);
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
    if (type <= kMaxImageType) {
        ret = exchange(dev, ctx, MOCStep::Image, static_cast<unsigned char>(moc::kCmdImage + type),
                       {}, &image);
    } else if (type == kBlockImageType && m_blockImages) {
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
    if (ready.empty()) {
        return cosret::IN_DATA_INVALID;
    }
    const unsigned blocks = ready[0];
    try {
        image.reserve(blocks * kMaxBlockSize);
    } catch (const std::bad_alloc&) {
        return cosret::HOST_MEMORY;
    }
    for (unsigned k = 0; k < blocks; ++k) {
        Bytes block;
        ret = exchange(dev, ctx, MOCStep::BlockStep, kCmdBlockStep,
                       Bytes{0x01, static_cast<unsigned char>(k)}, &block);
        if (ret != cosret::OK) {
            return ret;
        }
        if (block.size() > kMaxBlockSize) {
            return cosret::IN_DATA_INVALID;
        }
        image.insert(image.end(), block.begin(), block.end());
    }
    return cosret::OK;
}
