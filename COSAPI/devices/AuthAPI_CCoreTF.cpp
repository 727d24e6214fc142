/*
 * Turns each PIN operation into one APDU for the card and maps the answer to a library code. The
 * public methods check the objects and arguments first, then build the APDU and pass it through
 * command to ccoreCommand, which uses the transport without a null check. The two queries share
 * readByte, since both expect a single data byte. No PIN state is kept here between calls.
 */
#include "COSAPI/devices/AuthAPI_CCoreTF.h"

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/devices/CCoreApdu.h"

namespace {

constexpr unsigned char kCla = 0x80;
constexpr unsigned char kInsSetPin = 0x8A;  // P1 0: initialise, 1: change
// Used in two ways: with a PIN as data it verifies, without data it asks for the retry count.
constexpr unsigned char kInsVerify = 0x20;
constexpr unsigned char kInsInitState = 0x8C;
constexpr unsigned char kInsClearState = 0x8E;
// Stands before the length byte of the PIN being set, in both initPIN and changePIN; the old PIN
// goes without it.
constexpr unsigned char kPinTag = 0x0A;
constexpr unsigned long kMaxPin = 32;

// The PIN after its length byte.
void appendPin(protocol::Bytes& data, const unsigned char* pin, unsigned long length) {
    // The cast loses nothing, because the callers have passed pinCheck and the length is at most
    // 32.
    data.push_back(static_cast<unsigned char>(length));
    data.insert(data.end(), pin, pin + length);
}

}  // namespace

AuthAPI_CCoreTF::AuthAPI_CCoreTF(BaseAPIEx_CCore* transport)
    : m_baseAPI(transport), m_parser(new RecvParser_SKF()) {}

COSAPI_RET AuthAPI_CCoreTF::memberCheck() const {
    return cosret::checkObjects(m_baseAPI, m_parser);
}

// The object check comes first, so a missing transport or parser is reported ahead of a bad PIN. A
// null pointer, length 0 and length 33 all give RECVPARSER_INVALID.
COSAPI_RET AuthAPI_CCoreTF::pinCheck(const unsigned char* pin, unsigned long length) const {
    const COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    const bool fits = pin != nullptr && length >= 1 && length <= kMaxPin;
    return fits ? cosret::OK : cosret::RECVPARSER_INVALID;
}

// Callers must have passed memberCheck, because the transport is dereferenced further down.
COSAPI_RET AuthAPI_CCoreTF::command(void* dev, const _cosDeviceContext* ctx, const KeyApdu& apdu,
                                    KeyReply* reply) {
    return ccoreCommand(m_baseAPI, dev, ctx, apdu, reply);
}

COSAPI_RET AuthAPI_CCoreTF::initPIN(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                    const unsigned char* pin, unsigned long length) {
    const COSAPI_RET ret = pinCheck(pin, length);
    if (ret != cosret::OK) {
        return ret;
    }
    // The data is tag, length, PIN: a 6-byte PIN gives 0A 06 and the 6 bytes, 8 in all.
    protocol::Bytes data{kPinTag};
    appendPin(data, pin, length);
    return command(dev, ctx, KeyApdu::carry(kCla, kInsSetPin, 0x00, data.data(), data.size()),
                   nullptr);
}

COSAPI_RET AuthAPI_CCoreTF::verifyPIN(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                      const unsigned char* pin, unsigned long length) {
    const COSAPI_RET ret = pinCheck(pin, length);
    if (ret != cosret::OK) {
        return ret;
    }
    // Here the PIN goes bare, with neither tag nor length byte; the APDU's own data length
    // delimits it.
    return command(dev, ctx, KeyApdu::carry(kCla, kInsVerify, 0x00, pin, length), nullptr);
}

COSAPI_RET AuthAPI_CCoreTF::changePIN(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                      const unsigned char* oldPin, unsigned long oldLength,
                                      const unsigned char* newPin, unsigned long newLength) {
    COSAPI_RET ret = pinCheck(oldPin, oldLength);
    if (ret == cosret::OK) {
        ret = pinCheck(newPin, newLength);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The data is old length, old PIN, tag, new length, new PIN. An old PIN of 6 bytes and a new
    // one of 8 give 1 + 6 + 1 + 1 + 8 = 17 bytes.
    protocol::Bytes data;
    appendPin(data, oldPin, oldLength);
    data.push_back(kPinTag);
    appendPin(data, newPin, newLength);
    return command(dev, ctx, KeyApdu::carry(kCla, kInsSetPin, 0x01, data.data(), data.size()),
                   nullptr);
}

COSAPI_RET AuthAPI_CCoreTF::readByte(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                                     unsigned char* value) {
    COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    if (value == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    ret = command(dev, ctx, KeyApdu::expect(kCla, ins, 0x00, true), &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Anything but exactly one byte is refused, which also keeps the index below valid on an empty
    // reply. On every failure `value` stays as it was.
    if (reply.data.size() != 1) {
        return cosret::IN_DATA_INVALID;
    }
    *value = reply.data[0];
    return cosret::OK;
}

COSAPI_RET AuthAPI_CCoreTF::getRetryCount(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                          unsigned long* count) {
    unsigned char tries = 0;
    // The card's single byte lands in a local and is widened afterwards. A null `count` is passed
    // on as null so that readByte refuses it; OK therefore implies that `count` can be written.
    const COSAPI_RET ret = readByte(dev, ctx, kInsVerify, count == nullptr ? nullptr : &tries);
    if (ret == cosret::OK) {
        *count = tries;
    }
    return ret;
}

COSAPI_RET AuthAPI_CCoreTF::getPINInitState(void* dev, const _cosDeviceContext* ctx, unsigned char,
                                            unsigned char* state) {
    return readByte(dev, ctx, kInsInitState, state);
}

COSAPI_RET AuthAPI_CCoreTF::clearPINState(void* dev, const _cosDeviceContext* ctx, unsigned char) {
    KeyApdu apdu = KeyApdu::expect(kCla, kInsClearState, 0x00, false);
    apdu.form = 1;
    // No argument needs checking here, but the objects do, before command uses the transport.
    const COSAPI_RET ret = memberCheck();
    return ret != cosret::OK ? ret : command(dev, ctx, apdu, nullptr);
}
