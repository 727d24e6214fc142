/*
 * Drives fingerprint enrolment, verification, listing and deletion on a key, with the long
 * operations split into a start and a poll. enrollFP records the finger list and starts the
 * enrolment; getEnrollFPState, once the key reports success, takes a second list and hands out the
 * finger that was added. `m_lists` carries the first list between these calls, so enrollFP must
 * come before the poll. For verification, verifyFP starts it and getVerifyFPState fetches the
 * matched slots after a match.
 */
#include "COSAPI/devices/SKFKeyFPAPI.h"

#include <cstring>

#include "COSAPI/DeviceObjectsCheck.h"

namespace {

constexpr unsigned char kCla = 0x80;
constexpr unsigned char kInsEnroll = 0xF1;
constexpr unsigned char kInsVerify = 0xF2;
constexpr unsigned char kInsDelete = 0xF3;
constexpr unsigned char kInsCancel = 0xF4;
// Sent with P1 0 for the current state and with P1 1 for the slots that matched.
constexpr unsigned char kInsState = 0xF5;
constexpr unsigned char kInsList = 0xF6;
constexpr unsigned char kInsUserID = 0x7F;
constexpr unsigned char kListAll = 0x80;

// Both states mean that a finger matched; getVerifyFPState returns the one it got, so the caller
// can still tell them apart.
bool isMatch(COSAPI_RET state) {
    return state == cosret::OK || state == cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH;
}

}  // namespace

SKFKeyFPAPI::SKFKeyFPAPI() : m_parser(new RecvParser_SKF) {}

SKFKeyFPAPI::~SKFKeyFPAPI() = default;

COSAPI_RET SKFKeyFPAPI::memberCheck() const {
    // Tested first, so a missing transport or parser is reported ahead of HOST_MEMORY.
    const COSAPI_RET ret = cosret::checkObjects(transport(), m_parser);
    if (ret != cosret::OK) {
        return ret;
    }
    // A list that could not be made at construction.
    if (!m_lists.ready()) {
        return cosret::HOST_MEMORY;
    }
    return cosret::OK;
}

// A null `reply` suits commands where only the status counts: a local one then takes the answer,
// because the status word has to be read either way. There is no member check here, so callers run
// memberCheck beforehand.
COSAPI_RET SKFKeyFPAPI::command(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                                bool withChannel, KeyReply* reply) {
    KeyReply local;
    KeyReply* answer = reply != nullptr ? reply : &local;
    COSAPI_RET ret = exchange(device, context, apdu, withChannel, answer);
    if (ret != cosret::OK) {
        return ret;
    }
    return RecvParser_SKF::receiveData2COSRet(answer->sw);
}

COSAPI_RET SKFKeyFPAPI::checkedCommand(void* device, const _cosDeviceContext* context,
                                       const KeyApdu& apdu) {
    COSAPI_RET ret = memberCheck();
    return ret != cosret::OK ? ret : command(device, context, apdu, commandsUseChannel(), nullptr);
}

KeyApdu SKFKeyFPAPI::stateApdu(unsigned char p1) {
    return KeyApdu::expect(kCla, kInsState, p1, true);
}

KeyApdu SKFKeyFPAPI::enrollApdu() {
    return KeyApdu::expect(kCla, kInsEnroll, 0, false);
}

KeyApdu SKFKeyFPAPI::cancelApdu() {
    return KeyApdu::expect(kCla, kInsCancel, 0, false);
}

// With a slot, its two bytes go into `data` high byte first: slot 0x0102 becomes 01 02. The buffer
// is the caller's, so it still exists after this function returns and while the APDU is sent.
// Without a slot `data` is not touched and may be null.
KeyApdu SKFKeyFPAPI::verifyApdu(unsigned short slot, unsigned char* data, bool withSlot) {
    if (!withSlot) {
        return KeyApdu::expect(kCla, kInsVerify, 0, false);
    }
    data[0] = static_cast<unsigned char>(slot >> 8);
    data[1] = static_cast<unsigned char>(slot & 0xFF);
    return KeyApdu::carry(kCla, kInsVerify, 0, data, 2);
}

// The state is the first data byte. An empty reply is an error, not a state, and leaves `*state`
// unwritten.
COSAPI_RET SKFKeyFPAPI::stateOf(const KeyReply& reply, COSAPI_RET* state) {
    if (reply.data.empty()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *state = RecvParser_SKF::fpState2COSRet(reply.data[0]);
    return cosret::OK;
}

// Keeps two results apart: the return value tells whether a state could be read, `*state` what the
// key said about the finger. Callers must look at the return value first.
COSAPI_RET SKFKeyFPAPI::pollState(void* device, const _cosDeviceContext* context, bool forVerify,
                                  COSAPI_RET* state) {
    KeyReply reply;
    COSAPI_RET ret = readState(device, context, forVerify, &reply);
    if (ret == cosret::OK) {
        ret = RecvParser_SKF::receiveData2COSRet(reply.sw);
    }
    return ret != cosret::OK ? ret : stateOf(reply, state);
}

// The unnamed flag, which pollState fills with `forVerify`, makes no difference here: both kinds
// of poll send P1 0. The status word is left for pollState to map.
COSAPI_RET SKFKeyFPAPI::readState(void* device, const _cosDeviceContext* context, bool,
                                  KeyReply* reply) {
    return exchange(device, context, stateApdu(0), commandsUseChannel(), reply);
}

// The unnamed slot is not sent, so the command is the same for every slot. No buffer size is
// passed in: `out` must have room for kUserIDLength bytes.
COSAPI_RET SKFKeyFPAPI::getUserID(void* device, const _cosDeviceContext* context, unsigned long,
                                  unsigned char* out) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    ret = command(device, context, KeyApdu::expect(kCla, kInsUserID, 0, true), commandsUseChannel(),
                  &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Only a reply of exactly kUserIDLength bytes is accepted. A shorter one would make the copy
    // read past its end, and a longer one is refused instead of being cut.
    if (reply.data.size() < kUserIDLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if (reply.data.size() > kUserIDLength) {
        return cosret::BUFFER_TOO_SMALL;
    }
    std::memcpy(out, reply.data.data(), kUserIDLength);
    return cosret::OK;
}

COSAPI_RET SKFKeyFPAPI::fillDataRecord(void* device, const _cosDeviceContext* context,
                                       unsigned long slot, _COSAPI_FPRecord* record) {
    unsigned char id[kUserIDLength];
    COSAPI_RET ret = getUserID(device, context, slot, id);
    if (ret != cosret::OK) {
        return ret;
    }
    return COSAPI_InitFPRecord_Data(record, id, kUserIDLength);
}

COSAPI_RET SKFKeyFPAPI::enrollFP(void* device, const _cosDeviceContext* context,
                                 const _COSAPI_EnrollFPMessage*) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // The list has to be taken before the enrolment starts, or the new finger could already be in
    // it and would not stand out later. If listing fails, no enrolment is started.
    ret = listInto(device, context, false);
    if (ret != cosret::OK) {
        return ret;
    }
    return command(device, context, enrollApdu(), commandsUseChannel(), nullptr);
}

// `after` is false for the list before the enrolment and true for the one that follows it. The
// records come from getFPList, so its checks run again each time.
COSAPI_RET SKFKeyFPAPI::listInto(void* device, const _cosDeviceContext* context, bool after) {
    return m_lists.take(after, [&](_COSAPI_FPRecord* records, unsigned long* count) {
        return getFPList(device, context, records, count);
    });
}

COSAPI_RET SKFKeyFPAPI::handOutNewFinger(void* device, const _cosDeviceContext* context,
                                         _COSAPI_FPRecord* out) {
    COSAPI_RET ret = listInto(device, context, true);
    if (ret != cosret::OK) {
        return ret;
    }
    _COSAPI_FPRecord added;
    COSAPI_InitFPRecord(&added);
    ret = m_lists.findNew(&added);
    // `out->type` is an input: the caller sets it to choose between the user ID as data and a copy
    // of the slot record. With a null `out` the new finger is still looked up, and only the result
    // code is reported.
    if (ret == cosret::OK && out != nullptr) {
        if (out->type == COSAPI_FPRECORD_DATA) {
            ret = fillDataRecord(device, context, added.index, out);
        } else {
            ret = COSAPI_CopyFPRecord(out, &added);
        }
    }
    // The steps after findNew set `ret` instead of returning, so `added` is freed on failure as
    // well.
    COSAPI_FreeFPRecord(&added);
    return ret;
}

COSAPI_RET SKFKeyFPAPI::getEnrollFPState(void* device, const _cosDeviceContext* context,
                                         const _COSAPI_GetFPStatusParam*, _COSAPI_FPRecord* out) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    COSAPI_RET state = cosret::OK;
    ret = pollState(device, context, false, &state);
    if (ret != cosret::OK) {
        return ret;
    }
    // Any state other than OK becomes the return value, and the second list is not taken yet, so
    // the caller can poll again against the same first list.
    if (state != cosret::OK) {
        return state;
    }
    return handOutNewFinger(device, context, out);
}

COSAPI_RET SKFKeyFPAPI::verifyFP(void* device, const _cosDeviceContext* context,
                                 const _COSAPI_VerifyFPMessage*) {
    return checkedCommand(device, context, verifyApdu(0, nullptr, false));
}

COSAPI_RET SKFKeyFPAPI::verifyFP(void* device, const _cosDeviceContext* context,
                                 unsigned short slot) {
    // Must live until checkedCommand returns, since the APDU is built over this buffer.
    unsigned char data[2];
    return checkedCommand(device, context, verifyApdu(slot, data, true));
}

// Reads each record's `type` before filling it, so the caller must set the type in the entries it
// passes. A DATA entry costs a further exchange with the key: three such entries mean three user
// ID commands.
COSAPI_RET SKFKeyFPAPI::fillResults(void* device, const _cosDeviceContext* context,
                                    const std::vector<unsigned short>& slots,
                                    _COSAPI_VerifyFPResult* results, unsigned long* count) {
    return handOutRecords(slots.size(), results, count, [&](unsigned long i) {
        _COSAPI_FPRecord& record = results[i].record;
        if (record.type == COSAPI_FPRECORD_DATA) {
            return fillDataRecord(device, context, slots[i], &record);
        }
        return COSAPI_InitFPRecord_Index(&record, slots[i]);
    });
}

COSAPI_RET SKFKeyFPAPI::getVerifyFPState(void* device, const _cosDeviceContext* context,
                                         const _COSAPI_GetFPStatusParam*,
                                         _COSAPI_VerifyFPResult* results, unsigned long* count) {
    COSAPI_RET ret = countCheck(memberCheck(), count);
    if (ret != cosret::OK) {
        return ret;
    }
    COSAPI_RET state = cosret::OK;
    ret = pollState(device, context, true, &state);
    if (ret != cosret::OK) {
        return ret;
    }
    // Without a match the state itself is the result, and no slots are fetched.
    if (!isMatch(state)) {
        return state;
    }
    KeyReply reply;
    ret = command(device, context, stateApdu(1), commandsUseChannel(), &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Each reply byte is one slot, widened to 16 bits: the bytes 02 05 give slots 2 and 5.
    const std::vector<unsigned short> slots(reply.data.begin(), reply.data.end());
    ret = fillResults(device, context, slots, results, count);
    // Returns the state instead of a plain OK, so a match without authentication stays visible to
    // the caller.
    return ret != cosret::OK ? ret : state;
}

COSAPI_RET SKFKeyFPAPI::abortFP(void* device, const _cosDeviceContext* context) {
    return checkedCommand(device, context, cancelApdu());
}

COSAPI_RET SKFKeyFPAPI::calibrateFP(void*, const _cosDeviceContext*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET SKFKeyFPAPI::getFPList(void* device, const _cosDeviceContext* context,
                                  _COSAPI_FPRecord* records, unsigned long* count) {
    COSAPI_RET ret = countCheck(memberCheck(), count);
    if (ret != cosret::OK) {
        return ret;
    }
    KeyReply reply;
    ret = command(device, context, KeyApdu::expect(kCla, kInsList, kListAll, true),
                  commandsUseChannel(), &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The reply holds one byte per finger, its slot, so the size of the data is the number of
    // records.
    return handOutRecords(reply.data.size(), records, count, [&](unsigned long i) {
        _COSAPI_FPRecord& record = records[i];
        // An entry becomes a data record only when the caller asked for one and
        // listKeepsDataRecords agrees; otherwise it is set as an index record, whatever type it
        // had.
        if (record.type == COSAPI_FPRECORD_DATA && listKeepsDataRecords()) {
            return fillDataRecord(device, context, reply.data[i], &record);
        }
        return setIndexRecord(&record, reply.data[i]);
    });
}

COSAPI_RET SKFKeyFPAPI::deleteFP(void* device, const _cosDeviceContext* context,
                                 const _COSAPI_FPRecord* records, unsigned long count) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // A null `records` sends the delete with P1 0 and no slot, and `count` is then not looked at.
    if (records == nullptr) {
        return command(device, context, KeyApdu::expect(kCla, kInsDelete, 0, false),
                       commandsUseChannel(), nullptr);
    }
    // One APDU names one slot, so zero records or several are refused before anything is sent.
    if (count != 1) {
        return cosret::NOT_SUPPORTED;
    }
    if (records[0].type != COSAPI_FPRECORD_INDEX || records[0].index > kHighestDeletableSlot) {
        return cosret::ARGUMENTBAD;
    }
    // P1 is the slot plus one: slot 0 goes out as 1 and stays distinct from the form without a
    // slot. An index of 255 would wrap to 0 in this cast and turn into that form, so
    // kHighestDeletableSlot must not exceed 254.
    const auto p1 = static_cast<unsigned char>(records[0].index + 1);
    return command(device, context, KeyApdu::carry(kCla, kInsDelete, p1, nullptr, 0),
                   commandsUseChannel(), nullptr);
}
