/*
 * Answers the argument checks and length tables and gives commands one path to the key. The
 * subclass supplies the transport and the exchange; guard reports a missing transport or parser,
 * while command checks the field lengths, runs the exchange and maps the status word to a result
 * code. Operations call guard first, because command does not repeat that test.
 */
#include "COSAPI/skf/SKFCommandCore.h"

#include <new>

#include "COSAPI/DeviceObjectsCheck.h"

namespace {

constexpr unsigned long kSymmetricLength = 16;

// The symmetric ids: a family (SM1, SSF33, SM4) and one of its five modes.
bool isSymmetric(unsigned int alg) {
    // The low byte is the mode and the rest the family: 0x402 splits into 0x400 and 0x02 and
    // passes, while 0x403 fails because mode 0x03 is not listed.
    const unsigned int family = alg & ~0xFFu;
    const unsigned int mode = alg & 0xFFu;
    const bool knownFamily =
        family == skf::kClassSM1 || family == skf::kClassSSF33 || family == skf::kClassSM4;
    const bool knownMode =
        mode == 0x01 || mode == 0x02 || mode == 0x04 || mode == 0x08 || mode == 0x10;
    return knownFamily && knownMode;
}

}  // namespace

// Without its parser the object answers RECVPARSER_INVALID instead of failing here.
SKFCommandCore::SKFCommandCore() : m_parser(new (std::nothrow) RecvParser_SKF) {}

SKFCommandCore::~SKFCommandCore() = default;

COSAPI_RET SKFCommandCore::checkSignType(unsigned char type) {
    return type == 1 || type == 2 ? cosret::OK : cosret::ARGUMENTBAD;
}

COSAPI_RET SKFCommandCore::checkPinType(unsigned char type) {
    return type == 0 || type == 1 ? cosret::OK : cosret::ARGUMENTBAD;
}

// Padding types are 0 and 1, as PIN types are.
COSAPI_RET SKFCommandCore::checkPaddingType(unsigned char type) {
    // The qualified name bypasses virtual dispatch, so a subclass that overrides checkPinType
    // leaves the padding check unchanged.
    return SKFCommandCore::checkPinType(type);
}

COSAPI_RET SKFCommandCore::checkHashAlg(unsigned int alg) {
    return alg == skf::kHashSM3 || alg == skf::kHashSHA1 || alg == skf::kHashSHA256
               ? cosret::OK
               : cosret::ARGUMENTBAD;
}

COSAPI_RET SKFCommandCore::getAlgBlockLen(unsigned int alg, unsigned long* length) {
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (alg == skf::kHashSHA1) {
        *length = 20;
    } else if (alg == skf::kHashSM3 || alg == skf::kHashSHA256) {
        *length = 32;
    } else if (isSymmetric(alg)) {
        *length = kSymmetricLength;
    } else {
        return cosret::ARGUMENTBAD;
    }
    return cosret::OK;
}

COSAPI_RET SKFCommandCore::getAlgKeyLen(unsigned int alg, unsigned long* length) {
    // Hash ids are refused too: 1, 2 and 4 carry no family bits.
    if (length == nullptr || !isSymmetric(alg)) {
        return cosret::ARGUMENTBAD;
    }
    *length = kSymmetricLength;
    return cosret::OK;
}

COSAPI_RET SKFCommandCore::guard() const {
    return cosret::checkObjects(transport(), m_parser);
}

COSAPI_RET SKFCommandCore::command(void* dev, Ctx ctx, const KeyApdu& apdu, KeyReply* reply) {
    COSAPI_RET ret = skf::checkLengths(apdu);
    if (ret != cosret::OK) {
        return ret;
    }
    // A caller that wants only the result passes null, yet the status word still needs a place to
    // land.
    KeyReply local;
    KeyReply* answer = reply != nullptr ? reply : &local;
    ret = exchange(dev, ctx, apdu, answer);
    if (ret != cosret::OK) {
        return ret;
    }
    return RecvParser_SKF::receiveData2COSRet(answer->sw);
}
