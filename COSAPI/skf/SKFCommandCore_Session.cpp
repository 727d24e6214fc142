/*
 * Brings symmetric keys onto the device and runs ciphers with them. The import methods lay out a
 * header and the key, and keyHandleExchange sends them and gives back a key handle, which the
 * cipher methods take. encryptInit and decryptInit go through cipherSetUp, while the six methods
 * that process data go through keyStep, differing in instruction and in which arguments may be
 * null. Nothing about a running cipher is kept here, so each cipher request names the application,
 * container and key again, and the caller has to keep init, update and final in order.
 */
#include <openssl/crypto.h>

#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFContainerCommands.h"
#include "COSAPI/skf/SKFEccCommands.h"
#include "COSAPI/skf/SKFSessionCommands.h"

namespace {

// The shared helpers take the instruction as a plain byte, which this cast turns back into the
// enum that sessionRequest is given. It checks nothing, so a new caller must pass one of the
// session instructions.
skf::SessionIns sessionIns(unsigned char ins) {
    return static_cast<skf::SessionIns>(ins);
}

}  // namespace

COSAPI_RET SKFCommandCore::importSessionKey(void* dev, Ctx ctx, unsigned short app,
                                            unsigned short con, unsigned int alg, unsigned char ecc,
                                            unsigned int bits, Bytes wrapped, Length wrappedLength,
                                            unsigned short* key) {
    COSAPI_RET ret = skf::afterGuard(guard(), wrapped != nullptr && key != nullptr);
    // The length is tested before anything is built, because one that does not fit its field could
    // not be stated correctly in the request.
    if (ret == cosret::OK && !skf::fieldsFit({wrappedLength})) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::keyImportHeader(app, con, alg);
    // ecc and bits are handed on with the wrapped key to settle its layout. When appendWrappedKey
    // returns false, the method ends with nothing sent and *key unchanged.
    if (!skf::appendWrappedKey(data, ecc, bits, wrapped, wrappedLength)) {
        return cosret::ARGUMENTBAD;
    }
    return keyHandleExchange(dev, ctx, skf::INS_IMPORT_SESSION_KEY, data, key);
}

COSAPI_RET SKFCommandCore::importSymmKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                         unsigned int alg, Bytes symmKey, Length keyLength,
                                         unsigned short* key) {
    COSAPI_RET ret = skf::afterGuard(guard(), symmKey != nullptr && key != nullptr);
    if (ret == cosret::OK && !skf::fieldsFit({keyLength})) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::keyImportHeader(app, con, alg);
    skf::appendCounted(data, symmKey, keyLength);
    ret = keyHandleExchange(dev, ctx, skf::INS_IMPORT_SYMM_KEY, data, key);
    // The request holds the key as the caller gave it, so it is cleared after the exchange
    // whatever the result. OPENSSL_cleanse is used since a compiler may drop a plain memset on a
    // buffer that is not read again.
    OPENSSL_cleanse(data.data(), data.size());
    return ret;
}

// As importSymmKey, without the key's length field.
COSAPI_RET SKFCommandCore::setSymmKey(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                      unsigned int alg, Bytes symmKey, Length keyLength,
                                      unsigned short* key) {
    COSAPI_RET ret = skf::afterGuard(guard(), symmKey != nullptr && key != nullptr);
    if (ret == cosret::OK && !skf::fieldsFit({keyLength})) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::keyImportHeader(app, con, alg);
    // The key is the last field, so it ends where the request data ends and its length follows
    // from that.
    data.insert(data.end(), symmKey, symmKey + keyLength);
    ret = keyHandleExchange(dev, ctx, skf::INS_SET_SYMM_KEY, data, key);
    OPENSSL_cleanse(data.data(), data.size());
    return ret;
}

// Makes no checks of its own: the import methods must already have run guard() and made sure key
// is not null. *key is written only when the command succeeds and the reply has enough bytes for a
// handle.
COSAPI_RET SKFCommandCore::keyHandleExchange(void* dev, Ctx ctx, unsigned char ins,
                                             const skf::Bytes& data, unsigned short* key) {
    KeyReply reply;
    const COSAPI_RET ret = command(dev, ctx, skf::sessionRequest(sessionIns(ins), 0, data), &reply);
    // A key handle travels as a container handle does.
    return ret != cosret::OK ? ret : skf::readContainerHandle(reply.data, key);
}

COSAPI_RET SKFCommandCore::encryptInit(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                       unsigned short key, unsigned int alg, Bytes iv,
                                       Length ivLength, unsigned int padding,
                                       unsigned int feedbackBits) {
    return cipherSetUp(dev, ctx, skf::INS_ENCRYPT_INIT, app, con, key, alg, iv, ivLength, padding,
                       feedbackBits);
}

COSAPI_RET SKFCommandCore::decryptInit(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                       unsigned short key, unsigned int alg, Bytes iv,
                                       Length ivLength, unsigned int padding,
                                       unsigned int feedbackBits) {
    return cipherSetUp(dev, ctx, skf::INS_DECRYPT_INIT, app, con, key, alg, iv, ivLength, padding,
                       feedbackBits);
}

COSAPI_RET SKFCommandCore::cipherSetUp(void* dev, Ctx ctx, unsigned char ins, unsigned short app,
                                       unsigned short con, unsigned short key, unsigned int alg,
                                       Bytes iv, Length ivLength, unsigned int padding,
                                       unsigned int feedbackBits) {
    // A cipher without an IV passes a null iv with ivLength 0. A null iv with a length above 0 is
    // refused.
    COSAPI_RET ret = skf::afterGuard(guard(), iv != nullptr || ivLength == 0);
    if (ret == cosret::OK && !skf::fieldsFit({ivLength})) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::keyHandles(app, con, key);
    protocol::appendBE32(data, alg);
    skf::appendCipherParameters(data, iv, ivLength, padding, feedbackBits);
    return command(dev, ctx, skf::sessionRequest(sessionIns(ins), 0, data), nullptr);
}

COSAPI_RET SKFCommandCore::encrypt(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                   unsigned short key, Bytes in, Length inLength, Buffer out,
                                   Length* outLength) {
    // The argument test is worked out here and not in keyStep, because the final steps accept a
    // null input while this one does not.
    return keyStep(dev, ctx, skf::INS_ENCRYPT, in != nullptr && outLength != nullptr, app, con, key,
                   in, inLength, out, outLength);
}

COSAPI_RET SKFCommandCore::encryptUpdate(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                         unsigned short key, Bytes in, Length inLength, Buffer out,
                                         Length* outLength) {
    return keyStep(dev, ctx, skf::INS_ENCRYPT_UPDATE, in != nullptr && outLength != nullptr, app,
                   con, key, in, inLength, out, outLength);
}

COSAPI_RET SKFCommandCore::encryptFinal(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                        unsigned short key, Bytes in, Length inLength, Buffer out,
                                        Length* outLength) {
    // Input may be null here, for a stream whose data has all gone through encryptUpdate. The
    // output length is still required, because this step hands out reply data too.
    return keyStep(dev, ctx, skf::INS_ENCRYPT_FINAL, outLength != nullptr, app, con, key, in,
                   inLength, out, outLength);
}

COSAPI_RET SKFCommandCore::decrypt(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                   unsigned short key, Bytes in, Length inLength, Buffer out,
                                   Length* outLength) {
    return keyStep(dev, ctx, skf::INS_DECRYPT, in != nullptr && outLength != nullptr, app, con, key,
                   in, inLength, out, outLength);
}

COSAPI_RET SKFCommandCore::decryptUpdate(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                         unsigned short key, Bytes in, Length inLength, Buffer out,
                                         Length* outLength) {
    return keyStep(dev, ctx, skf::INS_DECRYPT_UPDATE, in != nullptr && outLength != nullptr, app,
                   con, key, in, inLength, out, outLength);
}

COSAPI_RET SKFCommandCore::decryptFinal(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                        unsigned short key, Bytes in, Length inLength, Buffer out,
                                        Length* outLength) {
    // As in encryptFinal, only outLength is required.
    return keyStep(dev, ctx, skf::INS_DECRYPT_FINAL, outLength != nullptr, app, con, key, in,
                   inLength, out, outLength);
}

COSAPI_RET SKFCommandCore::keyStep(void* dev, Ctx ctx, unsigned char ins, bool argumentsGood,
                                   unsigned short app, unsigned short con, unsigned short key,
                                   Bytes in, Length inLength, Buffer out, Length* outLength) {
    COSAPI_RET ret = skf::afterGuard(guard(), argumentsGood);
    // A null input goes as no input, whatever its length.
    if (ret == cosret::OK && !skf::fieldsFit({in != nullptr ? inLength : 0})) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::keyHandles(app, con, key);
    // The input is the last field and follows the three handles without a count.
    protocol::appendBytes(data, in, inLength);
    KeyReply reply;
    ret = command(dev, ctx, skf::sessionRequest(sessionIns(ins), 0, data), &reply);
    // With nowhere to report a length, only the status is returned. The six cipher methods above
    // rule this case out through argumentsGood.
    if (outLength == nullptr) {
        return ret;
    }
    return skf::handOut(ret, reply.data, out, outLength);
}
