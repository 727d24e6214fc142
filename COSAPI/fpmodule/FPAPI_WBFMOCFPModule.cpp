#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"

#include <cstring>

#include "COSAPI/COSFeature_FPModule.h"
#include "COSAPI/protocol/CmdSet_SModule.h"

using protocol::Bytes;

namespace {

constexpr unsigned char kCmdDeleteSlots = 0x0C;
constexpr unsigned char kCmdDeleteAll = 0x0D;
constexpr unsigned char kCmdSlotTableBios = 0x1E;
constexpr unsigned char kCmdSlotTable = 0x1F;
constexpr unsigned char kCmdEnroll = 0x31;
constexpr unsigned char kCmdMatchRange = 0x32;
constexpr unsigned char kCmdMatchList = 0x33;
constexpr unsigned char kCmdSysParam = 0xA1;
constexpr unsigned char kCmdCompare = 0xA3;
constexpr unsigned char kCmdState = 0xF1;

constexpr size_t kSysParamSize = 38;
constexpr uint64_t kMaxWideSlot = 0xFFFF;
constexpr uint64_t kMaxNarrowSlot = 0xFF;

unsigned long countBits(const Bytes& table) {
    unsigned long n = 0;
    for (unsigned char byte : table) {
        for (; byte != 0; byte &= static_cast<unsigned char>(byte - 1)) {
            ++n;
        }
    }
    return n;
}

}  // namespace

FPAPI_WBFMOCFPModule::FPAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* transport)
    : WBFSensorFPModule(transport, false) {}

FPAPI_WBFMOCFPModule::FPAPI_WBFMOCFPModule(BaseAPIEx_SerialFPModule* transport)
    : WBFSensorFPModule(transport, false) {}

COSAPI_RET FPAPI_WBFMOCFPModule::exchange(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char command, const Bytes& data, Bytes* reply) {
    CmdSet_SModule request;
    COSAPI_RET ret = request.compose(command, data.empty() ? nullptr : data.data(), data.size());
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule answer;
    if (reply != nullptr) {
        ret = answer.resetInData();
        if (ret != cosret::OK) {
            return ret;
        }
    }
    ret = m_link->sendCommand(dev, ctx, &request, &answer);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply != nullptr) {
        reply->assign(answer.m_inData.get(), answer.m_inData.get() + answer.m_inDataLen);
    }
    return RecvParser_SModule::receiveData2COSRet(answer.m_status);
}

COSAPI_RET FPAPI_WBFMOCFPModule::exchangeLimited(void* dev, const _cosDeviceContext* ctx,
                                                 uint64_t milliseconds, unsigned char command,
                                                 const Bytes& data, Bytes* reply) {
    const _cosDeviceContext limited = limitedContext(ctx, milliseconds);
    return exchange(dev, &limited, command, data, reply);
}

COSAPI_RET FPAPI_WBFMOCFPModule::indexSlot(const _COSAPI_FPRecord* record, uint64_t* slot) {
    if (record == nullptr || record->type != COSAPI_FPRECORD_INDEX ||
        record->index > kMaxWideSlot) {
        return cosret::ARGUMENTBAD;
    }
    *slot = record->index;
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOCFPModule::makeIndexRecord(_COSAPI_FPRecord* record, uint64_t slot) {
    if (record != nullptr && record->type == COSAPI_FPRECORD_DATA) {
        COSAPI_FreeFPRecord(record);
    }
    return COSAPI_InitFPRecord_Index(record, static_cast<unsigned long>(slot));
}

Bytes FPAPI_WBFMOCFPModule::enrollPayload(uint64_t slot, const _COSAPI_EnrollFPMessage& message) {
    Bytes payload;
    protocol::appendBE16(payload, static_cast<uint16_t>(slot));
    payload.push_back(static_cast<unsigned char>(message.count & 0xFF));
    payload.push_back(0x00);
    payload.push_back(static_cast<unsigned char>((message.firstFlag != 0 ? 0x04 : 0) |
                                                 (message.secondFlag != 0 ? 0x02 : 0) |
                                                 (message.thirdFlag != 0 ? 0x01 : 0)));
    return payload;
}

COSAPI_RET FPAPI_WBFMOCFPModule::enrollFP(void* dev, const _cosDeviceContext* ctx,
                                          const _COSAPI_EnrollFPMessage* message) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    uint64_t slot = 0;
    if (message == nullptr || indexSlot(&message->target, &slot) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    ret = exchange(dev, ctx, kCmdEnroll, enrollPayload(slot, *message), nullptr);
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
        ret = exchangeLimited(dev, ctx, kStatePollTimeout, kCmdState, {}, nullptr);
    }
    return ret != cosret::OK ? ret : finishEnrollment(dev, ctx, record);
}

COSAPI_RET FPAPI_WBFMOCFPModule::finishEnrollment(void*, const _cosDeviceContext*,
                                                  _COSAPI_FPRecord* record) {
    return record == nullptr ? cosret::OK : makeIndexRecord(record, m_pendingSlot);
}

COSAPI_RET FPAPI_WBFMOCFPModule::recordSlot(const _COSAPI_FPRecord* record, uint64_t* slot) const {
    return indexSlot(record, slot);
}

COSAPI_RET FPAPI_WBFMOCFPModule::fillMatchResult(void*, const _cosDeviceContext*, uint16_t slot,
                                                 uint16_t word, _COSAPI_VerifyFPResult* result) {
    COSAPI_RET ret = makeIndexRecord(&result->record, slot);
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
    Bytes payload;
    uint64_t slot = 0;
    if (message->mode == COSAPI_VERIFY_RANGE) {
        if (recordSlot(&message->start, &slot) != cosret::OK) {
            return cosret::ARGUMENTBAD;
        }
        protocol::appendBE16(payload, static_cast<uint16_t>(slot));
        protocol::appendBE16(payload, static_cast<uint16_t>(message->count & 0xFFFF));
        return exchange(dev, ctx, kCmdMatchRange, payload, nullptr);
    }
    if (message->mode != COSAPI_VERIFY_LIST) {
        return cosret::ARGUMENTBAD;
    }
    if (m_link->feature() == nullptr || m_link->feature()->m_supportListMatch == 0) {
        return cosret::NOT_SUPPORTED;
    }
    if (message->list == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    for (uint64_t i = 0; i < message->count; ++i) {
        // The list carries one byte per slot: a wider slot would name another finger.
        if (recordSlot(&message->list[i], &slot) != cosret::OK || slot > kMaxNarrowSlot) {
            return cosret::ARGUMENTBAD;
        }
        payload.push_back(static_cast<unsigned char>(slot));
    }
    return exchange(dev, ctx, kCmdMatchList, payload, nullptr);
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
    ret = exchangeLimited(dev, ctx, kStatePollTimeout, kCmdState, {}, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply.size() < 4) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if (result != nullptr) {
        ret = fillMatchResult(dev, ctx, protocol::readBE16(reply.data()),
                              protocol::readBE16(reply.data() + 2), result);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    *count = 1;
    return cosret::OK;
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
    ret = exchange(dev, ctx, biosForm != 0 ? kCmdSlotTableBios : kCmdSlotTable, {}, &table);
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned long n = countBits(table);
    if (records == nullptr) {
        *count = n;
        return cosret::OK;
    }
    if (*count < n) {
        *count = n;
        return 0xFFFFFFFF;
    }
    unsigned long filled = 0;
    for (size_t j = 0; j < table.size(); ++j) {
        for (unsigned i = 0; i < 8; ++i) {
            if ((table[j] >> i) & 1) {
                makeIndexRecord(&records[filled++], 8 * j + i);
            }
        }
    }
    *count = n;
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOCFPModule::deleteFP(void* dev, const _cosDeviceContext* ctx,
                                          const _COSAPI_FPRecord* records, unsigned long count) {
    if (records == nullptr) {
        return deleteAllCharacters(dev, ctx);
    }
    for (unsigned long i = 0; i < count; ++i) {
        uint64_t slot = 0;
        if (recordSlot(&records[i], &slot) != cosret::OK) {
            return cosret::ARGUMENTBAD;
        }
        COSAPI_RET ret = deleteCharacter(dev, ctx, slot, 1);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOCFPModule::deleteCharacter(void* dev, const _cosDeviceContext* ctx,
                                                 unsigned long first, unsigned long number) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (first > kMaxWideSlot) {
        return cosret::ARGUMENTBAD;
    }
    Bytes payload;
    protocol::appendBE16(payload, static_cast<uint16_t>(first));
    protocol::appendBE16(payload, static_cast<uint16_t>(number & 0xFFFF));
    return exchange(dev, ctx, kCmdDeleteSlots, payload, nullptr);
}

COSAPI_RET FPAPI_WBFMOCFPModule::deleteAllCharacters(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = guard();
    return ret != cosret::OK ? ret : exchange(dev, ctx, kCmdDeleteAll, {}, nullptr);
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
    ret = exchange(dev, ctx, kCmdSysParam, {}, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply.size() < kSysParamSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(out->first, reply.data(), sizeof(out->first));
    std::memcpy(out->second, reply.data() + 16, sizeof(out->second));
    std::memcpy(&out->word, reply.data() + 32, sizeof(out->word));
    std::memcpy(&out->half, reply.data() + 36, sizeof(out->half));
    return cosret::OK;
}
