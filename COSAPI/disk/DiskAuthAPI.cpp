/*
 * Builds the data of the PIN commands and interprets their replies. Every request passes through
 * pinCommand, which adds the stored m_channel; m_pinTypeByte decides whether the PIN type leads
 * the data of the information, verify and change commands. The three state queries check the link
 * and the output pointer before sending, and write the output only once they have an answer.
 */
#include "COSAPI/disk/DiskAuthAPI.h"

#include "COSAPI/protocol/ProtocolBytes.h"

namespace {

constexpr unsigned char kVerifyState = 0x51;
constexpr unsigned char kPinInfo = 0x52;
constexpr unsigned char kVerify = 0x53;
constexpr unsigned char kChange = 0x54;
constexpr unsigned char kSeparator = 0xFF;

}  // namespace

// The one place that calls the link's command. With `repeat` it hands over a default
// CmdControlParam, otherwise null: the state queries ask for it, while verifyPIN and changePIN,
// which submit a PIN, do not. Empty data goes as a null pointer with length 0.
template <class Transport, class Param>
COSAPI_RET DiskAuthAPI<Transport, Param>::pinCommand(void* dev, const _cosDeviceContext* ctx,
                                                     bool repeat, unsigned char cmd,
                                                     const protocol::Bytes& data,
                                                     CmdSet_Merrow& reply) const {
    CmdControlParam control;
    return m_link.command(dev, ctx, m_channel, repeat ? &control : nullptr, cmd,
                          data.empty() ? nullptr : data.data(), data.size(), reply);
}

// The request shared by getRetryCount and getPINInitState, which read different bytes of the same
// reply: byte 0 for the initial state, byte 1 for the retry count. Without the type byte `pinType`
// is ignored and the command carries no data.
template <class Transport, class Param>
COSAPI_RET DiskAuthAPI<Transport, Param>::pinInfo(void* dev, const _cosDeviceContext* ctx,
                                                  unsigned char pinType,
                                                  CmdSet_Merrow& reply) const {
    protocol::Bytes data;
    if (m_pinTypeByte) {
        data.push_back(pinType);
    }
    return pinCommand(dev, ctx, true, kPinInfo, data, reply);
}

template <class Transport, class Param>
COSAPI_RET DiskAuthAPI<Transport, Param>::verifyPIN(void* dev, const _cosDeviceContext* ctx,
                                                    unsigned char pinType, const unsigned char* pin,
                                                    unsigned long pinLength) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    // Without the type byte the PIN is the whole data, which comes only with a length.
    const bool bad = m_pinTypeByte ? protocol::isMissingData(pin, pinLength)
                                   : !protocol::isDataPair(pin, pinLength);
    if (bad) {
        return cosret::ARGUMENTBAD;
    }
    // For type 1 and PIN bytes 31 32 33 the data is 01 31 32 33, or just 31 32 33 without the type
    // byte.
    protocol::Bytes data;
    if (m_pinTypeByte) {
        data.push_back(pinType);
    }
    protocol::appendBytes(data, pin, pinLength);
    CmdSet_Merrow reply;
    // The command's status is the verdict: a refused PIN comes back as an error code, and the
    // reply's data is not looked at.
    return pinCommand(dev, ctx, false, kVerify, data, reply);
}

template <class Transport, class Param>
COSAPI_RET DiskAuthAPI<Transport, Param>::changePIN(
    void* dev, const _cosDeviceContext* ctx, unsigned char pinType, const unsigned char* oldPin,
    unsigned long oldPinLength, const unsigned char* newPin, unsigned long newPinLength) {
    COSAPI_RET ret = m_link.check(false);
    if (ret != cosret::OK) {
        return ret;
    }
    if (protocol::isMissingData(oldPin, oldPinLength) ||
        protocol::isMissingData(newPin, newPinLength)) {
        return cosret::ARGUMENTBAD;
    }
    // Type 1, old PIN 31 32 and new PIN 33 34 give 01 31 32 FF 33 34. No lengths are sent, so the
    // separator alone marks where the new PIN begins, and the order of these appends matters.
    protocol::Bytes data;
    if (m_pinTypeByte) {
        data.push_back(pinType);
    }
    protocol::appendBytes(data, oldPin, oldPinLength);
    data.push_back(kSeparator);
    protocol::appendBytes(data, newPin, newPinLength);
    CmdSet_Merrow reply;
    return pinCommand(dev, ctx, false, kChange, data, reply);
}

template <class Transport, class Param>
COSAPI_RET DiskAuthAPI<Transport, Param>::getRetryCount(void* dev, const _cosDeviceContext* ctx,
                                                        unsigned char pinType,
                                                        unsigned long* retryCount) {
    COSAPI_RET ret = m_link.check(false);
    if (ret != cosret::OK) {
        return ret;
    }
    if (retryCount == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_Merrow reply;
    ret = pinInfo(dev, ctx, pinType, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The count is the second byte, so a one-byte reply is an error and `*retryCount` keeps its
    // old value.
    if (reply.m_inDataLen < 2) {
        return cosret::DATA_LEN_ERROR;
    }
    *retryCount = reply.m_inData[1];
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET DiskAuthAPI<Transport, Param>::getPINInitState(void* dev, const _cosDeviceContext* ctx,
                                                          unsigned char pinType,
                                                          unsigned char* initialized) {
    COSAPI_RET ret = m_link.check(false);
    if (ret != cosret::OK) {
        return ret;
    }
    if (initialized == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_Merrow reply;
    ret = pinInfo(dev, ctx, pinType, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The byte's sense is inverted when stored: 0 from the disk yields 1, any other value yields
    // 0.
    if (reply.m_inDataLen < 1) {
        return cosret::DATA_LEN_ERROR;
    }
    *initialized = reply.m_inData[0] == 0 ? 1 : 0;
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET DiskAuthAPI<Transport, Param>::getPINVerifyState(void* dev, const _cosDeviceContext* ctx,
                                                            unsigned char pinType,
                                                            unsigned char* verified) {
    COSAPI_RET ret = m_link.check(false);
    if (ret != cosret::OK) {
        return ret;
    }
    if (verified == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The type sits in the high four bits with 1 in the low four: type 2 gives 0x21. The cast
    // keeps eight bits, so only the type's low four bits count, and 0x12 also gives 0x21. This
    // byte is sent whatever m_pinTypeByte says.
    const protocol::Bytes data = {static_cast<unsigned char>(pinType * 16 + 1)};
    CmdSet_Merrow reply;
    ret = pinCommand(dev, ctx, true, kVerifyState, data, reply);
    // DEV_PIN_VERIFY_FAIL is an answer here, not a failure: it stores 0 and the call returns OK.
    // Other errors are passed on with `*verified` unwritten.
    if (ret == cosret::OK || ret == cosret::DEV_PIN_VERIFY_FAIL) {
        *verified = ret == cosret::OK ? 1 : 0;
        return cosret::OK;
    }
    return ret;
}

// The member templates are defined in this source file, so other sources can link only against the
// transports instantiated here; a new pair needs its own line.
template class DiskAuthAPI<BaseAPIEx_Vexo, ProtocalParam_Vexo>;
template class DiskAuthAPI<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
template class DiskAuthAPI<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;
