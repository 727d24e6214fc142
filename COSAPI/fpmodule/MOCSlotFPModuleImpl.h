/*
 * Turns the enrol, match, list, delete and system parameter calls of a fingerprint module into
 * command exchanges, with records addressed by slot index. The base's guard is passed before
 * anything is sent; then the moc helpers build the payload and exchange carries it under a step
 * that names its purpose. Enrolment and matching come in two halves: enrollFP and verifyFP start
 * the operation, and getEnrollFPState and getVerifyFPState ask for its progress with one shared
 * state command. m_pendingSlot ties the enrolment halves together, so a start has to succeed
 * before the slot reported at the end is the right one.
 */
#ifndef COSAPI_FPMODULE_MOCSLOTFPMODULEIMPL_H
#define COSAPI_FPMODULE_MOCSLOTFPMODULEIMPL_H

#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/fpmodule/MOCSlotFPModule.h"

// The member definitions of MOCSlotFPModule, for the file of each family base that
// instantiates it.

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::readState(void* dev, const _cosDeviceContext* ctx, MOCStep step,
                                            protocol::Bytes* reply) {
    return exchange(dev, ctx, step, moc::kCmdState, {}, reply);
}

// The guard's own error wins over a null pointer: guard OK with a null pointer gives ARGUMENTBAD,
// while a failed guard gives its code whatever the pointer is.
template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::guardWith(const void* pointer) const {
    const COSAPI_RET ret = this->guard();
    return ret != cosret::OK || pointer != nullptr ? ret : cosret::ARGUMENTBAD;
}

// Matching and deletion turn records into slots through this method, whereas enrollFP calls
// moc::indexSlot itself, so a change here does not reach enrolment.
template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::recordSlot(const _COSAPI_FPRecord* record, uint64_t* slot) const {
    return moc::indexSlot(record, slot);
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::enrollFP(void* dev, const _cosDeviceContext* ctx,
                                           const _COSAPI_EnrollFPMessage* message) {
    COSAPI_RET ret = this->guard();
    if (ret != cosret::OK) {
        return ret;
    }
    uint64_t slot = 0;
    if (message == nullptr || moc::indexSlot(&message->target, &slot) != cosret::OK) {
        return cosret::ARGUMENTBAD;
    }
    // Runs before the command is sent, so it has happened even when the exchange then fails.
    enrollRequested(slot);
    ret = exchange(dev, ctx, MOCStep::Start, moc::kCmdEnroll, moc::enrollData(slot, *message),
                   nullptr);
    if (ret == cosret::OK) {
        // Kept only after a successful start: if slot 5 was started and a start for slot 8 fails,
        // finishEnrollment still reports 5.
        m_pendingSlot = slot;
    }
    return ret;
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                                   const _COSAPI_GetFPStatusParam*,
                                                   _COSAPI_FPRecord* record) {
    COSAPI_RET ret = this->guard();
    if (ret == cosret::OK) {
        ret = readState(dev, ctx, MOCStep::EnrollState, nullptr);
    }
    // A status other than OK goes back unchanged and the record is not touched; only OK leads to
    // finishEnrollment.
    return ret != cosret::OK ? ret : finishEnrollment(dev, ctx, record);
}

// The slot comes from m_pendingSlot, not from the module, since getEnrollFPState asks for no reply
// data. A null record is allowed for a caller that wants only the status.
template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::finishEnrollment(void*, const _cosDeviceContext*,
                                                   _COSAPI_FPRecord* record) {
    return record == nullptr ? cosret::OK : moc::makeIndexRecord(record, m_pendingSlot);
}

// Writes through result without a check, so it must not be null; extraValue is set only once the
// record was built.
template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::fillMatchResult(void*, const _cosDeviceContext*, uint16_t slot,
                                                  uint16_t word, _COSAPI_VerifyFPResult* result) {
    COSAPI_RET ret = moc::makeIndexRecord(&result->record, slot);
    if (ret == cosret::OK) {
        result->extraValue = word;
    }
    return ret;
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::verifyFP(void* dev, const _cosDeviceContext* ctx,
                                           const _COSAPI_VerifyFPMessage* message) {
    COSAPI_RET ret = this->guard();
    return ret != cosret::OK ? ret : startMatch(dev, ctx, message);
}

// Runs no guard, so a caller has to pass it first, as verifyFP does. The command byte and the
// payload are both filled in by matchStart and must go out together.
template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::startMatch(void* dev, const _cosDeviceContext* ctx,
                                             const _COSAPI_VerifyFPMessage* message) {
    if (message == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char command = 0;
    protocol::Bytes payload;
    COSAPI_RET ret = moc::matchStart(
        *message, listMatchAllowed(),
        [this](const _COSAPI_FPRecord* record, uint64_t* slot) { return recordSlot(record, slot); },
        &command, &payload);
    return ret != cosret::OK ? ret : exchange(dev, ctx, MOCStep::Start, command, payload, nullptr);
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                                   const _COSAPI_GetFPStatusParam*,
                                                   _COSAPI_VerifyFPResult* result,
                                                   unsigned long* count) {
    // Only count is required here; result may be null, and takeMatch is told so because
    // fillMatchResult would write through it.
    COSAPI_RET ret = guardWith(count);
    if (ret != cosret::OK) {
        return ret;
    }
    protocol::Bytes reply;
    ret = readState(dev, ctx, MOCStep::VerifyState, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = moc::takeMatch(
        reply, result != nullptr,
        [&](uint16_t slot, uint16_t word) { return fillMatchResult(dev, ctx, slot, word, result); },
        count);
    // The exchange worked but its data does not hold up as a match result, so the reply may not
    // belong to this request. A failed readState has already returned above and does not lead
    // here.
    if (ret == cosret::RECEIVE_DATA_INVALID) {
        doubtReply();
    }
    return ret;
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::getFPList(void* dev, const _cosDeviceContext* ctx,
                                            _COSAPI_FPRecord* records, unsigned long* count) {
    // This check comes ahead of the guard and has its own code; the same null reaching
    // readSlotTable would give ARGUMENTBAD once the guard passes.
    if (count == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return readIndexTable(dev, ctx, records, count);
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::readIndexTable(void* dev, const _cosDeviceContext* ctx,
                                                 _COSAPI_FPRecord* records, unsigned long* count) {
    return readSlotTable(dev, ctx, moc::kCmdSlotTable, records, count);
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::readSlotTable(void* dev, const _cosDeviceContext* ctx,
                                                unsigned char command, _COSAPI_FPRecord* records,
                                                unsigned long* count) {
    COSAPI_RET ret = guardWith(count);
    if (ret != cosret::OK) {
        return ret;
    }
    protocol::Bytes table;
    ret = exchange(dev, ctx, MOCStep::SlotTable, command, {}, &table);
    if (ret != cosret::OK) {
        return ret;
    }
    // The table is trimmed in place and has to be before slotRecords, which builds the records
    // from what is left.
    trimSlotTable(table);
    return moc::slotRecords(table, records, count);
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::deleteFP(void* dev, const _cosDeviceContext* ctx,
                                           const _COSAPI_FPRecord* records, unsigned long count) {
    // A null list selects deletion of everything and count is ignored, so null must not be passed
    // to mean that there is nothing to delete.
    if (records == nullptr) {
        return deleteAllCharacters(dev, ctx);
    }
    // Slots are deleted one exchange at a time, each with its own guard: records for slots 3 and 9
    // become deleteCharacter(3, 1) and deleteCharacter(9, 1). Nothing here restores slots already
    // deleted when a later one fails.
    return moc::forEachSlot(
        records, count,
        [this](const _COSAPI_FPRecord* record, uint64_t* slot) { return recordSlot(record, slot); },
        [&](uint64_t slot) { return deleteCharacter(dev, ctx, slot, 1); });
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::deleteCharacter(void* dev, const _cosDeviceContext* ctx,
                                                  unsigned long first, unsigned long number) {
    COSAPI_RET ret = this->guard();
    if (ret != cosret::OK) {
        return ret;
    }
    protocol::Bytes payload;
    // A range that deleteData refuses ends the call before anything is sent.
    ret = moc::deleteData(first, number, &payload);
    return ret != cosret::OK
               ? ret
               : exchange(dev, ctx, MOCStep::Delete, moc::kCmdDeleteSlots, payload, nullptr);
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::deleteAllCharacters(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = this->guard();
    return ret != cosret::OK ? ret
                             : exchange(dev, ctx, MOCStep::Delete, moc::kCmdDeleteAll, {}, nullptr);
}

template <class Base>
COSAPI_RET MOCSlotFPModule<Base>::readSysPara(void* dev, const _cosDeviceContext* ctx,
                                              _AutoModuleSysParam* out) {
    // A null out is refused before the exchange, so the module is not asked for an answer that has
    // nowhere to go.
    COSAPI_RET ret = guardWith(out);
    if (ret != cosret::OK) {
        return ret;
    }
    protocol::Bytes reply;
    ret = exchange(dev, ctx, MOCStep::SysParam, moc::kCmdSysParam, {}, &reply);
    return ret != cosret::OK ? ret : moc::readSysParam(reply, out);
}

#endif
