/*
 * Runs fingerprint commands on HID keys and finds the slot of a new finger by comparing two
 * listings. Commands go through `command`, which sends one APDU, returns a transport failure as it
 * is and otherwise maps the key's status word. An enrolment spans two calls that share `m_lists`:
 * `enrollFP` fills the before-list and starts the key, and `getEnrollFPState`, called afterwards
 * on the same object, polls the key, fills the after-list once the state is OK and returns the
 * difference.
 */
#include "COSAPI/devices/HIDKeyFPAPI.h"

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"

using namespace hid_key_fp;

HIDKeyFPAPI::HIDKeyFPAPI(BaseAPIEx_HIDKey* transport)
    : m_baseAPI(transport), m_parser(new RecvParser_SKF) {}

COSAPI_RET HIDKeyFPAPI::memberCheck() const {
    return cosret::checkObjects(m_baseAPI, m_parser);
}

// A null `reply` is allowed: the status word then lands in a local reply and is still mapped. Both
// branches use the same command set and differ just in the framing parameter's type.
COSAPI_RET HIDKeyFPAPI::command(void* device, const _cosDeviceContext* context, const KeyApdu& apdu,
                                bool withChannel, KeyReply* reply, bool skfChannel) {
    KeyReply local;
    KeyReply* answer = reply != nullptr ? reply : &local;
    const CmdCryptParam* crypt = withChannel ? m_baseAPI->m_curCryptParam : nullptr;
    COSAPI_RET ret = skfChannel ? keyExchange<CmdSet_UKeyEx, ProtocalParam_HIDSKFKey>(
                                      m_baseAPI, device, context, crypt, apdu, answer)
                                : keyExchange<CmdSet_UKeyEx, ProtocalParam_HIDKey>(
                                      m_baseAPI, device, context, crypt, apdu, answer);
    // After a failed exchange `answer->sw` was not filled in, so it must not be mapped.
    if (ret != cosret::OK) {
        return ret;
    }
    return RecvParser_SKF::receiveData2COSRet(answer->sw);
}

COSAPI_RET HIDKeyFPAPI::checkedCommand(void* device, const _cosDeviceContext* context,
                                       const KeyApdu& apdu, bool withChannel, bool skfChannel) {
    COSAPI_RET ret = memberCheck();
    return ret != cosret::OK ? ret
                             : command(device, context, apdu, withChannel, nullptr, skfChannel);
}

HIDKeyEnrolByList::HIDKeyEnrolByList(BaseAPIEx_HIDKey* transport) : HIDKeyFPAPI(transport) {}

COSAPI_RET HIDKeyEnrolByList::listCheck() const {
    COSAPI_RET ret = memberCheck();
    if (ret == cosret::OK && !m_lists.ready()) {
        return cosret::HOST_MEMORY;
    }
    return ret;
}

KeyApdu HIDKeyEnrolByList::fe(unsigned char ins, unsigned char p1, unsigned long le,
                              bool readsData) {
    // `expect` sets Le to 0, so the wanted Le is put in afterwards: `fe(kInsState, 0, 1, true)`
    // gives FE 75 00 00 with Le 1.
    KeyApdu apdu = KeyApdu::expect(kCla, ins, p1, readsData);
    apdu.le = le;
    return apdu;
}

// Two results come back: the return value tells whether the state could be read, `state` what the
// key said. `state` is written just when the return value is OK.
COSAPI_RET HIDKeyEnrolByList::readState(void* device, const _cosDeviceContext* context,
                                        unsigned long le, COSAPI_RET* state) {
    KeyReply reply;
    COSAPI_RET ret = command(device, context, fe(kInsState, 0, le, true), false, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // A good status word can come without data, and `data[0]` needs at least one byte.
    if (reply.data.empty()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *state = RecvParser_SKF::fpState2COSRet(reply.data[0]);
    return cosret::OK;
}

COSAPI_RET HIDKeyEnrolByList::listInto(void* device, const _cosDeviceContext* context, bool after) {
    return m_lists.take(after, [&](_COSAPI_FPRecord* records, unsigned long* count) {
        return getFPList(device, context, records, count);
    });
}

COSAPI_RET HIDKeyEnrolByList::enrollFP(void* device, const _cosDeviceContext* context,
                                       const _COSAPI_EnrollFPMessage*) {
    COSAPI_RET ret = listCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // The before-list must be complete before the key starts: a finger enrolled earlier than the
    // listing would be in both lists and never show up as new. A failed listing therefore stops
    // the enrolment.
    ret = listInto(device, context, false);
    if (ret != cosret::OK) {
        return ret;
    }
    return command(device, context, enrollApdu(), false, nullptr);
}

COSAPI_RET HIDKeyEnrolByList::getEnrollFPState(void* device, const _cosDeviceContext* context,
                                               const _COSAPI_GetFPStatusParam*,
                                               _COSAPI_FPRecord* out) {
    COSAPI_RET ret = listCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    COSAPI_RET state = cosret::OK;
    ret = readState(device, context, 1, &state);
    if (ret != cosret::OK) {
        return ret;
    }
    // Any state other than OK goes back to the caller with the before-list untouched, so the call
    // can be repeated until the key reports completion.
    if (state != cosret::OK) {
        return state;
    }
    ret = listInto(device, context, true);
    return ret != cosret::OK ? ret : m_lists.findNew(out);
}
