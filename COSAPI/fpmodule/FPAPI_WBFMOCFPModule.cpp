#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"

#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

namespace {

constexpr unsigned char kCmdSlotTableBios = 0x1E;
constexpr unsigned char kCmdCompare = 0xA3;

constexpr uint64_t kMaxNarrowSlot = 0xFF;

}  // namespace

FPAPI_WBFMOCFPModule::FPAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* transport)
    : WBFSensorFPModule(transport, false) {}

FPAPI_WBFMOCFPModule::FPAPI_WBFMOCFPModule(BaseAPIEx_SerialFPModule* transport)
    : WBFSensorFPModule(transport, false) {}

COSAPI_RET FPAPI_WBFMOCFPModule::exchange(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char command, const Bytes& data, Bytes* reply) {
    return moc::runCommand(command, data, reply,
                           [&](CmdSet_SModule& request, CmdSet_SModule& answer) {
                               return m_link->sendCommand(dev, ctx, &request, &answer);
                           });
}

COSAPI_RET FPAPI_WBFMOCFPModule::exchangeLimited(void* dev, const _cosDeviceContext* ctx,
                                                 uint64_t milliseconds, unsigned char command,
                                                 const Bytes& data, Bytes* reply) {
    const _cosDeviceContext limited = limitedContext(ctx, milliseconds);
    return exchange(dev, &limited, command, data, reply);
}

COSAPI_RET FPAPI_WBFMOCFPModule::enrollFP(void* dev, const _cosDeviceContext* ctx,
                                          const _COSAPI_EnrollFPMessage* message) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    uint64_t slot = 0;
    if (message == nullptr || moc::indexSlot(&message->target, &slot) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    ret = exchange(dev, ctx, moc::kCmdEnroll, moc::enrollData(slot, *message), nullptr);
    if (ret == cosret::OK) {
        m_pendingSlot = slot;
    }
    return ret;
}

COSAPI_RET FPAPI_WBFMOCFPModule::getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                                  const _COSAPI_GetFPStatusParam*,
                                                  _COSAPI_FPRecord* record) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK) {
        ret = exchangeLimited(dev, ctx, kStatePollTimeout, moc::kCmdState, {}, nullptr);
    }
    return ret != cosret::OK ? ret : finishEnrollment(dev, ctx, record);
}

COSAPI_RET FPAPI_WBFMOCFPModule::finishEnrollment(void*, const _cosDeviceContext*,
                                                  _COSAPI_FPRecord* record) {
    return record == nullptr ? cosret::OK : moc::makeIndexRecord(record, m_pendingSlot);
}

COSAPI_RET FPAPI_WBFMOCFPModule::recordSlot(const _COSAPI_FPRecord* record, uint64_t* slot) const {
    return moc::indexSlot(record, slot);
}

COSAPI_RET FPAPI_WBFMOCFPModule::fillMatchResult(void*, const _cosDeviceContext*, uint16_t slot,
                                                 uint16_t word, _COSAPI_VerifyFPResult* result) {
    COSAPI_RET ret = moc::makeIndexRecord(&result->record, slot);
    if (ret == cosret::OK) {
        result->extraValue = word;
    }
    return ret;
}

COSAPI_RET FPAPI_WBFMOCFPModule::startMatch(void* dev, const _cosDeviceContext* ctx,
                                            const _COSAPI_VerifyFPMessage* message) {
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const bool listAllowed = moc::listMatchAllowed(m_link->feature());
    unsigned char command = 0;
    Bytes payload;
    COSAPI_RET ret = moc::matchStart(
        *message, listAllowed,
        [this](const _COSAPI_FPRecord* record, uint64_t* slot) { return recordSlot(record, slot); },
        &command, &payload);
    return ret != cosret::OK ? ret : exchange(dev, ctx, command, payload, nullptr);
}

COSAPI_RET FPAPI_WBFMOCFPModule::verifyFP(void* dev, const _cosDeviceContext* ctx,
                                          const _COSAPI_VerifyFPMessage* message) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK ? ret : startMatch(dev, ctx, message);
}

COSAPI_RET FPAPI_WBFMOCFPModule::getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                                  const _COSAPI_GetFPStatusParam*,
                                                  _COSAPI_VerifyFPResult* result,
                                                  unsigned long* count) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes reply;
    ret = exchangeLimited(dev, ctx, kStatePollTimeout, moc::kCmdState, {}, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return moc::takeMatch(
        reply, result != nullptr,
        [&](uint16_t slot, uint16_t word) { return fillMatchResult(dev, ctx, slot, word, result); },
        count);
}

COSAPI_RET FPAPI_WBFMOCFPModule::getFPList(void* dev, const _cosDeviceContext* ctx,
                                           _COSAPI_FPRecord* records, unsigned long* count) {
    if (count == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return readIndexTable(dev, ctx, 0, records, count);
}

COSAPI_RET FPAPI_WBFMOCFPModule::getFPListBios(void* dev, const _cosDeviceContext* ctx,
                                               _COSAPI_FPRecord* records, unsigned long* count) {
    if (count == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return readIndexTable(dev, ctx, 1, records, count);
}

COSAPI_RET FPAPI_WBFMOCFPModule::readIndexTable(void* dev, const _cosDeviceContext* ctx,
                                                unsigned char biosForm, _COSAPI_FPRecord* records,
                                                unsigned long* count) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes table;
    ret = exchange(dev, ctx, biosForm != 0 ? kCmdSlotTableBios : moc::kCmdSlotTable, {}, &table);
    return ret != cosret::OK ? ret : moc::slotRecords(table, records, count);
}

COSAPI_RET FPAPI_WBFMOCFPModule::deleteFP(void* dev, const _cosDeviceContext* ctx,
                                          const _COSAPI_FPRecord* records, unsigned long count) {
    if (records == nullptr) {
        return deleteAllCharacters(dev, ctx);
    }
    return moc::forEachSlot(
        records, count,
        [this](const _COSAPI_FPRecord* record, uint64_t* slot) { return recordSlot(record, slot); },
        [&](uint64_t slot) { return deleteCharacter(dev, ctx, slot, 1); });
}

COSAPI_RET FPAPI_WBFMOCFPModule::deleteCharacter(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned long first, unsigned long number) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    Bytes payload;
    ret = moc::deleteData(first, number, &payload);
    return ret != cosret::OK ? ret : exchange(dev, ctx, moc::kCmdDeleteSlots, payload, nullptr);
}

COSAPI_RET FPAPI_WBFMOCFPModule::deleteAllCharacters(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK ? ret : exchange(dev, ctx, moc::kCmdDeleteAll, {}, nullptr);
}

COSAPI_RET FPAPI_WBFMOCFPModule::isFPRecordsEqual(void* dev, const _cosDeviceContext* ctx,
                                                  const _COSAPI_FPRecord* a,
                                                  const _COSAPI_FPRecord* b) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (a == nullptr || b == nullptr || a->type != COSAPI_FPRECORD_INDEX ||
        b->type != COSAPI_FPRECORD_INDEX) {
        return cosret::ARGUMENTBAD;
    }
    if (a->index == b->index) {
        return cosret::OK;
    }
    // The command carries one byte per slot: a wider slot would name another finger.
    if (a->index > kMaxNarrowSlot || b->index > kMaxNarrowSlot) {
        return cosret::ARGUMENTBAD;
    }
    const Bytes payload{static_cast<unsigned char>(a->index), static_cast<unsigned char>(b->index)};
    return exchange(dev, ctx, kCmdCompare, payload, nullptr);
}

COSAPI_RET FPAPI_WBFMOCFPModule::readSysPara(void* dev, const _cosDeviceContext* ctx,
                                             _AutoModuleSysParam* out) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes reply;
    ret = exchange(dev, ctx, moc::kCmdSysParam, {}, &reply);
    return ret != cosret::OK ? ret : moc::readSysParam(reply, out);
}
