/*
 * Runs fingerprint enrolment, matching, listing, deletion and naming on a disk by sending one-byte
 * commands through m_link, under the channel record in m_channel. Starts and the abort go through
 * post, which reads nothing back; the state calls then fetch the pending answer with poll, and the
 * other operations use query for a command with its answer. An enrolment has to begin with
 * enrollFP, because it stores in m_lists the list that getEnrollFPState later compares with a
 * fresh one. Answers that carry slots hold one byte per slot, which slotsOut turns into records.
 */
#include "COSAPI/disk/DiskFPAPI.h"

#include <cstring>

#include "COSAPI/protocol/ProtocolBytes.h"

namespace {

constexpr unsigned char kEnrol = 0x01;
constexpr unsigned char kVerify = 0x02;
constexpr unsigned char kDelete = 0x03;
constexpr unsigned char kAbort = 0x04;
constexpr unsigned char kList = 0x05;
constexpr unsigned char kCalibrate = 0x07;
constexpr unsigned char kFingerState = 0x51;
constexpr unsigned char kReadName = 0x56;
constexpr unsigned char kWriteName = 0x57;

// A null record or one of another type fails here, so callers read the index only from records
// that are marked as holding one.
bool isSlot(const _COSAPI_FPRecord* record) {
    return record != nullptr && record->type == COSAPI_FPRECORD_INDEX;
}

// One slot record per answer byte, under the array rules of the public interface.
template <class Entry>
COSAPI_RET slotsOut(const CmdSet_Merrow& reply, Entry* array, unsigned long* count,
                    _COSAPI_FPRecord* (*recordOf)(Entry*)) {
    // The reply length is the number of records: an answer of bytes 02 07 gives two records, for
    // slots 2 and 7. recordOf finds the record inside each entry, so one loop serves both plain
    // lists and match results.
    return handOutRecords(reply.m_inDataLen, array, count, [&](unsigned long i) {
        return setIndexRecord(recordOf(&array[i]), reply.m_inData[i]);
    });
}

_COSAPI_FPRecord* itself(_COSAPI_FPRecord* record) {
    return record;
}
_COSAPI_FPRecord* matched(_COSAPI_VerifyFPResult* result) {
    return &result->record;
}

}  // namespace

COSAPI_RET DiskFPAPI::query(void* dev, const _cosDeviceContext* ctx, unsigned char cmd,
                            const protocol::Bytes& data, CmdSet_Merrow& reply) const {
    // The control record keeps its defaults. Only this path has one: post and collect take none,
    // since they do not wait for the disk to finish.
    CmdControlParam control;
    // An empty parameter list goes out as a null pointer with length 0, so the pointer of an empty
    // vector is never used.
    return m_link.command(dev, ctx, m_channel, &control, cmd, data.empty() ? nullptr : data.data(),
                          data.size(), reply);
}

COSAPI_RET DiskFPAPI::post(void* dev, const _cosDeviceContext* ctx, unsigned char cmd,
                           const protocol::Bytes& data) const {
    return m_link.post(dev, ctx, m_channel, m_thirdPartyWrite, cmd,
                       data.empty() ? nullptr : data.data(), data.size());
}

COSAPI_RET DiskFPAPI::poll(void* dev, const _cosDeviceContext* ctx, CmdSet_Merrow& reply) const {
    const COSAPI_RET ret = m_link.collect(dev, ctx, m_channel, m_thirdPartyRead, reply);
    // An idle answer means the sensor work is still running. It becomes DEV_WAITING so that the
    // caller polls again instead of taking it for a failure.
    return ret == cosret::DEV_RETURN_IDLE ? cosret::DEV_WAITING : ret;
}

COSAPI_RET DiskFPAPI::enrollFP(void* dev, const _cosDeviceContext* ctx,
                               const _COSAPI_EnrollFPMessage*) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    // Without room for the two lists the new slot could not be found later, so nothing is sent to
    // the disk.
    if (!m_lists.ready()) {
        return cosret::HOST_MEMORY;
    }
    // The list has to be taken before the enrol command, while the new finger is not yet in it. If
    // this read fails, no enrolment is started.
    ret = m_lists.take(false, [&](_COSAPI_FPRecord* records, unsigned long* count) {
        return getFPList(dev, ctx, records, count);
    });
    return ret != cosret::OK ? ret : post(dev, ctx, kEnrol, {});
}

COSAPI_RET DiskFPAPI::getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                       const _COSAPI_GetFPStatusParam*, _COSAPI_FPRecord* record) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    if (!m_lists.ready()) {
        return cosret::HOST_MEMORY;
    }
    CmdSet_Merrow reply;
    ret = poll(dev, ctx, reply);
    // The second list is read only after the disk reports the enrolment as done. While it is busy,
    // DEV_WAITING goes straight back and record is left alone.
    if (ret == cosret::OK) {
        ret = m_lists.take(true, [&](_COSAPI_FPRecord* records, unsigned long* count) {
            return getFPList(dev, ctx, records, count);
        });
    }
    // The new slot is the one found only in the second list: with slots 1 and 3 before and 1, 2
    // and 3 after, the record names slot 2.
    return ret != cosret::OK ? ret : m_lists.findNew(record);
}

COSAPI_RET DiskFPAPI::verifyFP(void* dev, const _cosDeviceContext* ctx,
                               const _COSAPI_VerifyFPMessage*) {
    const COSAPI_RET ret = m_link.check();
    return ret != cosret::OK ? ret : post(dev, ctx, kVerify, {});
}

COSAPI_RET DiskFPAPI::getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                       const _COSAPI_GetFPStatusParam*,
                                       _COSAPI_VerifyFPResult* results, unsigned long* count) {
    // Only count is checked here; slotsOut applies the array rules to results once the answer is
    // in.
    COSAPI_RET ret = m_link.checkArgument(count);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    ret = poll(dev, ctx, reply);
    // The matched slots are written into the record member of each result.
    return ret != cosret::OK ? ret : slotsOut(reply, results, count, matched);
}

COSAPI_RET DiskFPAPI::abortFP(void* dev, const _cosDeviceContext* ctx) {
    const COSAPI_RET ret = m_link.check();
    return ret != cosret::OK ? ret : post(dev, ctx, kAbort, {});
}

COSAPI_RET DiskFPAPI::calibrateFP(void* dev, const _cosDeviceContext* ctx) {
    const COSAPI_RET ret = m_link.check();
    CmdSet_Merrow reply;
    // Unlike the enrol and verify starts, calibration reads its answer within the call, so there
    // is no state call to follow it.
    return ret != cosret::OK ? ret : query(dev, ctx, kCalibrate, {}, reply);
}

COSAPI_RET DiskFPAPI::getFPList(void* dev, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                                unsigned long* count) {
    COSAPI_RET ret = m_link.checkArgument(count);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    ret = query(dev, ctx, kList, {}, reply);
    return ret != cosret::OK ? ret : slotsOut(reply, records, count, itself);
}

COSAPI_RET DiskFPAPI::deleteFP(void* dev, const _cosDeviceContext* ctx,
                               const _COSAPI_FPRecord* records, unsigned long count) {
    COSAPI_RET ret = m_link.check();
    CmdSet_Merrow reply;
    // Null records send one delete command that names no slot, and count is then ignored.
    if (ret != cosret::OK || records == nullptr) {
        return ret != cosret::OK ? ret : query(dev, ctx, kDelete, {}, reply);
    }
    // The disk deletes one slot per command: those before a failure stay deleted.
    for (unsigned long i = 0; i < count; ++i) {
        // Each record is checked just before its own command, not all of them up front: a bad
        // third record returns ARGUMENTBAD after the first two slots are already deleted.
        if (!isSlot(&records[i])) {
            return cosret::ARGUMENTBAD;
        }
        ret = query(dev, ctx, kDelete, {static_cast<unsigned char>(records[i].index)}, reply);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET DiskFPAPI::nameEntryHead(const _COSAPI_FPRecord* record, protocol::Bytes& head) {
    // The name area ends after kNameSlots entries, so slot 199 is the last with a name. A higher
    // slot may hold a finger but is refused here.
    if (!isSlot(record) || record->index >= kNameSlots) {
        return cosret::ARGUMENTBAD;
    }
    head.clear();
    // Offset and length are both big-endian. Slot 5 gives offset 165 and length 33, so the head is
    // 00 A5 00 21; the largest offset, 199 * 33 = 6567, fits the 16 bits.
    protocol::appendBE16(head, static_cast<uint16_t>(record->index * kNameEntry));
    protocol::appendBE16(head, static_cast<uint16_t>(kNameEntry));
    return cosret::OK;
}

COSAPI_RET DiskFPAPI::writeFPName(void* dev, const _cosDeviceContext* ctx,
                                  const _COSAPI_FPRecord* record, const char* name) {
    COSAPI_RET ret = m_link.checkArgument(name);
    protocol::Bytes data;
    // The head is built first and stays at the front of data; the name entry is appended behind
    // its four bytes.
    if (ret == cosret::OK) {
        ret = nameEntryHead(record, data);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Only a name that fits its entry is written: a longer one would spill into the
    // next slot's entry.
    const size_t length = std::strlen(name);
    if (length > kMaxName) {
        return cosret::ARGUMENTBAD;
    }
    // The entry is a length byte, the name and zeros. For "abc" that is 03 61 62 63 and 29 zeros,
    // 33 bytes behind the head. A name of 32 characters fills the entry exactly, so no terminator
    // is stored.
    data.push_back(static_cast<unsigned char>(length));
    data.insert(data.end(), name, name + length);
    // Padding to the full entry overwrites what is left of a longer earlier name and matches the
    // length given in the head.
    data.resize(4 + kNameEntry, 0x00);
    CmdSet_Merrow reply;
    return query(dev, ctx, kWriteName, data, reply);
}

COSAPI_RET DiskFPAPI::readFPName(void* dev, const _cosDeviceContext* ctx,
                                 const _COSAPI_FPRecord* record, char* name,
                                 unsigned long* length) {
    COSAPI_RET ret = m_link.checkArgument(name);
    protocol::Bytes head;
    if (ret == cosret::OK) {
        // The head alone is the command's data: it tells the disk which 33 bytes of the name area
        // to return.
        ret = length == nullptr ? cosret::ARGUMENTBAD : nameEntryHead(record, head);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Merrow reply;
    ret = query(dev, ctx, kReadName, head, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The length byte is the disk's word: it must name bytes of the entry it came in.
    if (reply.m_inDataLen != kNameEntry || reply.m_inData[0] > kMaxName) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long h = reply.m_inData[0];
    // The caller needs room for the terminator as well: a name of 3 characters requires *length of
    // at least 4. When it is too small, name and *length stay unchanged.
    if (*length < h + 1) {
        return cosret::BUFFER_TOO_SMALL;
    }
    std::memcpy(name, reply.m_inData.get() + 1, h);
    // The entry holds no terminator, so it is added here, and the length handed back counts it.
    name[h] = '\0';
    *length = h + 1;
    return cosret::OK;
}

COSAPI_RET DiskFPAPI::getFPVerifyState(void* dev, const _cosDeviceContext* ctx,
                                       const _COSAPI_FPRecord* record, unsigned char* verified) {
    COSAPI_RET ret = m_link.checkArgument(verified);
    // The record is checked before its index is read below.
    if (ret == cosret::OK && record == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The slot goes in the high half of the byte; a low half of 0 asks for a finger.
    const auto which = static_cast<unsigned char>(record->index * 16);
    CmdSet_Merrow reply;
    // Slot 3 is sent as 0x30. Two results count as an answer: OK sets *verified to 1, and
    // DEV_PIN_VERIFY_FAIL sets it to 0 with the call itself still returning OK. Other codes are
    // passed on and leave *verified untouched.
    ret = query(dev, ctx, kFingerState, {which}, reply);
    if (ret == cosret::OK || ret == cosret::DEV_PIN_VERIFY_FAIL) {
        *verified = ret == cosret::OK ? 1 : 0;
        return cosret::OK;
    }
    return ret;
}
